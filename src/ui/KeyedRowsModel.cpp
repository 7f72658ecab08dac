/*
 * Turns the role name into the list's role number, again on each new list, and refilters when that
 * number changes; a name the list lacks gives -1, which hides every row. keyOf reads a row's value
 * for that role.
 */
#include "ui/KeyedRowsModel.h"

KLKeyedRowsModel::KLKeyedRowsModel(QObject *parent) : KLListProxyModel(parent) {}

void KLKeyedRowsModel::setRole(const QString &role)
{
    if (role == m_role)
        return;
    m_role = role;
    resolveRole();
    emit roleChanged();
    emit countChanged();
}

void KLKeyedRowsModel::resolveRole()
{
    const QAbstractItemModel *source = sourceModel();
    const int role = source ? source->roleNames().key(m_role.toUtf8(), -1) : -1;
    if (role == m_keyRole)
        return;
    m_keyRole = role;
    invalidateFilter();
}

QVariant KLKeyedRowsModel::keyOf(int sourceRow, const QModelIndex &sourceParent) const
{
    return sourceModel()->index(sourceRow, 0, sourceParent).data(m_keyRole);
}
