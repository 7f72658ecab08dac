#include "ui/DeviceFilterModel.h"

namespace {
int knownRoleOf(const QAbstractItemModel *model)
{
    return model ? model->roleNames().key(QByteArrayLiteral("isKnownObd"), -1) : -1;
}

bool hasKnownDevice(const QAbstractItemModel *model, int knownRole)
{
    if (!model || knownRole < 0)
        return false;
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 0).data(knownRole).toBool())
            return true;
    return false;
}
} // namespace

KLDeviceFilterModel::KLDeviceFilterModel(QObject *parent) : QSortFilterProxyModel(parent)
{
    connect(this, &QAbstractItemModel::rowsInserted, this, &KLDeviceFilterModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &KLDeviceFilterModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &KLDeviceFilterModel::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &KLDeviceFilterModel::countChanged);
}

void KLDeviceFilterModel::setModel(QAbstractItemModel *model)
{
    if (model == sourceModel())
        return;
    for (const auto &connection : std::as_const(m_sourceConnections))
        disconnect(connection);
    m_sourceConnections.clear();
    m_knownRole = knownRoleOf(model);
    m_anyKnown = hasKnownDevice(model, m_knownRole);
    if (model) {
        // Connected ahead of the proxy's own handler: a reset filters every row afresh, and it
        // must do so by the rule of the new list.
        m_sourceConnections << connect(model, &QAbstractItemModel::modelReset, this, [this] {
            m_knownRole = knownRoleOf(sourceModel());
            m_anyKnown = hasKnownDevice(sourceModel(), m_knownRole);
        });
    }
    setSourceModel(model);
    if (model) {
        // After the proxy has placed a row that came, went or changed: the first recognised
        // adapter hides the others, and the last one leaving shows them all again.
        const auto follow = [this] { followKnownDevices(); };
        m_sourceConnections << connect(model, &QAbstractItemModel::rowsInserted, this, follow)
                            << connect(model, &QAbstractItemModel::rowsRemoved, this, follow)
                            << connect(model, &QAbstractItemModel::dataChanged, this, follow);
    }
    emit modelChanged();
    emit countChanged();
}

void KLDeviceFilterModel::setShowAll(bool showAll)
{
    if (showAll == m_showAll)
        return;
    m_showAll = showAll;
    invalidateFilter();
    emit showAllChanged();
}

void KLDeviceFilterModel::followKnownDevices()
{
    const bool anyKnown = hasKnownDevice(sourceModel(), m_knownRole);
    if (anyKnown == m_anyKnown)
        return;
    m_anyKnown = anyKnown;
    if (!m_showAll)
        invalidateFilter();
}

bool KLDeviceFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_showAll || !m_anyKnown)
        return true;
    return sourceModel()->index(sourceRow, 0, sourceParent).data(m_knownRole).toBool();
}
