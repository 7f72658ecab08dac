#pragma once
#include "link/BleCentral.h"
#include "link/DiscoveredDevice.h"

#include <QBluetoothUuid>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What we know about OBD adapters over BLE: how they name themselves, which GATT serial
// services they offer, and how a scan hit and a connected peripheral's services are judged.
// Pure functions, no Bluetooth needed.
namespace KLBleProfiles {

// A known GATT serial service: write to one characteristic, hear on the other (may be the same).
struct Profile {
    QString name;
    QBluetoothUuid service;
    QBluetoothUuid write;
    QBluetoothUuid notify;
};

// Upper case, searched in this order.
const QStringList &knownObdKeywords();
// Tried in this order.
const QList<Profile> &bleProfiles();

// "18F0" for a 16-bit UUID on the Bluetooth base, the full upper-case form otherwise.
QString uuidText(const QBluetoothUuid &uuid);

QString nameHint(const QString &name);
QString matchedHint(const QString &name, const QList<QBluetoothUuid> &advertisedServices);
// Not available (127 from CoreBluetooth, 0 from Qt) becomes -99, below any real signal.
int normalisedRssi(int rssi);
// No device for a report without any name.
std::optional<KLDiscoveredDevice> deviceFromAdvert(const KLBleAdvert &advert);
// Known adapters first, stronger signal first; ties keep their order.
QList<KLDiscoveredDevice> sortedDevices(QList<KLDiscoveredDevice> devices);

struct GattService {
    QBluetoothUuid uuid;
    QList<KLBleCharacteristic> characteristics;
};
struct GattChoice {
    KLBleCharacteristic write;
    KLBleCharacteristic notify;
    QString profileName;
};
// The known profiles first, then any service with a writable and a notifying characteristic.
std::optional<GattChoice> selectCharacteristics(const QList<GattService> &services);

// Client characteristic configuration value: notifications, or indications when that is all
// the characteristic offers.
QByteArray notificationConfigValue(quint8 properties);

QString stateText(KLBleCentral::State state);
bool isPoweredOn(KLBleCentral::State state);

} // namespace KLBleProfiles
