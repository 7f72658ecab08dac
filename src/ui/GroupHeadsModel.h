#pragma once
#include "ui/KeyedRowsModel.h"

// The first row of each group of a list, in the order the groups first appear: faults by module
// code give one row per module, in the order the scan met them, carrying that first fault's
// module name. The rows of one group are a KLGroupRows on the same list.
class KLGroupHeadsModel : public KLKeyedRowsModel
{
    Q_OBJECT
    QML_NAMED_ELEMENT(KLGroupHeads)
public:
    using KLKeyedRowsModel::KLKeyedRowsModel;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};
