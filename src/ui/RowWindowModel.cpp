/*
 * Filters a source list down to a window of limit rows, taken from its start or from its end. The
 * end window is also shown reversed through the base proxy.
 */
#include "ui/RowWindowModel.h"

#include <algorithm>

KLRowWindowModel::KLRowWindowModel(QObject *parent) : KLListProxyModel(parent) {}

void KLRowWindowModel::setLimit(int limit)
{
    // A negative limit clamps to 0, which means no window at all.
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
    // Another window on the list, in the other order: the view takes it afresh.
    setReversed(newestFirst);
    emit newestFirstChanged();
}

bool KLRowWindowModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_limit <= 0)
        return true;
    if (!m_newestFirst)
        return sourceRow < m_limit;
    // With 10 source rows and limit 3 this keeps rows 7, 8 and 9; with fewer rows than the limit,
    // the bound goes negative and every row is kept.
    return sourceRow >= sourceModel()->rowCount(sourceParent) - m_limit;
}
