#pragma once
#include <QAbstractProxyModel>
#include <QList>
#include <QtQml/qqml.h>

#include <utility>

// The base of the views a screen puts on a store list: the list as `model`, the rows shown as
// `count`. Rows come, go, move and change one by one as the list does, so a view keeps the
// delegates of the rows that stay, also of a row that moves (a sort-filter proxy would turn a
// move into a new layout, which a QML view rebuilds from scratch). A subclass says which rows it
// shows (filterAcceptsRow), and whether newest first; one whose verdict on a row depends on the
// other rows looks again in listRowsChanged(), which runs once the rows that changed are in place.
class KLListProxyModel : public QAbstractProxyModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QAbstractItemModel *model READ sourceModel WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit KLListProxyModel(QObject *parent = nullptr);

    void setModel(QAbstractItemModel *model);
    void setSourceModel(QAbstractItemModel *model) override { setModel(model); }
    int count() const { return rowCount(); }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &) const override { return {}; }
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override { return rowCount(parent) > 0; }
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;

signals:
    void modelChanged();
    void countChanged();

protected:
    // Whether the list's row is shown; every row by default.
    virtual bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const;
    // Before the proxy takes a list: a new one, or the same one after a reset. What the filter
    // knows of the whole list is learnt here, so that the proxy filters every row by it.
    virtual void listWillBeTaken(const QAbstractItemModel *) {}
    // Once the proxy has its new list.
    virtual void listTaken() {}
    // Rows of the list came, went, moved or changed; by default every row is looked at again.
    virtual void listRowsChanged() { invalidateFilter(); }

    // Looks at every row again; the rows whose verdict changed come and go one by one.
    void invalidateFilter();
    // The shown rows in reverse list order (a log's newest lines on top).
    void setReversed(bool reversed);

private:
    // Takes the whole list afresh, inside a reset of the view.
    void takeRows();
    // Shows exactly `wanted` (list rows, rising), removing and inserting a run of rows per signal.
    void showRows(const QList<int> &wanted);
    QList<int> acceptedRows(int first, int last) const;

    void sourceRowsInserted(const QModelIndex &parent, int first, int last);
    void sourceRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last);
    void sourceRowsRemoved(const QModelIndex &parent, int first, int last);
    void sourceRowsAboutToBeMoved(const QModelIndex &parent, int first, int last, const QModelIndex &destination, int before);
    void sourceRowsMoved(const QModelIndex &parent, int first, int last, const QModelIndex &destination, int before);
    void sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles);

    // The view's row of the i-th shown row in list order, and the rows [first, last] of those as
    // the view's first and last row.
    int viewRow(qsizetype i) const { return m_reversed ? int(m_rows.size() - 1 - i) : int(i); }
    std::pair<int, int> viewRange(qsizetype first, qsizetype last) const;

    // The list rows shown, in list order. Between a move's two source signals this already holds
    // the moved rows in their new order with their old numbers.
    QList<int> m_rows;
    bool m_reversed = false;
    bool m_taking = false; // inside a reset: rows are taken afresh at its end
    QList<QMetaObject::Connection> m_sourceConnections;
};
