#include "ui/RowWindowModel.h"

#include <algorithm>

KLRowWindowModel::KLRowWindowModel(QObject *parent) : QSortFilterProxyModel(parent)
{
    // Whether a row is in the window depends on where it stands, which an insertion or removal
    // elsewhere changes: look at every row again after each.
    const auto refilter = [this] { invalidateFilter(); };
    connect(this, &QAbstractItemModel::rowsInserted, this, &KLRowWindowModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &KLRowWindowModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &KLRowWindowModel::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &KLRowWindowModel::countChanged);
    connect(this, &QSortFilterProxyModel::sourceModelChanged, this, [this, refilter] {
        for (const auto &connection : std::as_const(m_sourceConnections))
            disconnect(connection);
        m_sourceConnections.clear();
        if (QAbstractItemModel *source = sourceModel()) {
            m_sourceConnections = {
                connect(source, &QAbstractItemModel::rowsInserted, this, refilter),
                connect(source, &QAbstractItemModel::rowsRemoved, this, refilter),
                connect(source, &QAbstractItemModel::rowsMoved, this, refilter),
            };
        }
    });
}

void KLRowWindowModel::setModel(QAbstractItemModel *model)
{
    if (model == sourceModel())
        return;
    setSourceModel(model);
    applyOrder();
    emit modelChanged();
    emit countChanged();
}

void KLRowWindowModel::setLimit(int limit)
{
    limit = std::max(0, limit);
    if (limit == m_limit)
        return;
    m_limit = limit;
    invalidateFilter();
    emit limitChanged();
    emit countChanged();
}

void KLRowWindowModel::setNewestFirst(bool newestFirst)
{
    if (newestFirst == m_newestFirst)
        return;
    m_newestFirst = newestFirst;
    invalidateFilter();
    applyOrder();
    emit newestFirstChanged();
}

void KLRowWindowModel::applyOrder()
{
    // Source order needs no sorting; newest first is the source order reversed.
    if (m_newestFirst) {
        sort(0, Qt::DescendingOrder);
    } else {
        sort(-1);
    }
}

bool KLRowWindowModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_limit <= 0)
        return true;
    if (!m_newestFirst)
        return sourceRow < m_limit;
    return sourceRow >= sourceModel()->rowCount(sourceParent) - m_limit;
}

bool KLRowWindowModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    return left.row() < right.row();
}
