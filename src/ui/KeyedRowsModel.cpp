#include "ui/KeyedRowsModel.h"

KLKeyedRowsModel::KLKeyedRowsModel(QObject *parent) : QSortFilterProxyModel(parent)
{
    connect(this, &QAbstractItemModel::rowsInserted, this, &KLKeyedRowsModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &KLKeyedRowsModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &KLKeyedRowsModel::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &KLKeyedRowsModel::countChanged);
}

void KLKeyedRowsModel::setModel(QAbstractItemModel *model)
{
    if (model == sourceModel())
        return;
    for (const auto &connection : std::as_const(m_sourceConnections))
        disconnect(connection);
    m_sourceConnections.clear();
    setSourceModel(model);
    if (model) {
        const auto refilter = [this] { invalidateFilter(); };
        m_sourceConnections = {
            connect(model, &QAbstractItemModel::rowsInserted, this, refilter),
            connect(model, &QAbstractItemModel::rowsRemoved, this, refilter),
            connect(model, &QAbstractItemModel::rowsMoved, this, refilter),
            connect(model, &QAbstractItemModel::dataChanged, this, refilter),
        };
    }
    resolveRole();
    emit modelChanged();
    emit countChanged();
}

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
