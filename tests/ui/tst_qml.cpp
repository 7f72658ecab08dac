// Qt Quick Test runner for the QML tests in tests/ui/qml. Each test file gets its own engine and
// `testAccess`, which makes each case its own store (fake Bluetooth, manual clock, recorded
// haptics, its own preferences file) with `freshStore()` and sets the states no operation reaches.
#include "StoreFixture.h"
#include "FeatureTestAccess.h"
#include "ManualClock.h"
#include "store/AppStore.h"
#include "theme/Theme.h"
#include "ui/ContentViewLoader.h"

#include <QHash>
#include <QQmlContext>
#include <QTemporaryDir>
#include <QUuid>
#include <cmath>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Kylith_UiPlugin)

class KLQmlTestAccess : public QObject
{
    Q_OBJECT
public:
    explicit KLQmlTestAccess(const QTemporaryDir &settings) : m_settings(settings)
    {
        freshStore();
    }

    // A new store for the next case; the calls below act on it from now on. The stores made
    // before are kept until the file ends, as views of earlier cases are destroyed late.
    Q_INVOKABLE KLAppStore *freshStore()
    {
        m_switching.release();
        m_faultScan.release();
        m_faultClear.release();
        m_haptics = std::make_shared<KLRecordingHaptics>();
        KLAppStoreEnvironment env = kltest::offlineEnvironment(
            m_settings.filePath(QStringLiteral("settings-%1.ini").arg(++s_storeCount)));
        env.clock = std::make_shared<KLManualClock>();
        env.haptics = m_haptics;
        env.bleCentral = [this] {
            auto central = std::make_unique<KLFakeBleCentral>();
            m_central = central.get();
            return central;
        };
        m_stores.push_back(std::make_unique<KLAppStore>(env));
        m_store = m_stores.back().get();
        // Returned to QML without a parent, it would be the JavaScript collector's to delete.
        QQmlEngine::setObjectOwnership(m_store, QQmlEngine::CppOwnership);
        return m_store;
    }

    Q_INVOKABLE void setConnected(bool v) { A::setIsConnected(*m_store->connection(), v); }
    Q_INVOKABLE void setBatteryVolts(double v) { A::setBatteryVolts(*m_store->live(), v); }
    Q_INVOKABLE void setRpm(double v) { A::setRpm(*m_store->live(), v); }
    // 0: none
    Q_INVOKABLE void setAppliedMapSlot(int slot)
    {
        A::setAppliedMapSlot(*m_store->map(), slot ? std::optional<int>(slot) : std::nullopt);
    }
    // A live reading by its store name; false for a name this table does not know.
    Q_INVOKABLE bool setLive(const QString &name, double v)
    {
        using Setter = void (*)(KLLiveFeature &, double);
        static const QHash<QString, Setter> setters{
            {QStringLiteral("pollHz"), A::setPollHz},
            {QStringLiteral("rpm"), A::setRpm},
            {QStringLiteral("speedKmh"), A::setSpeedKmh},
            {QStringLiteral("mapKpa"), A::setMapKpa},
            {QStringLiteral("baroKpa"), A::setBaroKpa},
            {QStringLiteral("railKpa"), A::setRailKpa},
            {QStringLiteral("coolantC"), A::setCoolantC},
            {QStringLiteral("iatC"), A::setIatC},
            {QStringLiteral("mafGramsPerSec"), A::setMafGramsPerSec},
            {QStringLiteral("pedalPct"), A::setPedalPct},
            {QStringLiteral("pedalRawPct"), A::setPedalRawPct},
            {QStringLiteral("batteryVolts"), A::setBatteryVolts},
            {QStringLiteral("livePowerCv"), A::setLivePowerCv},
            {QStringLiteral("liveComputedNm"), A::setLiveComputedNm},
        };
        const auto it = setters.constFind(name);
        if (it == setters.constEnd())
            return false;
        (*it)(*m_store->live(), v);
        return true;
    }
    Q_INVOKABLE void setLivePolling(bool v) { A::setIsLivePolling(*m_store->live(), v); }
    Q_INVOKABLE void setUsesPid49Pedal(bool v) { A::setUsesPid49Pedal(*m_store->live(), v); }
    Q_INVOKABLE void setLivePowerSource(const QString &v) { A::setLivePowerSource(*m_store->live(), v); }
    Q_INVOKABLE void setAvailableUpdate(const QVariant &info) // an appUpdateInfo, or null
    {
        A::setAvailableUpdate(*m_store->update(), info.canConvert<KLAppUpdateInfo>()
                                                      ? std::optional(info.value<KLAppUpdateInfo>())
                                                      : std::nullopt);
    }
    // mandatory: true, false, or null for absent
    Q_INVOKABLE QVariant release(const QString &version, int build, const QString &iosUrl, const QString &changelog,
                                 const QVariant &mandatory) const
    {
        KLAppUpdateInfo info;
        info.version = version;
        info.build = build;
        info.iosUrl = iosUrl;
        info.changelog = changelog;
        if (mandatory.typeId() == QMetaType::Bool)
            info.mandatory = mandatory.toBool();
        return QVariant::fromValue(info);
    }
    // The haptics fired so far, by name ("tap", "detent", ...), in order.
    Q_INVOKABLE QStringList haptics() const
    {
        static const char *names[] = {"tap", "detent", "heavy", "success", "warning", "error"};
        QStringList out;
        for (const auto kind : m_haptics->fired)
            out << QLatin1String(names[int(kind)]);
        return out;
    }
    Q_INVOKABLE void clearHaptics() { m_haptics->fired.clear(); }

    // ---- the Connect screen's states
    Q_INVOKABLE void setConnecting(bool v) { A::setIsConnecting(*m_store->connection(), v); }
    Q_INVOKABLE void setConnectedName(const QString &v) { A::setConnectedName(*m_store->connection(), v); }
    Q_INVOKABLE void setCanBusVerified(bool v) { A::setCanBusVerified(*m_store->connection(), v); }
    Q_INVOKABLE void setBluetoothStatus(const QString &v) { A::setBluetoothStatus(*m_store->connection(), v); }
    Q_INVOKABLE void setBluetoothReady(bool v) { A::setBluetoothReady(*m_store->connection(), v); }
    Q_INVOKABLE void setScanning(bool v) { A::setIsScanningBle(*m_store->connection(), v); }
    Q_INVOKABLE void setConnectedKind(const QString &raw)
    {
        A::setConnectedKind(*m_store->connection(), klTransportKindFromRaw(raw).value_or(KLTransportKind::none));
    }
    // Devices as [{ name, rssi, known, hint }], best first.
    Q_INVOKABLE void setDevices(const QVariantList &list)
    {
        QList<KLDiscoveredDevice> devices;
        for (const QVariant &v : list) {
            const QVariantMap m = v.toMap();
            KLDiscoveredDevice d;
            d.id = QUuid::createUuid();
            d.name = m.value(QStringLiteral("name")).toString();
            d.rssi = m.value(QStringLiteral("rssi")).toInt();
            d.isKnownObd = m.value(QStringLiteral("known")).toBool();
            d.matchedHint = m.value(QStringLiteral("hint")).toString();
            devices << d;
        }
        A::setDevices(*m_store->connection(), devices);
    }
    // A peripheral for the scan, a recognised adapter (the vLinker service) or not; its id. A tap
    // on it starts a connect that never completes.
    Q_INVOKABLE QString addBlePeripheral(const QString &name, bool adapter)
    {
        KLFakeBleCentral::Peripheral p;
        p.localName = p.name = name;
        if (adapter)
            p.advertisedServices = {QBluetoothUuid(quint16(0x18F0))};
        p.connect = KLFakeBleCentral::ConnectBehaviour::never;
        return m_central->addPeripheral(p).toString();
    }
    // The peripheral advertises, with this signal strength.
    Q_INVOKABLE void advertise(const QString &id, int rssi)
    {
        m_central->peripheral(QUuid(id)).rssi = rssi;
        m_central->advertise(QUuid(id));
    }
    Q_INVOKABLE QStringList bleConnectRequests() const
    {
        QStringList out;
        for (const QUuid &id : m_central->connectRequests())
            out << id.toString();
        return out;
    }
    Q_INVOKABLE void appendConsole(const QString &time, const QString &direction, const QString &text)
    {
        A::appendConsole(*m_store->connection(), KLConsoleEntry(time, direction, text));
    }
    Q_INVOKABLE void setCheckingUpdate(bool v) { A::setIsCheckingUpdate(*m_store->update(), v); }

    // ---- the Map screen's states
    Q_INVOKABLE void setSpeedKmh(double v) { A::setSpeedKmh(*m_store->live(), v); }
    Q_INVOKABLE void setRequestedMapSlot(int slot) // 0: none
    {
        A::setRequestedMapSlot(*m_store->map(), slot ? std::optional<int>(slot) : std::nullopt);
    }
    Q_INVOKABLE void setPatchDetected(const QVariant &v) // true, false or null
    {
        A::setPlexmapPatchDetected(*m_store->map(), v.typeId() == QMetaType::Bool ? std::optional(v.toBool()) : std::nullopt);
    }
    Q_INVOKABLE void setColdEngineCapped(bool v) { A::setColdEngineCapped(*m_store->map(), v); }
    Q_INVOKABLE void setEepromPersisted(bool v) { A::setEepromPersisted(*m_store->map(), v); }
    Q_INVOKABLE void setImmoLockedFlag(bool v) { A::setImmoLockedFlag(*m_store->map(), v); }
    Q_INVOKABLE void setRpmConfirmedZero(bool v) { A::setRpmConfirmedZero(*m_store->map(), v); }
    Q_INVOKABLE void setControlSource(int raw)
    {
        A::setControlSource(*m_store->map(), KLControlSources::fromRawValue(quint8(raw)).value_or(KLControlSource::unknown));
    }
    // Holds the map's busy flag while on.
    // The Faults screen. Faults as { id (a fresh one when left out), code, source (raw text),
    // statusMask (or null), description, moduleCode, moduleName, isActive }; results as
    // { moduleCode, online, faultCount, clearOutcome (raw text) }.
    Q_INVOKABLE void setFaultCodes(const QVariantList &list)
    {
        QList<KLFaultCode> faults;
        for (const QVariant &v : list) {
            const QVariantMap m = v.toMap();
            KLFaultCode f;
            f.id = m.value(QStringLiteral("id"), QUuid::createUuid().toString()).toString();
            f.code = m.value(QStringLiteral("code")).toString();
            f.source = KLFaultCode::sourceFromRawValue(m.value(QStringLiteral("source"), QStringLiteral("STORED")).toString())
                           .value_or(KLFaultCode::Source::stored);
            const QVariant mask = m.value(QStringLiteral("statusMask"));
            if (mask.isValid() && !mask.isNull())
                f.statusMask = quint8(mask.toInt());
            f.description = m.value(QStringLiteral("description")).toString();
            f.moduleCode = m.value(QStringLiteral("moduleCode")).toString();
            f.moduleName = m.value(QStringLiteral("moduleName")).toString();
            f.isActive = m.value(QStringLiteral("isActive")).toBool();
            faults << f;
        }
        A::setFaultCodes(*m_store->faults(), faults);
    }
    Q_INVOKABLE void setModuleResults(const QVariantList &list)
    {
        QList<KLModuleScanResult> results;
        for (const QVariant &v : list) {
            const QVariantMap m = v.toMap();
            KLModuleScanResult r;
            r.id = r.moduleCode = m.value(QStringLiteral("moduleCode")).toString();
            r.online = m.value(QStringLiteral("online"), true).toBool();
            r.proto = r.online ? KLModuleScanResult::ProtocolUsed::tp20 : KLModuleScanResult::ProtocolUsed::offline;
            r.faultCount = m.value(QStringLiteral("faultCount")).toInt();
            r.incomplete = m.value(QStringLiteral("incomplete")).toBool();
            r.clearOutcome = KLModuleScanResult::clearOutcomeFromRawValue(m.value(QStringLiteral("clearOutcome")).toString())
                                 .value_or(KLModuleScanResult::ClearOutcome::none);
            results << r;
        }
        A::setModuleResults(*m_store->faults(), results);
    }
    Q_INVOKABLE void setSelectedModuleDests(const QVariantList &dests)
    {
        QList<int> out;
        for (const QVariant &d : dests)
            out << d.toInt();
        A::setSelectedModuleDests(*m_store->faults(), out);
    }
    Q_INVOKABLE void setFaultProgressText(const QString &v) { A::setFaultProgressText(*m_store->faults(), v); }
    Q_INVOKABLE void setLastFaultScanSummary(const QString &v) { A::setLastFaultScanSummary(*m_store->faults(), v); }
    Q_INVOKABLE void setUnreadModules(const QStringList &v) { A::setUnreadModules(*m_store->faults(), v); }
    // `count` log lines numbered from 0, the oldest first.
    Q_INVOKABLE void fillFaultLog(int count)
    {
        A::clearFaultLog(*m_store->faults());
        static const char *directions[] = {"TX", "RX", "SYS"};
        for (int i = 0; i < count; ++i)
            A::appendFaultLog(*m_store->faults(), KLConsoleEntry(QStringLiteral("12:00:00"), QLatin1String(directions[i % 3]),
                                                                QStringLiteral("line %1").arg(i)));
    }
    Q_INVOKABLE void setScanningFaults(bool on) { m_faultScan = on ? A::holdFaultScan(*m_store->faults()) : KLBusyCounter::Hold(); }
    Q_INVOKABLE void setClearingFaults(bool on) { m_faultClear = on ? A::holdFaultClear(*m_store->faults()) : KLBusyCounter::Hold(); }
    // The Drag screen. State kinds 0 idle, 1 armed (with the message), 2 running, 3 finished;
    // records as { discipline, source, mapLabel, elapsedSec, peakG, distanceM }.
    Q_INVOKABLE void setDragState(int kind, const QString &message, double elapsedSec)
    {
        A::setDragState(*m_store->drag(), KLDragState{KLDragState::Kind(kind), message, elapsedSec});
        A::setDragElapsedSec(*m_store->drag(), elapsedSec);
    }
    Q_INVOKABLE void setDragReadings(double speedKmh, double peakG, double distanceM)
    {
        A::setCurrentDragSpeedKmh(*m_store->drag(), speedKmh);
        A::setDragPeakG(*m_store->drag(), peakG);
        A::setDragDistanceM(*m_store->drag(), distanceM);
    }
    Q_INVOKABLE void setGps(const QString &status, double accuracyM, double hz)
    {
        A::setGpsStatusText(*m_store->drag(), status);
        A::setGpsAccuracyM(*m_store->drag(), accuracyM);
        A::setGpsHz(*m_store->drag(), hz);
    }
    Q_INVOKABLE void setDragRecords(const QVariantList &list)
    {
        QList<KLDragRecord> records;
        for (const QVariant &v : list) {
            const QVariantMap m = v.toMap();
            KLDragRecord r;
            r.id = QUuid::createUuid();
            r.discipline = m.value(QStringLiteral("discipline"), QStringLiteral("0–100 km/h")).toString();
            r.source = m.value(QStringLiteral("source"), QStringLiteral("GPS")).toString();
            r.mapLabel = m.value(QStringLiteral("mapLabel"), QStringLiteral("MAP 1")).toString();
            r.elapsedSec = m.value(QStringLiteral("elapsedSec")).toDouble();
            r.peakG = m.value(QStringLiteral("peakG")).toDouble();
            r.distanceM = m.value(QStringLiteral("distanceM")).toDouble();
            records << r;
        }
        A::setDragRecords(*m_store->drag(), records);
    }
    Q_INVOKABLE void setSwitchingMap(bool on)
    {
        if (on)
            m_switching = A::holdMapOperation(*m_store->map());
        else
            m_switching.release();
    }

    // ---- the Dyno screen's states
    // kind: 0 idle, 1 armed, 2 recording (with its samples), 3 completed
    Q_INVOKABLE void setDynoState(int kind, int samples)
    {
        A::setDynoState(*m_store->dyno(), {KLDynoState::Kind(kind), samples});
    }
    Q_INVOKABLE void setLiveGear(double kmhPer1000, bool calibrated) { A::setLiveGear(*m_store->live(), kmhPer1000, calibrated); }
    // Saved pulls as [{ label, hp, kw, nm, hpRpm, nmRpm, points }], newest first; `points` is how
    // many curve points (rising rpm from 1600 by 100) the run gets. Returns the runs' ids.
    Q_INVOKABLE QStringList setSavedDynoRuns(const QVariantList &list)
    {
        QList<KLDynoRun> runs;
        QStringList ids;
        for (const QVariant &v : list) {
            const QVariantMap m = v.toMap();
            KLDynoRun run;
            run.id = QUuid::createUuid();
            run.date = QDateTime(QDate(2026, 3, 14), QTime(15, 9), Qt::UTC);
            run.mapLabel = m.value(QStringLiteral("label")).toString();
            run.peakHp = m.value(QStringLiteral("hp")).toDouble();
            run.peakKw = m.value(QStringLiteral("kw")).toDouble();
            run.peakNm = m.value(QStringLiteral("nm")).toDouble();
            run.peakHpRpm = m.value(QStringLiteral("hpRpm")).toDouble();
            run.peakNmRpm = m.value(QStringLiteral("nmRpm")).toDouble();
            const int n = m.value(QStringLiteral("points")).toInt();
            for (int i = 0; i < n; ++i) {
                const double rpm = 1600 + 100 * i;
                const double hp = run.peakHp * (0.6 + 0.4 * std::sin(3.14159 * i / std::max(1, n - 1)));
                const double nm = run.peakNm * (0.7 + 0.3 * std::cos(3.14159 * i / std::max(1, n - 1) - 1.2));
                run.points.append({rpm, hp, hp * 0.7355, nm, rpm * 0.0265});
            }
            ids << run.idText();
            runs << run;
        }
        A::setSavedDynoRuns(*m_store->dyno(), runs);
        return ids;
    }

private:
    using A = KLFeatureTestAccess;
    static inline int s_storeCount = 0;
    const QTemporaryDir &m_settings;
    std::vector<std::unique_ptr<KLAppStore>> m_stores;
    KLAppStore *m_store = nullptr;
    KLFakeBleCentral *m_central = nullptr; // the store's
    std::shared_ptr<KLRecordingHaptics> m_haptics;
    KLBusyCounter::Hold m_switching;
    KLBusyCounter::Hold m_faultScan;
    KLBusyCounter::Hold m_faultClear;
};

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable() { KLTheme::installFontFallbacks(); }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        klAddUiImportPath(*engine);
        // The profile sheet saves on every edit: into files of this run, not the user's settings.
        auto access = std::make_unique<KLQmlTestAccess>(m_settings);
        engine->rootContext()->setContextProperty(QStringLiteral("testAccess"), access.get());
        // Kept until the end of the run: the engine of a test file may outlive its file.
        m_accesses.push_back(std::move(access));
    }

    void cleanupTestCase() { m_accesses.clear(); }

private:
    QTemporaryDir m_settings;
    std::vector<std::unique_ptr<KLQmlTestAccess>> m_accesses;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_qml, Setup)
#include "tst_qml.moc"
