#pragma once
#include <QHash>
#include <QUuid>

#include <optional>
#include "store/Feature.h"
#include "link/ConsoleEntry.h"
#include "link/DiscoveredDevice.h"
#include "link/TransportKind.h"
#include "store/RecordListModel.h"

#include <QLatin1StringView>
#include <QString>

// store.connection: the adapter link (kind, name, state), its console, the BLE scan, the Wi-Fi
// address the user typed, and the identity of the adapter and the ECU behind it.
class KLConnectionFeature : public KLFeature
{
    Q_OBJECT
    Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY isConnectingChanged)
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(QString connectedName READ connectedName NOTIFY connectedNameChanged)
    Q_PROPERTY(bool canBusVerified READ canBusVerified NOTIFY canBusVerifiedChanged)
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
    Q_PROPERTY(QString connectedKind READ connectedKindText NOTIFY connectedKindChanged)
    Q_PROPERTY(KLRecordListModelBase *consoleLog READ consoleLogModel CONSTANT)
    Q_PROPERTY(KLRecordListModelBase *discoveredDevices READ discoveredDevicesModel CONSTANT)
public:
    using KLFeature::KLFeature;

    bool isConnecting() const { return m_isConnecting; }
    bool isConnected() const { return m_isConnected; }
    const QString &connectedName() const { return m_connectedName; }
    bool canBusVerified() const { return m_canBusVerified; }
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
    void setShowAllBleDevices(bool value) { assign(m_showAllBleDevices, value, &KLConnectionFeature::showAllBleDevicesChanged); }
    void setWifiHost(const QString &value) { assign(m_wifiHost, value, &KLConnectionFeature::wifiHostChanged); }
    void setWifiPort(const QString &value) { assign(m_wifiPort, value, &KLConnectionFeature::wifiPortChanged); }
    // Where a Wi-Fi adapter usually sits.
    static constexpr QLatin1StringView defaultWifiHost{"192.168.0.10"};
    // What an identity field shows until it is read on the current link.
    static QString notRead() { return QStringLiteral("—"); }
    static constexpr int consoleLimit = 120;

    KLTransportKind connectedKind() const { return m_connectedKind; }
    QString connectedKindText() const { return klTransportKindRawValue(m_connectedKind); }
    // Oldest line first, the newest consoleLimit kept.
    const QList<KLConsoleEntry> &consoleLog() const { return m_consoleLog.items(); }
    KLRecordListModelBase *consoleLogModel() { return &m_consoleLog; }
    // The current scan's adapters, best first.
    const QList<KLDiscoveredDevice> &discoveredDevices() const { return m_devices.items(); }
    KLRecordListModelBase *discoveredDevicesModel() { return &m_devices; }

signals:
    void isConnectingChanged();
    void isConnectedChanged();
    void connectedNameChanged();
    void canBusVerifiedChanged();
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
    void connectedKindChanged();

private:
    friend class KLAppStore;
    friend struct KLFeatureTestAccess;

    void setIsConnecting(bool value) { assign(m_isConnecting, value, &KLConnectionFeature::isConnectingChanged); }
    void setIsConnected(bool value) { assign(m_isConnected, value, &KLConnectionFeature::isConnectedChanged); }
    void setConnectedName(const QString &value) { assign(m_connectedName, value, &KLConnectionFeature::connectedNameChanged); }
    void setCanBusVerified(bool value) { assign(m_canBusVerified, value, &KLConnectionFeature::canBusVerifiedChanged); }
    void setBluetoothStatus(const QString &value) { assign(m_bluetoothStatus, value, &KLConnectionFeature::bluetoothStatusChanged); }
    void setBluetoothReady(bool value) { assign(m_bluetoothReady, value, &KLConnectionFeature::bluetoothReadyChanged); }
    void setIsScanningBle(bool value) { assign(m_isScanningBle, value, &KLConnectionFeature::isScanningBleChanged); }
    void setAdapterBanner(const QString &value) { assign(m_adapterBanner, value, &KLConnectionFeature::adapterBannerChanged); }
    void setStnFirmware(const QString &value) { assign(m_stnFirmware, value, &KLConnectionFeature::stnFirmwareChanged); }
    void setEcuPartNumber(const QString &value) { assign(m_ecuPartNumber, value, &KLConnectionFeature::ecuPartNumberChanged); }
    void setEcuSwVersion(const QString &value) { assign(m_ecuSwVersion, value, &KLConnectionFeature::ecuSwVersionChanged); }
    void setVehicleVin(const QString &value) { assign(m_vehicleVin, value, &KLConnectionFeature::vehicleVinChanged); }
    void setConnectedKind(KLTransportKind kind) { assign(m_connectedKind, kind, &KLConnectionFeature::connectedKindChanged); }
    // A new link: nothing of its adapter or its ECU has been read yet, and nothing an earlier link
    // read is shown as if this car had sent it.
    void forgetIdentity()
    {
        setAdapterBanner(notRead());
        setStnFirmware(notRead());
        setEcuPartNumber(notRead());
        setEcuSwVersion(notRead());
        setVehicleVin(notRead());
    }
    // The link ended (dropped, or the user's disconnect): nothing is connected or verified. What
    // it read stays on screen until the next link.
    void markLinkEnded()
    {
        setIsConnected(false);
        setConnectedKind(KLTransportKind::none);
        setConnectedName(QString());
        setCanBusVerified(false);
    }

    // Shows what the adapter sent that no exchange took, without flooding the console: the first
    // such text from a logged exchange gets its own line, and the same text again is counted in
    // that line, updated in place ("Set aside ×37: ACT ALERT"); from an exchange whose traffic is
    // not logged it is only counted. The line added or updated, if any.
    std::optional<KLConsoleEntry> noteSetAside(const QString &time, const QString &text, const QString &command,
                                               bool late, bool commandLogged);

    KLTransportKind m_connectedKind = KLTransportKind::none;
    KLRecordListModel<KLConsoleEntry> m_consoleLog{consoleLimit};
    struct SetAsideLine {
        QUuid line;    // its console line; null while it has none
        int count = 0; // how often it came since that line was added, or while it had none
    };
    QHash<QString, SetAsideLine> m_setAside; // by the text set aside
    KLRecordListModel<KLDiscoveredDevice> m_devices;

    bool m_isConnecting = false; // a connect attempt runs
    bool m_isConnected = false; // adapter linked and set up
    QString m_connectedName;
    bool m_canBusVerified = false; // the ECU answered on CAN during set-up
    QString m_bluetoothStatus = QStringLiteral("Initializing Bluetooth...");
    bool m_bluetoothReady = false;
    bool m_isScanningBle = false;
    bool m_showAllBleDevices = false; // the device filter
    QString m_wifiHost = QString(defaultWifiHost);
    QString m_wifiPort = QStringLiteral("35000");
    QString m_adapterBanner = notRead();
    QString m_stnFirmware = notRead();
    QString m_ecuPartNumber = notRead();
    QString m_ecuSwVersion = notRead();
    QString m_vehicleVin = notRead();
};
