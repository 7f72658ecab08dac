#pragma once
#include "ui/ListProxyModel.h"

// A window on a store list for a view: the first `limit` rows, or with `newestFirst` the last
// `limit` rows in reverse order (a log's newest lines on top). Rows move in and out one by one
// as the list changes, so a view keeps the delegates of the rows that stay.
class KLRowWindowModel : public KLListProxyModel
{
    Q_OBJECT
    QML_NAMED_ELEMENT(KLRowWindow)
    Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY limitChanged)         // 0: every row
    Q_PROPERTY(bool newestFirst READ newestFirst WRITE setNewestFirst NOTIFY newestFirstChanged)
public:
    explicit KLRowWindowModel(QObject *parent = nullptr);

    int limit() const { return m_limit; }
    void setLimit(int limit);
    bool newestFirst() const { return m_newestFirst; }
    void setNewestFirst(bool newestFirst);

signals:
    void limitChanged();
    void newestFirstChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    int m_limit = 0;
    bool m_newestFirst = false;
};
