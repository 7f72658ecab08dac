/*
 * Keeps a row only if no earlier list row has an equal key, giving each group's first row.
 */
#include "ui/GroupHeadsModel.h"

bool KLGroupHeadsModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (!hasKeyRole())
        return false;
    const QVariant key = keyOf(sourceRow, sourceParent);
    for (int row = 0; row < sourceRow; ++row) {
        if (keyOf(row, sourceParent) == key)
            return false;
    }
    return true;
}
