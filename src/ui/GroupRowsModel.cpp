/*
 * Shows the rows whose key role equals key; an unset key or a missing role shows none, and a new
 * key refilters.
 */
#include "ui/GroupRowsModel.h"

void KLGroupRowsModel::setKey(const QVariant &key)
{
    if (key == m_key)
        return;
    m_key = key;
    invalidateFilter();
    emit keyChanged();
    emit countChanged();
}

bool KLGroupRowsModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    return hasKeyRole() && m_key.isValid() && keyOf(sourceRow, sourceParent) == m_key;
}
