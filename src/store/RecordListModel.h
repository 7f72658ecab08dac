#pragma once
#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QMetaProperty>

#include <algorithm>
#include <numeric>
#include <type_traits>
#include <utility>

// A list of plain records (Q_GADGET structs) as a list model, so that a screen updates the rows
// that changed instead of rebuilding the whole list. Each gadget property is a role of the same
// name ("id" is "recordId": QML reserves "id"), and "record" is the whole record.
class KLRecordListModelBase : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    using QAbstractListModel::QAbstractListModel;

    int count() const { return rowCount(); }

signals:
    void countChanged();

protected:
    static QHash<int, QByteArray> rolesOf(const QMetaObject &meta);
    static constexpr int recordRole = Qt::UserRole;

    // Which of the values to leave in place so that the fewest others move: a longest strictly
    // rising run of them (not necessarily adjacent).
    static QList<bool> longestRisingRun(const QList<qsizetype> &values);
};

template<typename T>
class KLRecordListModel : public KLRecordListModelBase
{
public:
    // limit: the newest `limit` records are kept by append(); 0 keeps all.
    explicit KLRecordListModel(qsizetype limit = 0, QObject *parent = nullptr)
        : KLRecordListModelBase(parent), m_limit(limit)
    {
    }

    const QList<T> &items() const { return m_items; }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_items.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_items.size())
            return {};
        const T &item = m_items.at(index.row());
        if (role == recordRole)
            return QVariant::fromValue(item);
        const int property = role - recordRole - 1;
        if (property < 0 || property >= T::staticMetaObject.propertyCount())
            return {};
        return T::staticMetaObject.property(property).readOnGadget(&item);
    }

    QHash<int, QByteArray> roleNames() const override { return rolesOf(T::staticMetaObject); }

    // Appends one record, dropping the oldest beyond the limit.
    void append(const T &item)
    {
        const qsizetype excess = m_limit > 0 ? m_items.size() + 1 - m_limit : 0;
        if (excess > 0) {
            beginRemoveRows({}, 0, int(excess) - 1);
            m_items.remove(0, excess);
            endRemoveRows();
        }
        beginInsertRows({}, int(m_items.size()), int(m_items.size()));
        m_items.append(item);
        endInsertRows();
        if (excess <= 0)
            emit countChanged();
    }

    // Replaces the record with the same id in place (a changed row, not a new one); false when no
    // record has that id. Looks from the newest end, where updated records usually are.
    bool update(const T &item)
    {
        for (qsizetype row = m_items.size() - 1; row >= 0; --row) {
            if (m_items.at(row).id != item.id)
                continue;
            m_items[row] = item;
            const QModelIndex at = index(int(row));
            emit dataChanged(at, at);
            return true;
        }
        return false;
    }

    // Publishes a new list by the records' ids: the rows whose id is gone are removed, new ones
    // inserted, rows that changed place moved and rows whose record changed updated, so that a
    // view keeps the delegate of every row that stays. Returns false (and signals nothing) when
    // the list is unchanged.
    bool replace(const QList<T> &items)
    {
        if (items == m_items)
            return false;
        const qsizetype sizeBefore = m_items.size();
        const QList<qsizetype> targets = targetsOf(items);
        QList<bool> staying(items.size(), false);
        for (const qsizetype target : targets) {
            if (target >= 0)
                staying[target] = true;
        }
        // Each step leaves m_items consistent with what it has signalled, as a view may read the
        // list between them; `at` follows m_items with each row's place in the new list.
        QList<qsizetype> at = removeGone(targets);
        moveIntoOrder(at);
        insertNew(items, staying, at);
        updateChanged(items);
        if (m_items.size() != sizeBefore)
            emit countChanged();
        return true;
    }

private:
    using Id = std::remove_cvref_t<decltype(std::declval<const T &>().id)>;
    // A record's id and how many records before it share that id, so that even a list with a
    // repeated id matches row for row.
    using Key = std::pair<Id, int>;

    static QList<Key> keysOf(const QList<T> &items)
    {
        QHash<Id, int> seen;
        QList<Key> keys;
        keys.reserve(items.size());
        for (const T &item : items)
            keys.append({item.id, seen[item.id]++});
        return keys;
    }

    // For each current row, its place in `items`, or -1 when its record is gone.
    QList<qsizetype> targetsOf(const QList<T> &items) const
    {
        const QList<Key> newKeys = keysOf(items);
        QHash<Key, qsizetype> placeOf;
        placeOf.reserve(newKeys.size());
        for (qsizetype i = 0; i < newKeys.size(); ++i)
            placeOf.insert(newKeys.at(i), i);
        QList<qsizetype> targets;
        targets.reserve(m_items.size());
        for (const Key &key : keysOf(m_items))
            targets.append(placeOf.value(key, -1));
        return targets;
    }

    // Removes the rows whose record is gone, a run of them per signal, from the end.
    QList<qsizetype> removeGone(QList<qsizetype> at)
    {
        for (qsizetype end = at.size(); end > 0;) {
            if (at.at(end - 1) >= 0) {
                --end;
                continue;
            }
            qsizetype begin = end - 1;
            while (begin > 0 && at.at(begin - 1) < 0)
                --begin;
            beginRemoveRows({}, int(begin), int(end - 1));
            m_items.remove(begin, end - begin);
            at.remove(begin, end - begin);
            endRemoveRows();
            end = begin;
        }
        return at;
    }

    // Puts the staying rows in their new order, moving only the rows outside a longest run that
    // is in order already. From the last place back, each row that moves goes right before the
    // row that follows it in the new list, which is in its final place by then.
    void moveIntoOrder(QList<qsizetype> &at)
    {
        const QList<bool> stays = longestRisingRun(at);
        QList<qsizetype> byPlace = at; // the staying rows' new places, rising
        std::sort(byPlace.begin(), byPlace.end());
        QList<bool> keep(at.size(), false); // by the same index as byPlace
        for (qsizetype row = 0; row < at.size(); ++row) {
            if (stays.at(row))
                keep[std::lower_bound(byPlace.cbegin(), byPlace.cend(), at.at(row)) - byPlace.cbegin()] = true;
        }
        for (qsizetype n = byPlace.size() - 1; n >= 0; --n) {
            if (keep.at(n))
                continue;
            const qsizetype from = at.indexOf(byPlace.at(n));
            const qsizetype before = n + 1 < byPlace.size() ? at.indexOf(byPlace.at(n + 1)) : at.size();
            if (before == from || before == from + 1)
                continue;
            const qsizetype to = before > from ? before - 1 : before;
            beginMoveRows({}, int(from), int(from), {}, int(before));
            m_items.move(from, to);
            at.move(from, to);
            endMoveRows();
        }
    }

    // Inserts the new records, a run of them per signal; the staying rows are in order by now.
    void insertNew(const QList<T> &items, const QList<bool> &staying, QList<qsizetype> &at)
    {
        for (qsizetype place = 0; place < items.size();) {
            if (staying.at(place)) {
                ++place;
                continue;
            }
            qsizetype end = place + 1;
            while (end < items.size() && !staying.at(end))
                ++end;
            beginInsertRows({}, int(place), int(end - 1));
            m_items = m_items.first(place) + items.mid(place, end - place) + m_items.sliced(place);
            QList<qsizetype> places(end - place);
            std::iota(places.begin(), places.end(), place);
            at = at.first(place) + places + at.sliced(place);
            endInsertRows();
            place = end;
        }
    }

    // Every row is in its place; the records that changed are taken, a run of rows per signal.
    void updateChanged(const QList<T> &items)
    {
        const QList<T> before = std::exchange(m_items, items);
        for (qsizetype row = 0; row < items.size();) {
            if (before.at(row) == items.at(row)) {
                ++row;
                continue;
            }
            qsizetype end = row + 1;
            while (end < items.size() && !(before.at(end) == items.at(end)))
                ++end;
            emit dataChanged(index(int(row)), index(int(end - 1)));
            row = end;
        }
    }

    QList<T> m_items;
    qsizetype m_limit;
};
