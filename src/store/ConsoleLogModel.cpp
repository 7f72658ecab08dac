/*
 * Keeps console entries in a list capped at the constructor's limit and shows them to views
 * through four named roles, where the display role also gives the text. append trims the oldest
 * rows before adding at the end, clear resets the whole model, and the count property reads
 * rowCount.
 */
#include "store/ConsoleLogModel.h"

KLConsoleLogModel::KLConsoleLogModel(qsizetype limit, QObject *parent) : QAbstractListModel(parent), m_limit(limit) {}

int KLConsoleLogModel::rowCount(const QModelIndex &parent) const
{
    // Flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant KLConsoleLogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const KLConsoleEntry &e = m_entries.at(index.row());
    switch (role) {
    case IdRole: return e.idText();
    case TimeRole: return e.time;
    case DirectionRole: return e.direction;
    case TextRole:
    case Qt::DisplayRole: return e.text;
    default: return {};
    }
}

QHash<int, QByteArray> KLConsoleLogModel::roleNames() const
{
    return {{IdRole, "entryId"}, {TimeRole, "time"}, {DirectionRole, "direction"}, {TextRole, "text"}};
}

void KLConsoleLogModel::append(const KLConsoleEntry &entry)
{
    const qsizetype excess = m_entries.size() + 1 - m_limit;
    if (excess > 0) {
        // With a limit of 500 and 500 entries, excess is 1, so row 0 goes before the new entry
        // lands at row 499.
        beginRemoveRows({}, 0, int(excess) - 1);
        m_entries.remove(0, excess);
        endRemoveRows();
    }
    beginInsertRows({}, int(m_entries.size()), int(m_entries.size()));
    m_entries.append(entry);
    endInsertRows();
    // A trim of one row leaves the count as it was, so countChanged fires only when the list grew.
    if (excess <= 0)
        emit countChanged();
}

void KLConsoleLogModel::clear()
{
    if (m_entries.isEmpty())
        return;
    beginResetModel();
    m_entries.clear();
    endResetModel();
    emit countChanged();
}
