/*
 * Joins three inputs into one row per module. The module list sets the rows, the selected
 * destination addresses feed the selected role, and an external results model is scanned for each
 * module's first result by code. Setting the modules resets the model, while selection and result
 * changes only send dataChanged for rows whose value moved. m_matches is kept at the same length
 * as m_modules, and matchResults refills it after every reset.
 */
#include "ui/ModuleStatusModel.h"

#include <utility>

KLModuleStatusModel::KLModuleStatusModel(QObject *parent) : QAbstractListModel(parent) {}

QVariantList KLModuleStatusModel::modules() const
{
    QVariantList out;
    for (const KLVagModuleSpec &module : m_modules)
        out << QVariant::fromValue(module);
    return out;
}

void KLModuleStatusModel::setModules(const QVariantList &modules)
{
    QList<KLVagModuleSpec> specs;
    for (const QVariant &module : modules)
        specs << module.value<KLVagModuleSpec>();
    // An equal list returns here with no reset, so views keep their delegates and the cached
    // matches stay as they are.
    if (specs == m_modules)
        return;
    beginResetModel();
    m_modules = specs;
    // Sized to the new row count with every entry empty, inside the reset, so data() never reads
    // past m_matches; matchResults fills the entries right after.
    m_matches = QList<std::optional<KLModuleScanResult>>(m_modules.size());
    endResetModel();
    matchResults();
    emit modulesChanged();
}

void KLModuleStatusModel::setSelectedDests(const QList<int> &dests)
{
    if (dests == m_selectedDests)
        return;
    // The old list is kept only to compare against: going from {1,2} to {2,3} repaints just the
    // rows whose dest is 1 or 3, and leaves the rows with dest 2 alone.
    const QList<int> before = std::exchange(m_selectedDests, dests);
    for (int row = 0; row < m_modules.size(); ++row) {
        const int dest = m_modules.at(row).dest;
        if (dests.contains(dest) != before.contains(dest))
            emit dataChanged(index(row), index(row), {selectedRole});
    }
    emit selectedDestsChanged();
}

void KLModuleStatusModel::setResults(QAbstractItemModel *results)
{
    if (results == m_results)
        return;
    // The old model's signals are dropped first, so a replaced results model can no longer trigger
    // rematches here.
    for (const auto &connection : std::as_const(m_resultConnections))
        disconnect(connection);
    m_resultConnections.clear();
    m_results = results;
    if (results) {
        // Any change to the results, whether a reset, rows in, out or moved, or edited data,
        // rescans every module.
        const auto rematch = [this] { matchResults(); };
        m_resultConnections = {
            connect(results, &QAbstractItemModel::modelReset, this, rematch),
            connect(results, &QAbstractItemModel::rowsInserted, this, rematch),
            connect(results, &QAbstractItemModel::rowsRemoved, this, rematch),
            connect(results, &QAbstractItemModel::rowsMoved, this, rematch),
            connect(results, &QAbstractItemModel::dataChanged, this, rematch),
        };
    }
    matchResults();
    emit resultsChanged();
}

void KLModuleStatusModel::matchResults()
{
    QList<KLModuleScanResult> results;
    if (m_results) {
        // The role is found by its "record" name, so the results model must expose a role with
        // that name; without it the lookup gives -1.
        const int recordRole = m_results->roleNames().key(QByteArrayLiteral("record"), -1);
        for (int row = 0; row < m_results->rowCount(); ++row)
            results << m_results->index(row, 0).data(recordRole).value<KLModuleScanResult>();
    }
    for (int row = 0; row < m_modules.size(); ++row) {
        std::optional<KLModuleScanResult> match;
        for (const KLModuleScanResult &result : std::as_const(results)) {
            // The first result with the module's code wins, and later duplicates for the same code
            // are ignored.
            if (result.moduleCode == m_modules.at(row).code) {
                match = result;
                break;
            }
        }
        // Rows whose match is unchanged emit nothing, so a rescan after an unrelated edit repaints
        // no rows.
        if (match == m_matches.at(row))
            continue;
        m_matches[row] = match;
        emit dataChanged(index(row), index(row), {hasResultRole, resultRole});
    }
}

int KLModuleStatusModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_modules.size());
}

QVariant KLModuleStatusModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case moduleRole:
        return QVariant::fromValue(m_modules.at(index.row()));
    case selectedRole:
        return m_selectedDests.contains(m_modules.at(index.row()).dest);
    case hasResultRole:
        return m_matches.at(index.row()).has_value();
    case resultRole:
        // An unmatched row yields a default-constructed record; hasResult is what tells it apart
        // from a real one.
        return QVariant::fromValue(m_matches.at(index.row()).value_or(KLModuleScanResult{}));
    default:
        return {};
    }
}

QHash<int, QByteArray> KLModuleStatusModel::roleNames() const
{
    return {{moduleRole, "module"}, {selectedRole, "selected"}, {hasResultRole, "hasResult"}, {resultRole, "result"}};
}
