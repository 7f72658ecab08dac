#pragma once
#include "link/ConsoleEntry.h"
#include "link/FaultCode.h"
#include "link/VagModules.h"
#include "store/BusyCounter.h"
#include "store/Feature.h"
#include "store/RecordListModel.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

// store.faults: the fault scan and clear across the modules: which modules take part, each
// module's result, the faults found, progress and summary, and the raw log of the last run.
class KLFaultsFeature : public KLFeature
{
    Q_OBJECT
    // The modules a screen offers, in scan order (KLVagModuleSpec records).
    Q_PROPERTY(QVariantList coreModules READ coreModulesList CONSTANT)
    // Destination addresses of the selected modules, in scan order; never empty.
    Q_PROPERTY(QList<int> selectedModuleDests READ selectedModuleDests NOTIFY selectedModuleDestsChanged)
    Q_PROPERTY(KLRecordListModelBase *moduleResults READ moduleResultsModel CONSTANT)
    Q_PROPERTY(KLRecordListModelBase *faultCodes READ faultCodesModel CONSTANT)
    Q_PROPERTY(bool isScanningFaults READ isScanningFaults NOTIFY isScanningFaultsChanged)
    Q_PROPERTY(bool isClearingFaults READ isClearingFaults NOTIFY isClearingFaultsChanged)
    Q_PROPERTY(QString faultProgressText READ faultProgressText NOTIFY faultProgressTextChanged)
    Q_PROPERTY(QString lastFaultScanSummary READ lastFaultScanSummary NOTIFY lastFaultScanSummaryChanged)
    // The modules whose fault memory the last scan or clear left unread (too late, no fault
    // answer, or not reached), as code and short name ("03 ABS"), in scan order. An empty fault
    // list is only a clean car while this is empty.
    Q_PROPERTY(QStringList unreadModules READ unreadModules NOTIFY unreadModulesChanged)
    // Console lines of the last scan or clear, the newest debugLogLimit.
    Q_PROPERTY(KLRecordListModelBase *faultDebugLog READ faultDebugLogModel CONSTANT)
public:
    explicit KLFaultsFeature(QObject *parent = nullptr);

    static constexpr qsizetype debugLogLimit = 200;

    const QList<int> &selectedModuleDests() const { return m_selectedModuleDests; }
    Q_INVOKABLE bool isModuleSelected(int dest) const { return m_selectedModuleDests.contains(dest); }
    // The selected modules, in scan order.
    QList<KLVagModuleSpec> selectedModules() const;
    const QList<KLModuleScanResult> &moduleResults() const { return m_moduleResults.items(); }
    const QList<KLFaultCode> &faultCodes() const { return m_faultCodes.items(); }
    bool isScanningFaults() const { return m_scanning.isBusy(); }
    bool isClearingFaults() const { return m_clearing.isBusy(); }
    const QString &faultProgressText() const { return m_faultProgressText; }
    const QString &lastFaultScanSummary() const { return m_lastFaultScanSummary; }
    const QStringList &unreadModules() const { return m_unreadModules; }
    const QList<KLConsoleEntry> &faultDebugLog() const { return m_faultDebugLog.items(); }

    KLRecordListModelBase *moduleResultsModel() { return &m_moduleResults; }
    KLRecordListModelBase *faultCodesModel() { return &m_faultCodes; }
    KLRecordListModelBase *faultDebugLogModel() { return &m_faultDebugLog; }
    static QVariantList coreModulesList();

    // A selected module is deselected unless it is the last one; an unselected one is selected.
    // The selection stays in scan order.
    void toggleModuleSelection(int dest);

signals:
    void selectedModuleDestsChanged();
    void isScanningFaultsChanged();
    void isClearingFaultsChanged();
    void faultProgressTextChanged();
    void lastFaultScanSummaryChanged();
    void unreadModulesChanged();

private:
    friend class KLAppStore;
    friend struct KLFeatureTestAccess;

    void setSelectedModuleDests(const QList<int> &value) { assign(m_selectedModuleDests, value, &KLFaultsFeature::selectedModuleDestsChanged); }
    void setModuleResults(const QList<KLModuleScanResult> &value) { m_moduleResults.replace(value); }
    void setFaultCodes(const QList<KLFaultCode> &value) { m_faultCodes.replace(value); }
    void setFaultProgressText(const QString &value) { assign(m_faultProgressText, value, &KLFaultsFeature::faultProgressTextChanged); }
    void setLastFaultScanSummary(const QString &value) { assign(m_lastFaultScanSummary, value, &KLFaultsFeature::lastFaultScanSummaryChanged); }
    void setUnreadModules(const QStringList &value) { assign(m_unreadModules, value, &KLFaultsFeature::unreadModulesChanged); }
    KLBusyCounter &scanning() { return m_scanning; }
    KLBusyCounter &clearing() { return m_clearing; }
    // Keeps a console line while a scan or clear runs.
    void captureLogLine(const KLConsoleEntry &entry);
    void clearDebugLog() { m_faultDebugLog.replace({}); }

    QList<int> m_selectedModuleDests;
    KLRecordListModel<KLModuleScanResult> m_moduleResults;
    KLRecordListModel<KLFaultCode> m_faultCodes;
    KLRecordListModel<KLConsoleEntry> m_faultDebugLog{debugLogLimit};
    KLBusyCounter m_scanning{[this] { emit isScanningFaultsChanged(); }};
    KLBusyCounter m_clearing{[this] { emit isClearingFaultsChanged(); }};
    QString m_faultProgressText;
    QString m_lastFaultScanSummary = QStringLiteral("Ready for Full VAG TP 2.0 + UDS Multi-Module Scan");
    QStringList m_unreadModules;
};
