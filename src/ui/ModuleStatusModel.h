#pragma once
#include "link/VagModules.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqml.h>

#include <optional>

// The modules a screen offers, each beside its selection and its scan result: a row per module in
// the order given, with the module ("module"), whether its address is among the selected ones
// ("selected"), whether the results list one for it ("hasResult") and that result ("result", the
// first one with the module's code; an empty record when there is none).
class KLModuleStatusModel : public QAbstractListModel
{
    Q_OBJECT
    QML_NAMED_ELEMENT(KLModuleStatus)
    // vagModuleSpec records
    Q_PROPERTY(QVariantList modules READ modules WRITE setModules NOTIFY modulesChanged)
    // destination addresses of the selected modules
    Q_PROPERTY(QList<int> selectedDests READ selectedDests WRITE setSelectedDests NOTIFY selectedDestsChanged)
    // a list of moduleScanResult records (a store list: its "record" role)
    Q_PROPERTY(QAbstractItemModel *results READ results WRITE setResults NOTIFY resultsChanged)
public:
    enum Role { moduleRole = Qt::UserRole + 1, selectedRole, hasResultRole, resultRole };

    explicit KLModuleStatusModel(QObject *parent = nullptr);

    QVariantList modules() const;
    void setModules(const QVariantList &modules);
    const QList<int> &selectedDests() const { return m_selectedDests; }
    void setSelectedDests(const QList<int> &dests);
    QAbstractItemModel *results() const { return m_results; }
    void setResults(QAbstractItemModel *results);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void modulesChanged();
    void selectedDestsChanged();
    void resultsChanged();

private:
    // Looks each module's result up again, and tells the view about the rows whose result changed.
    void matchResults();

    QList<KLVagModuleSpec> m_modules;
    QList<int> m_selectedDests;
    QList<std::optional<KLModuleScanResult>> m_matches; // by row
    QPointer<QAbstractItemModel> m_results;
    QList<QMetaObject::Connection> m_resultConnections;
};
