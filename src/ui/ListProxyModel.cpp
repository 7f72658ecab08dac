/*
 * Keeps m_rows, the rising list rows that pass filterAcceptsRow, and maps view row i to m_rows[i],
 * or to the mirrored entry when reversed. setModel connects to the list's signals. A reset or
 * layout change of the list becomes a reset here. Inserts, removals, moves and data changes are
 * applied in place and end in listRowsChanged(). showRows() turns any new wanted set into batched
 * remove and insert signals, so views keep the delegates of rows that stay.
 */
#include "ui/ListProxyModel.h"

#include <algorithm>
#include <iterator>

KLListProxyModel::KLListProxyModel(QObject *parent) : QAbstractProxyModel(parent)
{
    connect(this, &QAbstractItemModel::rowsInserted, this, &KLListProxyModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &KLListProxyModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &KLListProxyModel::countChanged);
}

void KLListProxyModel::setModel(QAbstractItemModel *model)
{
    if (model == sourceModel())
        return;
    for (const auto &connection : std::as_const(m_sourceConnections))
        disconnect(connection);
    m_sourceConnections.clear();
    beginResetModel();
    // m_taking makes invalidateFilter() and setReversed() wait, since takeRows() at the end
    // rebuilds every row anyway.
    m_taking = true;
    // Called before the base class swaps the list, with the new list passed in, so a filter can
    // learn about it before any row is judged.
    listWillBeTaken(model);
    QAbstractProxyModel::setSourceModel(model);
    if (model) {
        using M = QAbstractItemModel;
        // A reset or layout change of the list resets this proxy too, and the rows are taken
        // afresh from the list once it is done.
        const auto beginReset = [this] {
            beginResetModel();
            m_taking = true;
        };
        const auto endReset = [this] {
            listWillBeTaken(sourceModel());
            takeRows();
            endResetModel();
        };
        m_sourceConnections
            << connect(model, &M::modelAboutToBeReset, this, beginReset)
            << connect(model, &M::modelReset, this, endReset)
            << connect(model, &M::layoutAboutToBeChanged, this, beginReset)
            << connect(model, &M::layoutChanged, this, endReset)
            << connect(model, &M::rowsInserted, this, &KLListProxyModel::sourceRowsInserted)
            << connect(model, &M::rowsAboutToBeRemoved, this, &KLListProxyModel::sourceRowsAboutToBeRemoved)
            << connect(model, &M::rowsRemoved, this, &KLListProxyModel::sourceRowsRemoved)
            << connect(model, &M::rowsAboutToBeMoved, this, &KLListProxyModel::sourceRowsAboutToBeMoved)
            << connect(model, &M::rowsMoved, this, &KLListProxyModel::sourceRowsMoved)
            << connect(model, &M::dataChanged, this, &KLListProxyModel::sourceDataChanged)
            // The base class lets go of a destroyed list; so do its rows.
            << connect(model, &QObject::destroyed, this, [this] {
                   beginResetModel();
                   m_rows.clear();
                   endResetModel();
                   emit modelChanged();
               });
    }
    // listTaken() runs while m_taking is still set, so any refilter it asks for is skipped and
    // takeRows() filters every row with the new state.
    listTaken();
    takeRows();
    endResetModel();
    emit modelChanged();
}

void KLListProxyModel::takeRows()
{
    m_taking = false;
    const QAbstractItemModel *source = sourceModel();
    // For an empty or null list, last is -1, so no row is looked at and m_rows ends empty.
    m_rows = acceptedRows(0, source ? source->rowCount() - 1 : -1);
}

bool KLListProxyModel::filterAcceptsRow(int, const QModelIndex &) const
{
    return true;
}

QList<int> KLListProxyModel::acceptedRows(int first, int last) const
{
    QList<int> rows;
    for (int row = first; row <= last; ++row) {
        if (filterAcceptsRow(row, {}))
            rows << row;
    }
    return rows;
}

void KLListProxyModel::invalidateFilter()
{
    if (m_taking)
        return;
    const QAbstractItemModel *source = sourceModel();
    showRows(acceptedRows(0, source ? source->rowCount() - 1 : -1));
}

void KLListProxyModel::setReversed(bool reversed)
{
    if (reversed == m_reversed)
        return;
    m_reversed = reversed;
    if (m_taking)
        return;
    beginResetModel();
    takeRows();
    endResetModel();
}

std::pair<int, int> KLListProxyModel::viewRange(qsizetype first, qsizetype last) const
{
    // Reversed, shown rows [first, last] appear in the view as [viewRow(last), viewRow(first)];
    // with 5 shown rows, entries 1..2 become view rows 2..3.
    return m_reversed ? std::pair(viewRow(last), viewRow(first)) : std::pair(int(first), int(last));
}

void KLListProxyModel::showRows(const QList<int> &wanted)
{
    // Those no longer wanted leave, a run at a time from the end ...
    for (qsizetype end = m_rows.size(); end > 0;) {
        if (std::binary_search(wanted.cbegin(), wanted.cend(), m_rows.at(end - 1))) {
            --end;
            continue;
        }
        // Extends the run down past every neighbour that is also unwanted, so one signal removes
        // it; for example, m_rows 1,3,5,7 with wanted 1,7 removes 3 and 5 as one run.
        qsizetype begin = end - 1;
        while (begin > 0 && !std::binary_search(wanted.cbegin(), wanted.cend(), m_rows.at(begin - 1)))
            --begin;
        const auto [first, last] = viewRange(begin, end - 1);
        beginRemoveRows({}, first, last);
        m_rows.remove(begin, end - begin);
        endRemoveRows();
        end = begin;
    }
    // ... then the new ones come, a run at a time from the start; the rows that stay are all wanted.
    for (qsizetype i = 0; i < wanted.size();) {
        // After the removals m_rows is a subsequence of wanted, so matching entries are the rows
        // that stay.
        if (i < m_rows.size() && m_rows.at(i) == wanted.at(i)) {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        // The run of new rows reaches the next row already shown, or the end of wanted; for
        // example, m_rows 2,8 with wanted 2,4,6,8 inserts 4,6 at position 1 in one signal.
        while (end < wanted.size() && (i >= m_rows.size() || wanted.at(end) != m_rows.at(i)))
            ++end;
        // Reversed, a run inserted before the i-th shown row starts at view row size - i; in the
        // example above, 4 and 6 become view rows 1..2 of the four.
        const int first = m_reversed ? int(m_rows.size() - i) : int(i);
        beginInsertRows({}, first, first + int(end - i) - 1);
        m_rows = m_rows.first(i) + wanted.mid(i, end - i) + m_rows.sliced(i);
        endInsertRows();
        i = end;
    }
}

void KLListProxyModel::sourceRowsInserted(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    // Rows at or after the insertion point move down by the count before the new rows are judged;
    // rows 2,5 with 3 rows inserted at 4 become 2,8.
    const int count = last - first + 1;
    for (int &row : m_rows) {
        if (row >= first)
            row += count;
    }
    const QList<int> added = acceptedRows(first, last);
    QList<int> wanted;
    // Both lists are rising and disjoint, so merging gives the wanted set in order, and showRows
    // inserts only the accepted new rows.
    std::merge(m_rows.cbegin(), m_rows.cend(), added.cbegin(), added.cend(), std::back_inserter(wanted));
    showRows(wanted);
    listRowsChanged();
}

void KLListProxyModel::sourceRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    // begin..end are the shown rows inside [first, last]; they leave the view before the list
    // drops them, while their indexes are still valid.
    const qsizetype begin = std::lower_bound(m_rows.cbegin(), m_rows.cend(), first) - m_rows.cbegin();
    const qsizetype end = std::upper_bound(m_rows.cbegin(), m_rows.cend(), last) - m_rows.cbegin();
    if (begin == end)
        return;
    const auto [viewFirst, viewLast] = viewRange(begin, end - 1);
    beginRemoveRows({}, viewFirst, viewLast);
    m_rows.remove(begin, end - begin);
    endRemoveRows();
}

void KLListProxyModel::sourceRowsRemoved(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    const int count = last - first + 1;
    for (int &row : m_rows) {
        if (row > last)
            row -= count;
    }
    listRowsChanged();
}

void KLListProxyModel::sourceRowsAboutToBeMoved(const QModelIndex &parent, int first, int last,
                                                const QModelIndex &destination, int before)
{
    if (parent.isValid() || destination.isValid())
        return;
    const qsizetype begin = std::lower_bound(m_rows.cbegin(), m_rows.cend(), first) - m_rows.cbegin();
    const qsizetype end = std::upper_bound(m_rows.cbegin(), m_rows.cend(), last) - m_rows.cbegin();
    // to is where the block lands among the shown rows; a target inside or right after the block
    // keeps their order among the shown rows, so no signal is sent.
    const qsizetype to = std::lower_bound(m_rows.cbegin(), m_rows.cend(), before) - m_rows.cbegin();
    if (begin == end || (to >= begin && to <= end))
        return; // no shown row changes its place among the shown ones
    // The shown rows of the block go before the shown row `to`; their numbers change with the list's.
    const auto size = m_rows.size();
    if (m_reversed)
        beginMoveRows({}, int(size - end), int(size - 1 - begin), {}, int(size - to));
    else
        beginMoveRows({}, int(begin), int(end - 1), {}, int(to));
    const QList<int> block = m_rows.mid(begin, end - begin);
    m_rows.remove(begin, end - begin);
    // Once the block is out, targets after it sit block.size() entries earlier; for example, shown
    // rows 1,3,5,7 with row 3 moved past the end give to 4, at 3 and the order 1,5,7,3, still with
    // old numbers.
    const qsizetype at = to > begin ? to - block.size() : to;
    m_rows = m_rows.first(at) + block + m_rows.sliced(at);
    endMoveRows();
}

void KLListProxyModel::sourceRowsMoved(const QModelIndex &parent, int first, int last,
                                       const QModelIndex &destination, int before)
{
    if (parent.isValid() || destination.isValid())
        return;
    const int count = last - first + 1;
    for (int &row : m_rows) {
        // Moving down, the block's rows shift by before - last - 1 and rows between last and
        // before move up by count; a block 2..3 moved before 6 gives 2→4, 3→5, 4→2 and 5→3.
        if (before > last) {
            if (row >= first && row <= last)
                row += before - last - 1;
            else if (row > last && row < before)
                row -= count;
        } else {
            if (row >= first && row <= last)
                row -= first - before;
            else if (row >= before && row < first)
                row += count;
        }
    }
    listRowsChanged();
}

void KLListProxyModel::sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                         const QList<int> &roles)
{
    if (topLeft.parent().isValid())
        return;
    const int first = topLeft.row();
    const int last = bottomRight.row();
    const qsizetype begin = std::lower_bound(m_rows.cbegin(), m_rows.cend(), first) - m_rows.cbegin();
    const qsizetype end = std::upper_bound(m_rows.cbegin(), m_rows.cend(), last) - m_rows.cbegin();
    if (begin < end) {
        const auto [viewFirst, viewLast] = viewRange(begin, end - 1);
        emit dataChanged(index(viewFirst, topLeft.column()), index(viewLast, bottomRight.column()), roles);
    }
    // A changed row may now be shown or hidden.
    const QList<int> changed = acceptedRows(first, last);
    // Shown rows outside the range stay, and the changed range is replaced by those of its rows
    // that pass now, which keeps wanted rising.
    QList<int> wanted = m_rows.first(begin);
    wanted << changed << m_rows.sliced(end);
    showRows(wanted);
    listRowsChanged();
}

QModelIndex KLListProxyModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || row >= m_rows.size() || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column);
}

int KLListProxyModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int KLListProxyModel::columnCount(const QModelIndex &parent) const
{
    const QAbstractItemModel *source = sourceModel();
    return parent.isValid() || !source ? 0 : source->columnCount();
}

QModelIndex KLListProxyModel::mapToSource(const QModelIndex &proxyIndex) const
{
    const QAbstractItemModel *source = sourceModel();
    if (!source || !proxyIndex.isValid() || proxyIndex.model() != this || proxyIndex.row() >= m_rows.size())
        return {};
    const int i = m_reversed ? int(m_rows.size() - 1 - proxyIndex.row()) : proxyIndex.row();
    return source->index(m_rows.at(i), proxyIndex.column());
}

QModelIndex KLListProxyModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.model() != sourceModel() || sourceIndex.parent().isValid())
        return {};
    const qsizetype i = m_rows.indexOf(sourceIndex.row());
    return i < 0 ? QModelIndex() : index(viewRow(i), sourceIndex.column());
}
