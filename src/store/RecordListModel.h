#pragma once
#include <QAbstractListModel>
#include <QList>
#include <QMetaProperty>

#include <algorithm>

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

    // Replaces the whole list; returns false (and signals nothing) when it is unchanged.
    bool replace(const QList<T> &items)
    {
        if (items == m_items)
            return false;
        const bool sizeChanged = items.size() != m_items.size();
        beginResetModel();
        m_items = items;
        endResetModel();
        if (sizeChanged)
            emit countChanged();
        return true;
    }

private:
    QList<T> m_items;
    qsizetype m_limit;
};
