#pragma once
#include <QBluetoothUuid>
#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUuid>

// One advertisement report of a scan.
struct KLBleAdvert {
    QUuid id;                         // stable per peripheral on this phone
    QString localName;                // advertised local name, may be empty
    QString peripheralName;           // the name the platform knows the peripheral by, may be empty
    QList<QBluetoothUuid> serviceUuids; // advertised services, in advertised order
    int rssi = 0;                     // dBm; 127 (CoreBluetooth) or 0 (Qt) means not available
};
Q_DECLARE_METATYPE(KLBleAdvert)

// One characteristic of a connected peripheral, addressed by its service.
struct KLBleCharacteristic {
    // GATT property bits.
    static constexpr quint8 writeWithoutResponse = 0x04;
    static constexpr quint8 write = 0x08;
    static constexpr quint8 notify = 0x10;
    static constexpr quint8 indicate = 0x20;

    QBluetoothUuid service;
    QBluetoothUuid uuid;
    quint8 properties = 0;

    bool has(quint8 bits) const { return (properties & bits) != 0; }
    bool operator==(const KLBleCharacteristic &) const = default;
};
Q_DECLARE_METATYPE(KLBleCharacteristic)

// What the adapter link needs of a BLE central role. The platform backend is
// KLQtBleCentral; tests script a fake.
//
// Every report names the peripheral it concerns, so the listener can ignore a peripheral it has
// moved on from. Reports come from the event loop, never from inside the call that caused them.
// An error text that is empty means "no error".
class KLBleCentral : public QObject
{
    Q_OBJECT
public:
    enum class State { unknown, resetting, unsupported, unauthorized, poweredOff, poweredOn };
    Q_ENUM(State)
    enum class WriteType { withResponse, withoutResponse };

    using QObject::QObject;
    ~KLBleCentral() override = default;

    virtual State state() const = 0;

    // Scans for peripherals of every service until stopScan(); one report per peripheral.
    virtual void startScan() = 0;
    virtual void stopScan() = 0;

    // Connects a peripheral seen by the scan: peripheralConnected or peripheralConnectFailed follows.
    virtual void connectPeripheral(const QUuid &id) = 0;
    // Ends the connection or the attempt silently: no further report about it follows.
    virtual void cancelConnection(const QUuid &id) = 0;

    virtual void discoverServices(const QUuid &id) = 0;
    virtual void discoverCharacteristics(const QUuid &id, const QBluetoothUuid &service) = 0;

    // Longest value one write of that type may carry.
    virtual int maximumWriteLength(const QUuid &id, WriteType type) const = 0;
    // Fire and forget: no acknowledgement is reported.
    virtual void write(const QUuid &id, const KLBleCharacteristic &characteristic, const QByteArray &bytes,
                       WriteType type) = 0;
    // Turns on notifications, or indications for a characteristic that only indicates.
    virtual void enableNotifications(const QUuid &id, const KLBleCharacteristic &characteristic) = 0;

signals:
    void stateChanged(KLBleCentral::State state);
    void advertisementReceived(const KLBleAdvert &advert);
    void peripheralConnected(const QUuid &id);
    void peripheralConnectFailed(const QUuid &id, const QString &error);
    void peripheralDisconnected(const QUuid &id, const QString &error);
    void servicesDiscovered(const QUuid &id, const QList<QBluetoothUuid> &services, const QString &error);
    void characteristicsDiscovered(const QUuid &id, const QBluetoothUuid &service,
                                   const QList<KLBleCharacteristic> &characteristics, const QString &error);
    void valueUpdated(const QUuid &id, const KLBleCharacteristic &characteristic, const QByteArray &value,
                      const QString &error);
};
