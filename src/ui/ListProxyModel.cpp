#include "ui/ListProxyModel.h"

KLListProxyModel::KLListProxyModel(QObject *parent) : QSortFilterProxyModel(parent)
{
    connect(this, &QAbstractItemModel::rowsInserted, this, &KLListProxyModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &KLListProxyModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &KLListProxyModel::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &KLListProxyModel::countChanged);
}

void KLListProxyModel::setModel(QAbstractItemModel *model)
{
    if (model == sourceModel())
        return;
    for (const auto &connection : std::as_const(m_sourceConnections))
        disconnect(connection);
    m_sourceConnections.clear();
    listWillBeTaken(model);
    if (model) {
        // Connected ahead of the proxy's own handler, which filters every row afresh on a reset.
        m_sourceConnections << connect(model, &QAbstractItemModel::modelReset, this,
                                       [this] { listWillBeTaken(sourceModel()); });
    }
    setSourceModel(model);
    if (model) {
        // After the proxy's own handlers: the rows that changed are in place by then.
        const auto changed = [this] { listRowsChanged(); };
        m_sourceConnections << connect(model, &QAbstractItemModel::rowsInserted, this, changed)
                            << connect(model, &QAbstractItemModel::rowsRemoved, this, changed)
                            << connect(model, &QAbstractItemModel::rowsMoved, this, changed)
                            << connect(model, &QAbstractItemModel::dataChanged, this, changed);
    }
    listTaken();
    emit modelChanged();
    emit countChanged();
}
