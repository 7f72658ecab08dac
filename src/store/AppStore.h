#pragma once
#include "link/ConsoleEntry.h"
#include "link/DiscoveredDevice.h"
#include "link/MapTypes.h"
#include "link/VciError.h"
#include "link/TransportKind.h"
#include "store/AdapterLease.h"
#include "store/CancelToken.h"
#include "store/Clock.h"
#include "store/ConsoleLogModel.h"
#include "theme/Haptics.h"
#include "theme/ToastMessage.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class KLBleCentral;
class KLVciTransport;
class QNetworkAccessManager;

// What the store reaches outside the process. Every member has a working default;
// tests replace what they need.
struct KLAppStoreEnvironment {
    std::function<std::unique_ptr<KLBleCentral>()> bleCentral; // default: the platform's Bluetooth
    std::shared_ptr<KLClock> clock;            // default: the system clock
    std::shared_ptr<KLHapticsBackend> haptics; // default: no haptics (desktop)
    QString settingsFile;                      // default: the platform's preferences store
    QUrl updateFeedUrl;                        // default: the maker's feed
    QNetworkAccessManager *network = nullptr;  // default: one of the store's own
};

// The one store: all application state and logic, on the main thread. Screens read its
// properties, call its operations and set a few fields directly.
class KLAppStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Tab selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(QVariant activeToast READ activeToastVariant NOTIFY activeToastChanged)
    Q_PROPERTY(QString connectedKind READ connectedKindText NOTIFY connectedKindChanged)
    Q_PROPERTY(KLConsoleLogModel *consoleLog READ consoleLogModel CONSTANT)
    Q_PROPERTY(QVariantList discoveredDevices READ discoveredDevicesVariant NOTIFY discoveredDevicesChanged)
    // Map state; the optional values are null in QML while unknown.
    Q_PROPERTY(QVariant requestedMapSlot READ requestedMapSlotVariant NOTIFY requestedMapSlotChanged)
    Q_PROPERTY(QVariant appliedMapSlot READ appliedMapSlotVariant NOTIFY appliedMapSlotChanged)
    Q_PROPERTY(int controlSource READ controlSourceRaw NOTIFY controlSourceChanged)
    Q_PROPERTY(QString controlSourceLabel READ controlSourceLabel NOTIFY controlSourceChanged)
    Q_PROPERTY(QVariant plexmapPatchDetected READ plexmapPatchDetectedVariant NOTIFY plexmapPatchDetectedChanged)
    Q_PROPERTY(bool usesFd02SubCmd READ usesFd02SubCmd NOTIFY usesFd02SubCmdChanged)
    Q_PROPERTY(int mapStatusFlags READ mapStatusFlags NOTIFY mapStatusFlagsChanged)
    Q_PROPERTY(bool coldEngineCapped READ coldEngineCapped NOTIFY coldEngineCappedChanged)
    Q_PROPERTY(bool eepromPersisted READ eepromPersisted NOTIFY eepromPersistedChanged)
    Q_PROPERTY(bool immoLockedFlag READ immoLockedFlag NOTIFY immoLockedFlagChanged)
    Q_PROPERTY(QString mapStatusText READ mapStatusText NOTIFY mapStatusTextChanged)
    Q_PROPERTY(QString mapLastRawFrame READ mapLastRawFrame NOTIFY mapLastRawFrameChanged)
    Q_PROPERTY(bool isSwitchingMap READ isSwitchingMap NOTIFY isSwitchingMapChanged)
    // Derived map values
    Q_PROPERTY(bool isImmoActive READ isImmoActive NOTIFY mapBadgesChanged)
    Q_PROPERTY(QString immoLockedBadgeText READ immoLockedBadgeText NOTIFY mapBadgesChanged)
    Q_PROPERTY(QString activeMapBadge READ activeMapBadge NOTIFY mapBadgesChanged)
    Q_PROPERTY(bool isRpmConfirmedZero READ isRpmConfirmedZero NOTIFY rpmConfirmationChanged)
    Q_PROPERTY(bool canArmImmoLock READ canArmImmoLock NOTIFY rpmConfirmationChanged)
    Q_PROPERTY(QString bluetoothStatus READ bluetoothStatus NOTIFY bluetoothStatusChanged)
    Q_PROPERTY(bool bluetoothReady READ bluetoothReady NOTIFY bluetoothReadyChanged)
    Q_PROPERTY(bool isScanningBle READ isScanningBle NOTIFY isScanningBleChanged)
    Q_PROPERTY(bool showAllBleDevices READ showAllBleDevices WRITE setShowAllBleDevices NOTIFY showAllBleDevicesChanged)
    Q_PROPERTY(QString wifiHost READ wifiHost WRITE setWifiHost NOTIFY wifiHostChanged)
    Q_PROPERTY(QString wifiPort READ wifiPort WRITE setWifiPort NOTIFY wifiPortChanged)
    Q_PROPERTY(QString adapterBanner READ adapterBanner NOTIFY adapterBannerChanged)
    Q_PROPERTY(QString stnFirmware READ stnFirmware NOTIFY stnFirmwareChanged)
    Q_PROPERTY(QString ecuPartNumber READ ecuPartNumber NOTIFY ecuPartNumberChanged)
    Q_PROPERTY(QString ecuSwVersion READ ecuSwVersion NOTIFY ecuSwVersionChanged)
    Q_PROPERTY(QString vehicleVin READ vehicleVin NOTIFY vehicleVinChanged)
    Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY isConnectingChanged)
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(QString connectedName READ connectedName NOTIFY connectedNameChanged)
    Q_PROPERTY(bool canBusVerified READ canBusVerified NOTIFY canBusVerifiedChanged)
    Q_PROPERTY(bool isLivePolling READ isLivePolling NOTIFY isLivePollingChanged)
    Q_PROPERTY(double pollHz READ pollHz NOTIFY pollHzChanged)
    Q_PROPERTY(double rpm READ rpm NOTIFY rpmChanged)
    Q_PROPERTY(QDateTime lastValidRpmTime READ lastValidRpmTime NOTIFY lastValidRpmTimeChanged)
    Q_PROPERTY(double speedKmh READ speedKmh NOTIFY speedKmhChanged)
    Q_PROPERTY(QDateTime lastValidSpeedTime READ lastValidSpeedTime NOTIFY lastValidSpeedTimeChanged)
    Q_PROPERTY(double mapKpa READ mapKpa NOTIFY mapKpaChanged)
    Q_PROPERTY(double baroKpa READ baroKpa NOTIFY baroKpaChanged)
    Q_PROPERTY(bool hasPid33Baro READ hasPid33Baro NOTIFY hasPid33BaroChanged)
    Q_PROPERTY(double coolantC READ coolantC NOTIFY coolantCChanged)
    Q_PROPERTY(double iatC READ iatC NOTIFY iatCChanged)
    Q_PROPERTY(double pedalPct READ pedalPct NOTIFY pedalPctChanged)
    Q_PROPERTY(double pedalRawPct READ pedalRawPct NOTIFY pedalRawPctChanged)
    Q_PROPERTY(double pedalRawMinPct READ pedalRawMinPct NOTIFY pedalRawMinPctChanged)
    Q_PROPERTY(double pedalRawMaxPct READ pedalRawMaxPct NOTIFY pedalRawMaxPctChanged)
    Q_PROPERTY(double engineLoadPct READ engineLoadPct NOTIFY engineLoadPctChanged)
    Q_PROPERTY(bool hasLiveLoad04 READ hasLiveLoad04 NOTIFY hasLiveLoad04Changed)
    Q_PROPERTY(double mafGramsPerSec READ mafGramsPerSec NOTIFY mafGramsPerSecChanged)
    Q_PROPERTY(bool hasLiveMaf READ hasLiveMaf NOTIFY hasLiveMafChanged)
    Q_PROPERTY(double railKpa READ railKpa NOTIFY railKpaChanged)
    Q_PROPERTY(double torquePct READ torquePct NOTIFY torquePctChanged)
    Q_PROPERTY(double refTorqueNm READ refTorqueNm NOTIFY refTorqueNmChanged)
    Q_PROPERTY(bool torqueFromPid62 READ torqueFromPid62 NOTIFY torqueFromPid62Changed)
    Q_PROPERTY(double batteryVolts READ batteryVolts NOTIFY batteryVoltsChanged)
    Q_PROPERTY(bool usesPid49Pedal READ usesPid49Pedal NOTIFY usesPid49PedalChanged)
    Q_PROPERTY(double livePowerCv READ livePowerCv NOTIFY livePowerCvChanged)
    Q_PROPERTY(double liveComputedNm READ liveComputedNm NOTIFY liveComputedNmChanged)
    Q_PROPERTY(QString livePowerSource READ livePowerSource NOTIFY livePowerSourceChanged)
    Q_PROPERTY(double liveGearKmhPer1000Rpm READ liveGearKmhPer1000Rpm NOTIFY liveGearKmhPer1000RpmChanged)
    Q_PROPERTY(bool liveGearAutoCalibrated READ liveGearAutoCalibrated NOTIFY liveGearAutoCalibratedChanged)
    Q_PROPERTY(double gpsSpeedKmh READ gpsSpeedKmh NOTIFY gpsSpeedKmhChanged)
    Q_PROPERTY(double gpsAccuracyM READ gpsAccuracyM NOTIFY gpsAccuracyMChanged)
    Q_PROPERTY(double gpsHz READ gpsHz NOTIFY gpsHzChanged)
    Q_PROPERTY(QString gpsStatusText READ gpsStatusText NOTIFY gpsStatusTextChanged)
    Q_PROPERTY(bool gpsAuthorized READ gpsAuthorized NOTIFY gpsAuthorizedChanged)

public:
    enum class Tab { connect = 0, map = 1, live = 2, dyno = 3, drag = 4, faults = 5 };
    Q_ENUM(Tab)
    static constexpr Tab allTabs[] = {Tab::connect, Tab::map, Tab::live, Tab::dyno, Tab::drag, Tab::faults};
    static QString tabTitle(Tab tab);
    static QString tabSymbol(Tab tab);
    static std::optional<Tab> tabFromRaw(int raw);
    Q_INVOKABLE QString titleOfTab(int raw) const;
    Q_INVOKABLE QString symbolOfTab(int raw) const;

    static constexpr int consoleLimit = 120;
    // Where a Wi-Fi adapter usually sits.
    static constexpr QLatin1StringView defaultWifiHost{"192.168.0.10"};
    static constexpr qint64 toastDurationMs = 3600;

    explicit KLAppStore(KLAppStoreEnvironment environment = {}, QObject *parent = nullptr);
    ~KLAppStore() override;

    KLVciTransport &transport() const { return *m_transport; }
    KLClock &clock() const { return *m_clock; }

    // Toasts
    Q_INVOKABLE void showToast(const QString &title, const QString &detail, KLToastMessage::Tone tone);
    Q_INVOKABLE void dismissToast();
    const std::optional<KLToastMessage> &activeToast() const { return m_activeToast; }
    QVariant activeToastVariant() const;

    Q_INVOKABLE void stopLivePolling();

    // Navigation, link and console
    Tab selectedTab() const { return m_selectedTab; }
    void setSelectedTab(Tab tab) { assign(m_selectedTab, tab, &KLAppStore::selectedTabChanged); }
    KLTransportKind connectedKind() const { return m_connectedKind; }
    QString connectedKindText() const { return klTransportKindRawValue(m_connectedKind); }
    void setConnectedKind(KLTransportKind kind) { assign(m_connectedKind, kind, &KLAppStore::connectedKindChanged); }
    KLConsoleLogModel *consoleLogModel() const { return m_consoleLog; }
    const QList<KLConsoleEntry> &consoleLog() const { return m_consoleLog->entries(); }

    // Connection (scan, connect, set-up, disconnect)
    Q_INVOKABLE void toggleBleScan();
    Q_INVOKABLE void connectBle(const KLDiscoveredDevice &device);
    Q_INVOKABLE void connectWifi();
    Q_INVOKABLE void disconnectAdapter();
    const QList<KLDiscoveredDevice> &discoveredDevices() const { return m_discoveredDevices; }
    QVariantList discoveredDevicesVariant() const;
    // The port the Wi-Fi connect uses for a typed port text.
    static quint16 wifiPortFromText(const QString &text);

    // Map operations. The coroutines are awaited by the store itself and by tests; screens
    // start them through the Q_INVOKABLE forms and forget them.
    QCoro::Task<> readActiveMap(bool silent);
    QCoro::Task<> probeZeroRpmForImmoSafety();
    QCoro::Task<> selectMap(KLMapSlot slot);
    QCoro::Task<> releaseToSteeringWheelButtons();
    Q_INVOKABLE void startReadActiveMap(bool silent) { readActiveMap(silent); }
    Q_INVOKABLE void startProbeZeroRpm() { probeZeroRpmForImmoSafety(); }
    Q_INVOKABLE void startSelectMap(int slot);
    Q_INVOKABLE void startReleaseToSteeringWheelButtons() { releaseToSteeringWheelButtons(); }

    std::optional<int> requestedMapSlot() const { return m_requestedMapSlot; }
    std::optional<int> appliedMapSlot() const { return m_appliedMapSlot; }
    KLControlSource controlSource() const { return m_controlSource; }
    std::optional<bool> plexmapPatchDetected() const { return m_plexmapPatchDetected; }
    bool usesFd02SubCmd() const { return m_usesFd02SubCmd; }
    int mapStatusFlags() const { return m_mapStatusFlags; }
    bool coldEngineCapped() const { return m_coldEngineCapped; }
    bool eepromPersisted() const { return m_eepromPersisted; }
    bool immoLockedFlag() const { return m_immoLockedFlag; }
    const QString &mapStatusText() const { return m_mapStatusText; }
    const QString &mapLastRawFrame() const { return m_mapLastRawFrame; }
    bool isSwitchingMap() const { return m_mapOperations > 0; }

    bool isImmoActive() const;
    QString immoLockedBadgeText() const;
    QString activeMapBadge() const;
    bool isRpmConfirmedZero() const;
    bool canArmImmoLock() const;
    // How long a decoded 0 rpm counts as confirmation.
    static constexpr qint64 rpmConfirmationMs = 12000;

    void setAppliedMapSlot(std::optional<int> slot);
    void setImmoLockedFlag(bool locked);
    void setEepromPersisted(bool persisted);
    void setControlSource(KLControlSource source);

    // One-off command sequences own the adapter while this is set (the lease is held or asked
    // for); the poll loop stays away.
    bool pausePollingForExclusiveCmd() const { return m_adapterLease.isBusy(); }
    KLAdapterLease &adapterLease() { return m_adapterLease; }

    // Published fields. The setters are for the store's own features (and tests).
    const QString &bluetoothStatus() const { return m_bluetoothStatus; }
    bool bluetoothReady() const { return m_bluetoothReady; }
    bool isScanningBle() const { return m_isScanningBle; }
    bool showAllBleDevices() const { return m_showAllBleDevices; }
    const QString &wifiHost() const { return m_wifiHost; }
    const QString &wifiPort() const { return m_wifiPort; }
    const QString &adapterBanner() const { return m_adapterBanner; }
    const QString &stnFirmware() const { return m_stnFirmware; }
    const QString &ecuPartNumber() const { return m_ecuPartNumber; }
    const QString &ecuSwVersion() const { return m_ecuSwVersion; }
    const QString &vehicleVin() const { return m_vehicleVin; }

    void setBluetoothStatus(const QString &value) { assign(m_bluetoothStatus, value, &KLAppStore::bluetoothStatusChanged); }
    void setBluetoothReady(bool value) { assign(m_bluetoothReady, value, &KLAppStore::bluetoothReadyChanged); }
    void setIsScanningBle(bool value) { assign(m_isScanningBle, value, &KLAppStore::isScanningBleChanged); }
    void setShowAllBleDevices(bool value) { assign(m_showAllBleDevices, value, &KLAppStore::showAllBleDevicesChanged); }
    void setWifiHost(const QString &value) { assign(m_wifiHost, value, &KLAppStore::wifiHostChanged); }
    void setWifiPort(const QString &value) { assign(m_wifiPort, value, &KLAppStore::wifiPortChanged); }
    void setAdapterBanner(const QString &value) { assign(m_adapterBanner, value, &KLAppStore::adapterBannerChanged); }
    void setStnFirmware(const QString &value) { assign(m_stnFirmware, value, &KLAppStore::stnFirmwareChanged); }
    void setEcuPartNumber(const QString &value) { assign(m_ecuPartNumber, value, &KLAppStore::ecuPartNumberChanged); }
    void setEcuSwVersion(const QString &value) { assign(m_ecuSwVersion, value, &KLAppStore::ecuSwVersionChanged); }
    void setVehicleVin(const QString &value) { assign(m_vehicleVin, value, &KLAppStore::vehicleVinChanged); }
    bool isConnecting() const { return m_isConnecting; }
    bool isConnected() const { return m_isConnected; }
    const QString &connectedName() const { return m_connectedName; }
    bool canBusVerified() const { return m_canBusVerified; }
    bool isLivePolling() const { return m_isLivePolling; }
    double pollHz() const { return m_pollHz; }
    double rpm() const { return m_rpm; }
    const QDateTime &lastValidRpmTime() const { return m_lastValidRpmTime; }
    double speedKmh() const { return m_speedKmh; }
    const QDateTime &lastValidSpeedTime() const { return m_lastValidSpeedTime; }
    double mapKpa() const { return m_mapKpa; }
    double baroKpa() const { return m_baroKpa; }
    bool hasPid33Baro() const { return m_hasPid33Baro; }
    double coolantC() const { return m_coolantC; }
    double iatC() const { return m_iatC; }
    double pedalPct() const { return m_pedalPct; }
    double pedalRawPct() const { return m_pedalRawPct; }
    double pedalRawMinPct() const { return m_pedalRawMinPct; }
    double pedalRawMaxPct() const { return m_pedalRawMaxPct; }
    double engineLoadPct() const { return m_engineLoadPct; }
    bool hasLiveLoad04() const { return m_hasLiveLoad04; }
    double mafGramsPerSec() const { return m_mafGramsPerSec; }
    bool hasLiveMaf() const { return m_hasLiveMaf; }
    double railKpa() const { return m_railKpa; }
    double torquePct() const { return m_torquePct; }
    double refTorqueNm() const { return m_refTorqueNm; }
    bool torqueFromPid62() const { return m_torqueFromPid62; }
    double batteryVolts() const { return m_batteryVolts; }
    bool usesPid49Pedal() const { return m_usesPid49Pedal; }
    double livePowerCv() const { return m_livePowerCv; }
    double liveComputedNm() const { return m_liveComputedNm; }
    const QString &livePowerSource() const { return m_livePowerSource; }
    double liveGearKmhPer1000Rpm() const { return m_liveGearKmhPer1000Rpm; }
    bool liveGearAutoCalibrated() const { return m_liveGearAutoCalibrated; }
    double gpsSpeedKmh() const { return m_gpsSpeedKmh; }
    double gpsAccuracyM() const { return m_gpsAccuracyM; }
    double gpsHz() const { return m_gpsHz; }
    const QString &gpsStatusText() const { return m_gpsStatusText; }
    bool gpsAuthorized() const { return m_gpsAuthorized; }

    void setIsConnecting(bool value) { assign(m_isConnecting, value, &KLAppStore::isConnectingChanged); }
    void setIsConnected(bool value) { assign(m_isConnected, value, &KLAppStore::isConnectedChanged); }
    void setConnectedName(const QString &value) { assign(m_connectedName, value, &KLAppStore::connectedNameChanged); }
    void setCanBusVerified(bool value) { assign(m_canBusVerified, value, &KLAppStore::canBusVerifiedChanged); }
    void setIsLivePolling(bool value) { assign(m_isLivePolling, value, &KLAppStore::isLivePollingChanged); }
    void setPollHz(double value) { assign(m_pollHz, value, &KLAppStore::pollHzChanged); }
    void setRpm(double value) { assign(m_rpm, value, &KLAppStore::rpmChanged); }
    void setLastValidRpmTime(const QDateTime &value) { assign(m_lastValidRpmTime, value, &KLAppStore::lastValidRpmTimeChanged); }
    void setSpeedKmh(double value) { assign(m_speedKmh, value, &KLAppStore::speedKmhChanged); }
    void setLastValidSpeedTime(const QDateTime &value) { assign(m_lastValidSpeedTime, value, &KLAppStore::lastValidSpeedTimeChanged); }
    void setMapKpa(double value) { assign(m_mapKpa, value, &KLAppStore::mapKpaChanged); }
    void setBaroKpa(double value) { assign(m_baroKpa, value, &KLAppStore::baroKpaChanged); }
    void setHasPid33Baro(bool value) { assign(m_hasPid33Baro, value, &KLAppStore::hasPid33BaroChanged); }
    void setCoolantC(double value) { assign(m_coolantC, value, &KLAppStore::coolantCChanged); }
    void setIatC(double value) { assign(m_iatC, value, &KLAppStore::iatCChanged); }
    void setPedalPct(double value) { assign(m_pedalPct, value, &KLAppStore::pedalPctChanged); }
    void setPedalRawPct(double value) { assign(m_pedalRawPct, value, &KLAppStore::pedalRawPctChanged); }
    void setPedalRawMinPct(double value) { assign(m_pedalRawMinPct, value, &KLAppStore::pedalRawMinPctChanged); }
    void setPedalRawMaxPct(double value) { assign(m_pedalRawMaxPct, value, &KLAppStore::pedalRawMaxPctChanged); }
    void setEngineLoadPct(double value) { assign(m_engineLoadPct, value, &KLAppStore::engineLoadPctChanged); }
    void setHasLiveLoad04(bool value) { assign(m_hasLiveLoad04, value, &KLAppStore::hasLiveLoad04Changed); }
    void setMafGramsPerSec(double value) { assign(m_mafGramsPerSec, value, &KLAppStore::mafGramsPerSecChanged); }
    void setHasLiveMaf(bool value) { assign(m_hasLiveMaf, value, &KLAppStore::hasLiveMafChanged); }
    void setRailKpa(double value) { assign(m_railKpa, value, &KLAppStore::railKpaChanged); }
    void setTorquePct(double value) { assign(m_torquePct, value, &KLAppStore::torquePctChanged); }
    void setRefTorqueNm(double value) { assign(m_refTorqueNm, value, &KLAppStore::refTorqueNmChanged); }
    void setTorqueFromPid62(bool value) { assign(m_torqueFromPid62, value, &KLAppStore::torqueFromPid62Changed); }
    void setBatteryVolts(double value) { assign(m_batteryVolts, value, &KLAppStore::batteryVoltsChanged); }
    void setUsesPid49Pedal(bool value) { assign(m_usesPid49Pedal, value, &KLAppStore::usesPid49PedalChanged); }
    void setLivePowerCv(double value) { assign(m_livePowerCv, value, &KLAppStore::livePowerCvChanged); }
    void setLiveComputedNm(double value) { assign(m_liveComputedNm, value, &KLAppStore::liveComputedNmChanged); }
    void setLivePowerSource(const QString &value) { assign(m_livePowerSource, value, &KLAppStore::livePowerSourceChanged); }
    void setLiveGearKmhPer1000Rpm(double value) { assign(m_liveGearKmhPer1000Rpm, value, &KLAppStore::liveGearKmhPer1000RpmChanged); }
    void setLiveGearAutoCalibrated(bool value) { assign(m_liveGearAutoCalibrated, value, &KLAppStore::liveGearAutoCalibratedChanged); }
    void setGpsSpeedKmh(double value) { assign(m_gpsSpeedKmh, value, &KLAppStore::gpsSpeedKmhChanged); }
    void setGpsAccuracyM(double value) { assign(m_gpsAccuracyM, value, &KLAppStore::gpsAccuracyMChanged); }
    void setGpsHz(double value) { assign(m_gpsHz, value, &KLAppStore::gpsHzChanged); }
    void setGpsStatusText(const QString &value) { assign(m_gpsStatusText, value, &KLAppStore::gpsStatusTextChanged); }
    void setGpsAuthorized(bool value) { assign(m_gpsAuthorized, value, &KLAppStore::gpsAuthorizedChanged); }

signals:
    void selectedTabChanged();
    void activeToastChanged();
    void connectedKindChanged();
    void discoveredDevicesChanged();
    void requestedMapSlotChanged();
    void appliedMapSlotChanged();
    void controlSourceChanged();
    void plexmapPatchDetectedChanged();
    void usesFd02SubCmdChanged();
    void mapStatusFlagsChanged();
    void coldEngineCappedChanged();
    void eepromPersistedChanged();
    void immoLockedFlagChanged();
    void mapStatusTextChanged();
    void mapLastRawFrameChanged();
    void isSwitchingMapChanged();
    void mapBadgesChanged();
    void rpmConfirmationChanged();
    void pausePollingForExclusiveCmdChanged();
    void bluetoothStatusChanged();
    void bluetoothReadyChanged();
    void isScanningBleChanged();
    void showAllBleDevicesChanged();
    void wifiHostChanged();
    void wifiPortChanged();
    void adapterBannerChanged();
    void stnFirmwareChanged();
    void ecuPartNumberChanged();
    void ecuSwVersionChanged();
    void vehicleVinChanged();
    void isConnectingChanged();
    void isConnectedChanged();
    void connectedNameChanged();
    void canBusVerifiedChanged();
    void isLivePollingChanged();
    void pollHzChanged();
    void rpmChanged();
    void lastValidRpmTimeChanged();
    void speedKmhChanged();
    void lastValidSpeedTimeChanged();
    void mapKpaChanged();
    void baroKpaChanged();
    void hasPid33BaroChanged();
    void coolantCChanged();
    void iatCChanged();
    void pedalPctChanged();
    void pedalRawPctChanged();
    void pedalRawMinPctChanged();
    void pedalRawMaxPctChanged();
    void engineLoadPctChanged();
    void hasLiveLoad04Changed();
    void mafGramsPerSecChanged();
    void hasLiveMafChanged();
    void railKpaChanged();
    void torquePctChanged();
    void refTorqueNmChanged();
    void torqueFromPid62Changed();
    void batteryVoltsChanged();
    void usesPid49PedalChanged();
    void livePowerCvChanged();
    void liveComputedNmChanged();
    void livePowerSourceChanged();
    void liveGearKmhPer1000RpmChanged();
    void liveGearAutoCalibratedChanged();
    void gpsSpeedKmhChanged();
    void gpsAccuracyMChanged();
    void gpsHzChanged();
    void gpsStatusTextChanged();
    void gpsAuthorizedChanged();

private:
    template<typename T, typename Signal>
    void assign(T &field, const T &value, Signal signal)
    {
        if (field == value)
            return;
        field = value;
        emit(this->*signal)();
    }

    void wireTransportCallbacks();
    void startStartupWork();
    void handleDisconnect(const QString &reason);
    void handleLog(const QString &direction, const QString &text);
    QString timeText() const;
    QCoro::Task<> hideToastLater(KLCancelToken token);
    QCoro::Task<> completeConnect(QCoro::Task<KLConnectResult> connecting, KLTransportKind kind, QString failureTitle);
    QCoro::Task<> finishConnectionSetup(KLTransportKind kind, QString name);
    void handleDevicesUpdated(const QList<KLDiscoveredDevice> &devices);
    // One rpm and speed reading; each decoded value is published with its time stamp.
    struct LiveReading {
        std::optional<double> rpm;
        std::optional<double> speedKmh;
    };
    QCoro::Task<LiveReading> readRpmAndSpeed(double timeout, bool logTraffic);
    QCoro::Task<> executeMapRoutine(int slotValue, QString cmd, std::optional<QString> fallbackCmd);
    void applyReadOutcome(const KLReadMapOutcome &outcome, bool patch);
    void publishSwitchOutcome(const KLMapSwitchOutcome &outcome);
    void showReadToast(const KLReadMapOutcome &outcome);
    void showRoutineToast(int slotValue, const KLMapSwitchOutcome &outcome);
    void beginMapOperation();
    void endMapOperation();
    void wireDerivedValues();
    void watchRpmConfirmation();
    QVariant requestedMapSlotVariant() const;
    QVariant appliedMapSlotVariant() const;
    QVariant plexmapPatchDetectedVariant() const;
    int controlSourceRaw() const { return KLControlSources::rawValue(m_controlSource); }
    QString controlSourceLabel() const { return KLControlSources::label(m_controlSource); }
    void handleBluetoothState(const QString &text, bool poweredOn);

    // Set first in the destructor: a task resuming after that ends without touching the store.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    KLAppStoreEnvironment m_environment;
    std::shared_ptr<KLClock> m_clock;
    KLVciTransport *m_transport = nullptr;

    Tab m_selectedTab = Tab::connect;
    std::optional<KLToastMessage> m_activeToast;
    std::optional<KLCancelToken> m_toastTask;
    KLTransportKind m_connectedKind = KLTransportKind::none;
    KLConsoleLogModel *m_consoleLog = nullptr;

    QList<KLDiscoveredDevice> m_discoveredDevices;
    QString m_bluetoothStatus = QStringLiteral("Initializing Bluetooth...");
    bool m_bluetoothReady = false;
    bool m_isScanningBle = false;
    bool m_showAllBleDevices = false;
    QString m_wifiHost = QString(defaultWifiHost);
    QString m_wifiPort = QStringLiteral("35000");
    QString m_adapterBanner = QStringLiteral("—");
    QString m_stnFirmware = QStringLiteral("—");
    QString m_ecuPartNumber = QStringLiteral("EDC17CP14");
    QString m_ecuSwVersion = QStringLiteral("—");
    QString m_vehicleVin = QStringLiteral("—");

    std::optional<KLCancelToken> m_pollTask;
    KLAdapterLease m_adapterLease;

    std::optional<int> m_requestedMapSlot;
    std::optional<int> m_appliedMapSlot;
    KLControlSource m_controlSource = KLControlSource::unknown;
    std::optional<bool> m_plexmapPatchDetected;
    bool m_usesFd02SubCmd = false;
    int m_mapStatusFlags = 0;
    bool m_coldEngineCapped = false;
    bool m_eepromPersisted = false;
    bool m_immoLockedFlag = false;
    QString m_mapStatusText = QStringLiteral("Connect adapter to query active map (22 FD 01 / FD 02 00)");
    QString m_mapLastRawFrame = QStringLiteral("—");
    int m_mapOperations = 0;
    bool m_lastRpmConfirmation = false;
    std::optional<quint64> m_rpmExpiryTimer;

    bool m_isConnecting = false;
    bool m_isConnected = false;
    QString m_connectedName;
    bool m_canBusVerified = false;
    bool m_isLivePolling = false;
    double m_pollHz = 0;
    double m_rpm = 0;
    QDateTime m_lastValidRpmTime;
    double m_speedKmh = 0;
    QDateTime m_lastValidSpeedTime;
    double m_mapKpa = 101.3;
    double m_baroKpa = 101.3;
    bool m_hasPid33Baro = false;
    double m_coolantC = 0;
    double m_iatC = 0;
    double m_pedalPct = 0;
    double m_pedalRawPct = 0;
    double m_pedalRawMinPct = 14.9;
    double m_pedalRawMaxPct = 84.5;
    double m_engineLoadPct = 0;
    bool m_hasLiveLoad04 = false;
    double m_mafGramsPerSec = 0;
    bool m_hasLiveMaf = false;
    double m_railKpa = 0;
    double m_torquePct = 0;
    double m_refTorqueNm = 450;
    bool m_torqueFromPid62 = false;
    double m_batteryVolts = 0;
    bool m_usesPid49Pedal = true;
    double m_livePowerCv = 0;
    double m_liveComputedNm = 0;
    QString m_livePowerSource = QStringLiteral("STANDBY");
    double m_liveGearKmhPer1000Rpm = 26.5;
    bool m_liveGearAutoCalibrated = false;
    double m_gpsSpeedKmh = 0;
    double m_gpsAccuracyM = 99;
    double m_gpsHz = 0;
    QString m_gpsStatusText = QStringLiteral("GPS Standby");
    bool m_gpsAuthorized = false;
};
