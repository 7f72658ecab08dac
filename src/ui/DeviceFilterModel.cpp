/*
 * Filters a device list by its "isKnownObd" role. The role number, and whether any row holds it
 * true, are learnt when a list is taken and checked again after row changes. Every row passes
 * while showAll is set or no known device is present.
 */
#include "ui/DeviceFilterModel.h"

namespace {
int knownRoleOf(const QAbstractItemModel *model)
{
    return model ? model->roleNames().key(QByteArrayLiteral("isKnownObd"), -1) : -1;
}

// This is false for a null list or a list without the role, so such a list shows every row.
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

KLDeviceFilterModel::KLDeviceFilterModel(QObject *parent) : KLListProxyModel(parent) {}

void KLDeviceFilterModel::listWillBeTaken(const QAbstractItemModel *model)
{
    m_knownRole = knownRoleOf(model);
    m_anyKnown = hasKnownDevice(model, m_knownRole);
}

void KLDeviceFilterModel::setShowAll(bool showAll)
{
    if (showAll == m_showAll)
        return;
    m_showAll = showAll;
    invalidateFilter();
    emit showAllChanged();
}

void KLDeviceFilterModel::listRowsChanged()
{
    const bool anyKnown = hasKnownDevice(sourceModel(), m_knownRole);
    if (anyKnown == m_anyKnown)
        return;
    m_anyKnown = anyKnown;
    // With showAll set every row already passes, so only the stored flag needs updating.
    if (!m_showAll)
        invalidateFilter();
}

bool KLDeviceFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_showAll || !m_anyKnown)
        return true;
    return sourceModel()->index(sourceRow, 0, sourceParent).data(m_knownRole).toBool();
}
