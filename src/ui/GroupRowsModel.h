#pragma once
#include "ui/KeyedRowsModel.h"

// The rows of one group of a list, in list order: those whose `role` holds `key`.
class KLGroupRowsModel : public KLKeyedRowsModel
{
    Q_OBJECT
    QML_NAMED_ELEMENT(KLGroupRows)
    Q_PROPERTY(QVariant key READ key WRITE setKey NOTIFY keyChanged)
public:
    using KLKeyedRowsModel::KLKeyedRowsModel;

    const QVariant &key() const { return m_key; }
    void setKey(const QVariant &key);

signals:
    void keyChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QVariant m_key;
};
