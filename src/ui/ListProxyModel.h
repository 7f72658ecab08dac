#pragma once
#include <QSortFilterProxyModel>
#include <QtQml/qqml.h>

// The base of the views a screen puts on a store list: the list as `model`, the rows shown as
// `count`. Rows come and go one by one as the list changes, so a view keeps the delegates of the
// rows that stay. A subclass whose verdict on a row depends on the other rows looks again in
// listRowsChanged(), which runs once the proxy has placed the rows that changed.
class KLListProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QAbstractItemModel *model READ sourceModel WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit KLListProxyModel(QObject *parent = nullptr);

    void setModel(QAbstractItemModel *model);
    int count() const { return rowCount(); }

signals:
    void modelChanged();
    void countChanged();

protected:
    // Before the proxy takes a list: a new one, or the same one after a reset. What the filter
    // knows of the whole list is learnt here, so that the proxy filters every row by it.
    virtual void listWillBeTaken(const QAbstractItemModel *) {}
    // Once the proxy has its new list.
    virtual void listTaken() {}
    // Rows of the list came, went, moved or changed; by default every row is looked at again.
    virtual void listRowsChanged() { invalidateFilter(); }

private:
    QList<QMetaObject::Connection> m_sourceConnections;
};
