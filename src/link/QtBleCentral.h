#pragma once
#include "link/BleCentral.h"

#include <QBluetoothDeviceInfo>
#include <QHash>
#include <QPointer>

#include <memory>

class QBluetoothDeviceDiscoveryAgent;
class QBluetoothLocalDevice;
class QLowEnergyController;
class QLowEnergyService;

// The BLE central on Qt Bluetooth. Nothing Bluetooth is touched until the event loop runs, so
// creating it never blocks; with no adapter it reports the state unsupported.
class KLQtBleCentral : public KLBleCentral
{
    Q_OBJECT
public:
    explicit KLQtBleCentral(QObject *parent = nullptr);
    ~KLQtBleCentral() override;

    State state() const override { return m_state; }
    void startScan() override;
    void stopScan() override;
    void connectPeripheral(const QUuid &id) override;
    void cancelConnection(const QUuid &id) override;
    void discoverServices(const QUuid &id) override;
    void discoverCharacteristics(const QUuid &id, const QBluetoothUuid &service) override;
    int maximumWriteLength(const QUuid &id, WriteType type) const override;
    void write(const QUuid &id, const KLBleCharacteristic &characteristic, const QByteArray &bytes,
               WriteType type) override;
    void enableNotifications(const QUuid &id, const KLBleCharacteristic &characteristic) override;

    // The platform's per-device UUID where it has one (Apple); elsewhere a UUID derived from
    // the device address, the same on every scan.
    static QUuid deviceId(const QBluetoothDeviceInfo &info);

private:
    struct Connection {
        QLowEnergyController *controller = nullptr;
        enum class Phase { connecting, connected, discovering } phase = Phase::connecting;
        QString lastError;
        QHash<QBluetoothUuid, QLowEnergyService *> services;
    };

    void probeAdapter();
    void setState(State state);
    void onDiscovered(const QBluetoothDeviceInfo &info);
    void dropConnection(const QUuid &id);
    QLowEnergyService *serviceFor(const QUuid &id, const QBluetoothUuid &service) const;
    KLBleAdvert advertFrom(const QBluetoothDeviceInfo &info, const QUuid &id) const;

    State m_state = State::unknown;
    QBluetoothLocalDevice *m_localDevice = nullptr;
    QBluetoothDeviceDiscoveryAgent *m_agent = nullptr;
    QHash<QUuid, QBluetoothDeviceInfo> m_seen;
    QHash<QUuid, QString> m_reportedNames;
    QHash<QUuid, std::shared_ptr<Connection>> m_connections;
};
