#pragma once
#include "feedback/Haptics.h"
#include "feedback/ToastMessage.h"
#include "link/DiscoveredDevice.h"
#include "link/MapTypes.h"
#include "link/VagModules.h"
#include "link/VagMultiModuleScanner.h"
#include "link/VciError.h"
#include "store/AdapterLease.h"
#include "store/AdapterSession.h"
#include "store/CancelToken.h"
#include "store/Clock.h"
#include "store/ConnectionFeature.h"
#include "store/DragFeature.h"
#include "store/DynoFeature.h"
#include "store/FaultsFeature.h"
#include "store/Lifetime.h"
#include "store/LiveFeature.h"
#include "store/MapFeature.h"
#include "store/UpdateFeature.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class KLBleCentral;
class KLLocationPermission;
class KLLocationSpeedProvider;
class QSettings;
class KLVciTransport;
class QGeoPositionInfoSource;
class QNetworkAccessManager;

// What the store reaches outside the process. Every member has a working default;
// tests replace what they need.
struct KLAppStoreEnvironment {
    std::function<std::unique_ptr<KLBleCentral>()> bleCentral; // default: the platform's Bluetooth
    std::shared_ptr<KLClock> clock;            // default: the system clock
    std::shared_ptr<KLHapticsBackend> haptics; // default: no haptics (desktop)
    QString settingsFile;                      // an INI file; default: the platform's preferences store
    QUrl updateFeedUrl;                        // default: none, so no update check (the app passes the deployment's)
    QString updateHostName;                    // default: the feed address's host
    QNetworkAccessManager *network = nullptr;  // default: one of the store's own
    // GPS fixes. Default: a real-time replay of nmeaLogFile when it is set, else the platform's
    // position source; a factory that returns null stands for a machine without one.
    std::function<QGeoPositionInfoSource *()> positionSource;
    QString nmeaLogFile;
    // default: the desktop's (granted exactly when there is a position source)
    std::function<std::unique_ptr<KLLocationPermission>(bool hasPositionSource)> locationPermission;
};

// The one store, on the main thread: the adapter, its lease, the sequences that span features,
// the toasts and the stored records. The state is published through one feature object per area
// (store.connection, store.map, ...), which also keeps the working state behind what it publishes
// and the steps that use only that; the store calls those steps with what they need from
// elsewhere. Screens read the features, call the store's operations and set a few fields directly.
class KLAppStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Tab selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    // null in QML while no toast is shown
    Q_PROPERTY(QVariant activeToast READ activeToastVariant NOTIFY activeToastChanged)
    Q_PROPERTY(KLConnectionFeature *connection READ connection CONSTANT)
    Q_PROPERTY(KLMapFeature *map READ map CONSTANT)
    Q_PROPERTY(KLLiveFeature *live READ live CONSTANT)
    Q_PROPERTY(KLDynoFeature *dyno READ dyno CONSTANT)
    Q_PROPERTY(KLDragFeature *drag READ drag CONSTANT)
    Q_PROPERTY(KLFaultsFeature *faults READ faults CONSTANT)
    Q_PROPERTY(KLUpdateFeature *update READ update CONSTANT)

public:
    enum class Tab { connect = 0, map = 1, live = 2, dyno = 3, drag = 4, faults = 5 };
    Q_ENUM(Tab)
    static constexpr Tab allTabs[] = {Tab::connect, Tab::map, Tab::live, Tab::dyno, Tab::drag, Tab::faults};
    static QString tabTitle(Tab tab);
    static QString tabSymbol(Tab tab);
    static std::optional<Tab> tabFromRaw(int raw);
    Q_INVOKABLE QString titleOfTab(int raw) const;
    Q_INVOKABLE QString symbolOfTab(int raw) const;

    static constexpr qint64 toastDurationMs = 3600;

    explicit KLAppStore(KLAppStoreEnvironment environment = {}, QObject *parent = nullptr);
    ~KLAppStore() override;

    KLVciTransport &transport() const { return *m_transport; }
    KLLocationSpeedProvider &gpsProvider() const { return *m_gpsProvider; }
    KLClock &clock() const { return *m_clock; }

    // ---- state ----
    KLConnectionFeature *connection() { return &m_connection; }
    KLMapFeature *map() { return &m_map; }
    KLLiveFeature *live() { return &m_live; }
    KLDynoFeature *dyno() { return &m_dyno; }
    KLDragFeature *drag() { return &m_drag; }
    KLFaultsFeature *faults() { return &m_faults; }
    KLUpdateFeature *update() { return &m_update; }

    Tab selectedTab() const { return m_selectedTab; }
    void setSelectedTab(Tab tab);
    const std::optional<KLToastMessage> &activeToast() const { return m_activeToast; }
    QVariant activeToastVariant() const;

    // ---- core ----
    Q_INVOKABLE void showToast(const QString &title, const QString &detail, KLToastMessage::Tone tone);
    Q_INVOKABLE void dismissToast();
    Q_INVOKABLE void stopLivePolling();

    // One-off command sequences own the adapter while this is set (the lease is held or asked
    // for); the poll loop stays away.
    bool pausePollingForExclusiveCmd() const { return m_adapterLease.isBusy(); }
    KLAdapterLease &adapterLease() { return m_adapterLease; }

    // ---- connection: scan, connect, set-up, disconnect ----
    Q_INVOKABLE void toggleBleScan();
    Q_INVOKABLE void connectBle(const KLDiscoveredDevice &device);
    Q_INVOKABLE void connectWifi();
    Q_INVOKABLE void disconnectAdapter();
    // The port the Wi-Fi connect uses for a typed port text.
    static quint16 wifiPortFromText(const QString &text);

    // ---- map: read, switch, immobilizer lock, hand-back ----
    // The coroutines are awaited by the store itself and by tests; screens start them through
    // the Q_INVOKABLE forms and forget them.
    QCoro::Task<> readActiveMap(bool silent);
    QCoro::Task<> probeZeroRpmForImmoSafety();
    QCoro::Task<> selectMap(KLMapSlot slot);
    QCoro::Task<> releaseToSteeringWheelButtons();
    Q_INVOKABLE void startReadActiveMap(bool silent) { readActiveMap(silent); }
    Q_INVOKABLE void startProbeZeroRpm() { probeZeroRpmForImmoSafety(); }
    Q_INVOKABLE void startSelectMap(int slot);
    Q_INVOKABLE void startReleaseToSteeringWheelButtons() { releaseToSteeringWheelButtons(); }

    // ---- live: the poll loop and the power model ----
    static constexpr qint64 pollSleepMs = 25;  // between rounds
    static constexpr qint64 pollPauseMs = 120; // looking again while another sequence owns the adapter
    Q_INVOKABLE void toggleLivePolling();
    Q_INVOKABLE void startLivePolling();

    // ---- road dyno ----
    Q_INVOKABLE void armDynoPull();
    Q_INVOKABLE void stopAndComputeDynoPull();
    Q_INVOKABLE void resetDyno();
    // Shows a saved pull's curve and peaks as the current ones (unknown id: nothing).
    Q_INVOKABLE void showSavedDynoRun(const QString &id);
    // Chooses the saved pull drawn for comparison; an unknown or empty id clears it.
    Q_INVOKABLE void setCompareDynoRun(const QString &id);

    // ---- drag timer ----
    Q_INVOKABLE void prepareDragSource();
    Q_INVOKABLE void armDragTimer();
    Q_INVOKABLE void resetDragTimer();
    // The choices the Drag screen makes; an unknown raw value changes nothing.
    Q_INVOKABLE void setDragDiscipline(const QString &raw);
    Q_INVOKABLE void setDragSource(const QString &raw);
    Q_INVOKABLE void setRollingStartKmh(double kmh);
    Q_INVOKABLE void setRollingEndKmh(double kmh);
    // ---- records ----
    // Publishes the profile and saves it; every edit of a screen comes through here.
    void setDynoParams(const KLDynoParams &params);

    // ---- update check ----
    QCoro::Task<> checkForUpdates(bool manual);
    Q_INVOKABLE void startCheckForUpdates(bool manual) { checkForUpdates(manual); }

    // ---- faults: module selection, scan and clear ----
    // A selected module is deselected unless it is the last one; an unselected one is selected.
    Q_INVOKABLE void toggleModuleSelection(int dest);
    QCoro::Task<> readFaultCodes();
    QCoro::Task<> clearAllModulesFaults();
    Q_INVOKABLE void startReadFaultCodes() { readFaultCodes(); }
    Q_INVOKABLE void startClearAllModulesFaults() { clearAllModulesFaults(); }

signals:
    void selectedTabChanged();
    void activeToastChanged();
    void pausePollingForExclusiveCmdChanged();

private:
    // Tests drive the poll loop's sample steps directly, with times of their choosing, and drop
    // the link without one.
    friend struct KLStoreTestAccess;

    // Whether a sequence must own the adapter (the connection set-up, map and fault work, the
    // zero-rpm probe) or only needs the link and the store to last (the poll loop, which steps
    // aside by itself).
    enum class Exclusive { no, yes };
    // busy: a flag to count in from now on, also while waiting for the adapter.
    QCoro::Task<KLAdapterSession> adapterSession(Exclusive exclusive, KLBusyCounter *busy = nullptr);

    // core
    void wireTransportCallbacks();
    void startStartupWork();
    // endedLink: the generation of the link whose end the transport reports.
    void handleDisconnect(const QString &reason, quint64 endedLink);
    void handleLog(const QString &direction, const QString &text);
    void handleSetAside(const QString &text, const QString &command, bool late, bool commandLogged);
    QString timeText() const;
    QCoro::Task<> hideToastLater(KLCancelToken token);

    // live
    void wireLiveValues();
    QCoro::Task<> pollLoop(KLCancelToken token, quint64 generation);
    enum class RoundEnd { done, yielded, linkEnded };
    // How far the loop has come, counted per step in the full rounds that got through it. The
    // reads made only in the first rounds and the every-4th and every-12th reads count these, not
    // rounds: a round cut for another sequence, or short for the dyno or drag timer, uses none up.
    struct PollProgress {
        int pedalReads = 0;   // pedal requests answered
        int torqueReads = 0;  // PID 62 requests answered
        int slowSteps = 0;    // rounds through the coolant and intake-air step
        int statusSteps = 0;  // rounds through the voltage, baro and map-status step
    };
    QCoro::Task<RoundEnd> pollRound(KLAdapterSession &session, PollProgress &progress, bool isShort);
    bool fastSampling() const;
    // Each decoded OBD speed: the gear and the velocity window, the power model, then the road
    // dyno and the drag timer.
    void speedStep(double speedKmh);
    void applyPolledMapStatus(const KLReadMapOutcome &outcome);
    void dynoSampleStep(const QDateTime &t, double speedKmh, double rpm);
    void dragObdSampleStep(const QDateTime &t, double speedKmh);

    // records
    void openSettings();
    void loadStoredRecords();
    std::optional<QByteArray> storedRecord(const QString &key) const;
    void storeRecord(const QString &key, const std::optional<QByteArray> &json);
    void saveDynoParams();
    // The dyno and the drag timer call these after changing their list (cut to its limit).
    void saveDynoRuns();
    void saveDragRecords();

    // update
    QCoro::Task<> checkForUpdatesAfterStartup();
    void stopUpdateWork();
    QNetworkAccessManager *network();

    // connection
    // Link: ends the link there is as Disconnect does, then starts `connect`; failureTitle heads the
    // toast of a failed connect.
    void beginConnect(KLTransportKind kind, QString failureTitle,
                      std::function<QCoro::Task<KLConnectResult>()> connect);
    // attempt: the connect's number (m_connectAttempt when it was asked).
    QCoro::Task<> completeConnect(QCoro::Task<KLConnectResult> connecting, KLTransportKind kind, QString failureTitle,
                                  quint64 attempt);
    void connectFailed(const QString &title, const KLConnectResult &result);
    // The user's end of the link (Disconnect, or Link on a live link), without a haptic.
    void endLink();
    // attempt: the connect's number (m_connectAttempt when it began).
    QCoro::Task<> finishConnectionSetup(KLTransportKind kind, QString name, quint64 attempt);
    // The set-up's work once it owns the adapter; false when the link or the store ended first.
    QCoro::Task<bool> setUpAdapter(KLAdapterSession &session, KLTransportKind kind, QString name);
    void handleDevicesUpdated(const QList<KLDiscoveredDevice> &devices);
    void handleBluetoothState(const QString &text, bool poweredOn);

    // map
    struct LiveReading {
        std::optional<double> rpm;
        std::optional<double> speedKmh;
        bool cut = false; // not every request went out: the link ended, or the adapter was wanted
        // A request of it reached a busy adapter, and its answer is no reading of the engine.
        bool interrupted = false;
        // An answer did not come whole, with its prompt, by its deadline (or was taken over from an
        // earlier request's output): whatever came of it is no reading of the engine now.
        bool late = false;
        void take(const KLAnswer &answer)
        {
            interrupted = interrupted || answer.interrupted;
            late = late || !answer.prompted || answer.claimed || answer.text.isEmpty();
        }
        // Every request went out and each answer came, whole and in time.
        bool whole() const { return !cut && !interrupted && !late; }
    };
    // One rpm and speed reading; each decoded value is published with its time stamp. With
    // `yieldToExclusive` (the poll loop) no request goes out while another sequence wants the adapter.
    QCoro::Task<LiveReading> readRpmAndSpeed(KLAdapterSession &session, double timeout, bool logTraffic,
                                             bool yieldToExclusive = false);
    // The map read and the zero-rpm probe within a sequence that already owns the adapter (the
    // connection set-up).
    QCoro::Task<> readActiveMap(KLAdapterSession &session, bool silent);
    QCoro::Task<> probeZeroRpm(KLAdapterSession &session);
    // The check and feedback before a map routine; false when it must not run.
    bool beginMapRoutine();
    QCoro::Task<> runMapRoutine(int slotValue, QString cmd, std::optional<QString> fallbackCmd);
    // The live check in front of every MAP 5 request: rpm and speed read now, and whether they
    // allow the immobilizer lock (0 rpm read, no speed, OBD or GPS).
    QCoro::Task<bool> immoLiveCheck(KLAdapterSession &session);
    bool immoGateHolds(const LiveReading &live) const;
    struct RoutineAnswer {
        std::optional<QString> text; // none once the store or the link is gone
        // The adapter lost the request to a busy moment and what it did with the rest is unknown.
        bool interrupted = false;
        bool gateFailed = false; // MAP 5: the live check before it did not allow it; nothing was sent
        // An answer came, and it is the ECU's word on the request.
        bool settled() const { return text && !interrupted && !gateFailed; }
    };
    // One routine request. A MAP 5 request (the first, one sent again after the adapter refused
    // what was left of it, the one after the extended session, the other form) goes only right
    // behind a live check that allows it, made after whatever the routine sent before: `checked`
    // says one was made just now (it is used up here).
    QCoro::Task<RoutineAnswer> askMapRoutine(KLAdapterSession &session, int slotValue, QString cmd, bool &checked);
    QCoro::Task<> reportUnconfirmedRoutine(KLAdapterSession &session);
    void showImmoAborted();
    // immoChecked: MAP 5's live check has just allowed the first request.
    QCoro::Task<> executeMapRoutine(KLAdapterSession &session, int slotValue, QString cmd,
                                    std::optional<QString> fallbackCmd, bool immoChecked = false);
    void applyReadOutcome(const KLReadMapOutcome &outcome, bool patch);
    void publishSwitchOutcome(const KLMapSwitchOutcome &outcome);
    void showReadToast(const KLReadMapOutcome &outcome);
    void showRoutineToast(int slotValue, const KLMapSwitchOutcome &outcome);
    void wireDerivedValues();
    void watchRpmConfirmation();

    // dyno: the end of a pull, computed, saved and announced
    void finishDynoPull();

    // drag: GPS intake and what the timer's events set off
    void wireGpsCallbacks();
    void handleGpsStatus(const QString &text, bool active);
    void handleGpsSample(double speedKmh, double accuracyM, double rateHz, double timestamp);
    void handleDragEvent(KLDragTimer::Event event);
    void updateCurrentDragSpeed();

    // faults
    enum class FaultWork { scan, clear };
    enum class FaultStop {
        adapterSilent, // nothing came back, not even late
        tooSlow,       // answers came, but after the deadlines a module needs
    };
    struct FaultRun; // one scan's or clear's modules and what it made of them (AppStoreFaults.cpp)
    // The engine's own OBD-II and UDS pass.
    struct EngineRead {
        QList<KLFaultCode> faults;
        bool answered = false;   // the ECU gave a fault answer
        bool incomplete = false; // one of its reads got no answer in time
    };
    struct EngineClear {
        bool cleared = false; // OBD 04 or UDS 14 confirmed
        bool unsure = false;  // not confirmed, and an answer came too late to tell
    };
    struct ClearCount {
        int responding = 0;
        int cleared = 0;
    };
    // Whether a module's read or clear shows an adapter the run cannot go on with, and why.
    static std::optional<FaultStop> runStop(const KLVagMultiModuleScanner::Timing &timing, bool online);
    // Ends a scan or a clear that cannot go on, naming the modules it read too late and those it
    // did not reach; what was read stays published.
    QCoro::Task<> stopFaultWork(KLVagCommands &commands, FaultWork work, FaultStop why, const FaultRun &run);
    // "Scan stopped — <why>", then (`counted`) how many modules the run got through, the modules it
    // read too late and those it did not reach.
    QString stoppedSummary(FaultWork work, const QString &why, bool counted, const FaultRun &run) const;
    QCoro::Task<EngineRead> readEngineFaults(KLVagCommands &commands, FaultRun &run);
    // The engine module's row, from its own pass and (when it got that far) the module scan.
    KLModuleScanResult engineRow(const EngineRead &engine, const KLVagMultiModuleScanner::ModuleScan *scan) const;
    // The scan, filling `run` with what it read (published as it goes).
    QCoro::Task<> scanFaults(FaultRun &run);
    // The scan's summary, its toast and the modules it left unread.
    void announceScan(const FaultRun &run);
    // The scan's last restore of the engine set-up; the session (and the adapter) ends with it.
    QCoro::Task<> finishFaultScan(KLAdapterSession session);
    QCoro::Task<EngineClear> clearEngineFaults(KLVagCommands &commands);
    // One module's clear as its row shows it, counted in `count`.
    KLModuleScanResult clearRow(const KLVagModuleSpec &module, const KLVagMultiModuleScanner::ModuleClear &clear,
                                const EngineClear &engine, ClearCount &count) const;
    // The clear's work on the adapter: the engine's own clear, then each module's. False when it
    // stopped (the link ended, the adapter too slow) or the store went away.
    QCoro::Task<bool> clearModules(FaultRun &run, ClearCount &count);
    // The clear's verdict; true when a re-scan is to verify it.
    bool announceClear(const FaultRun &run, const ClearCount &count);
    // The re-scan's rows carry their module's clear outcome; a module it did not read keeps the
    // faults it is still known to hold, and one it did not reach (it stopped first) the clear's row.
    void mergeRescan(const FaultRun &clear, FaultRun &rescan);
    // The opening of a scan or a clear: sets `busy`, takes the adapter, empties the debug log and
    // lets a poll request already under way finish. An ended session when the store went away.
    QCoro::Task<KLAdapterSession> beginFaultWork(KLBusyCounter &busy);
    // True once the link has ended under fault work; the progress line is cleared then, and the
    // summary says so and names the modules the run did not read, which are published.
    bool faultWorkStopped(const KLVagCommands &commands, FaultWork work, const FaultRun &run);

    // Ended first in the destructor: a task resuming after that ends without touching the store.
    KLLifetime m_lifetime;

    KLAppStoreEnvironment m_environment;
    std::shared_ptr<KLClock> m_clock;
    KLVciTransport *m_transport = nullptr;
    KLLocationSpeedProvider *m_gpsProvider = nullptr;
    std::unique_ptr<QSettings> m_settings;

    KLConnectionFeature m_connection;
    KLMapFeature m_map;
    KLLiveFeature m_live;
    KLDynoFeature m_dyno;
    KLDragFeature m_drag;
    KLFaultsFeature m_faults;
    KLUpdateFeature m_update;

    Tab m_selectedTab = Tab::connect;
    std::optional<KLToastMessage> m_activeToast;
    std::optional<KLCancelToken> m_toastTask;
    std::optional<KLCancelToken> m_pollTask;
    // Numbers the poll loops: only the newest may mark polling stopped when it ends.
    quint64 m_pollGeneration = 0;
    KLAdapterLease m_adapterLease;
    // Numbers the connect attempts: a set-up whose link ended leaves the connection fields to a
    // newer attempt.
    quint64 m_connectAttempt = 0;
    // The transport's link generation when the newest connect was asked. The report of a link
    // that had ended by then comes late, and that connect owns the connection fields.
    quint64 m_linkAtConnect = 0;
    // Counts the user's disconnects: one asked while a connect waits to start undoes it.
    quint64 m_disconnectsAsked = 0;
    std::optional<quint64> m_rpmExpiryTimer;
    QNetworkAccessManager *m_ownNetwork = nullptr; // made on the first check when none was given
};
