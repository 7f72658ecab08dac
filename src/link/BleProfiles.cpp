/*
 * Holds the tables of known OBD adapter name keywords and GATT serial profiles, and the pure
 * functions that judge scan reports and discovered services against them. A scan report goes
 * through deviceFromAdvert, which picks a name, normalises the signal and derives a hint from the
 * name and the advertised services; sortedDevices then orders those devices for display. After
 * connection, selectCharacteristics picks the write and notify characteristics, trying the known
 * profiles in table order before a generic search. Both tables are function-local statics, built
 * on first call and shared by reference afterwards.
 */
#include "link/BleProfiles.h"

#include <algorithm>

namespace KLBleProfiles {

const QStringList &knownObdKeywords()
{
    // nameHint matches these as plain substrings of the upper-cased name, so a short keyword such
    // as "STN" matches anywhere inside a longer name. The order only decides which keyword is
    // checked first.
    static const QStringList keywords{
        QStringLiteral("VLINKER"), QStringLiteral("V-LINK"),  QStringLiteral("IOS-VLINK"),
        QStringLiteral("ANDROID-VLINK"), QStringLiteral("VGATE"), QStringLiteral("ELM327"),
        QStringLiteral("OBDII"),   QStringLiteral("OBD2"),    QStringLiteral("OBDLINK"),
        QStringLiteral("VIECAR"),  QStringLiteral("CARISTA"), QStringLiteral("LELINK"),
        QStringLiteral("VEEPEAK"), QStringLiteral("TONWON"),  QStringLiteral("STN"),
        QStringLiteral("NEXPEAK"), QStringLiteral("KONNWEI"), QStringLiteral("ICAR"),
    };
    return keywords;
}

const QList<Profile> &bleProfiles()
{
    // u16 builds a UUID on the Bluetooth base from a 16-bit value, and u128 parses the full text
    // form.
    auto u16 = [](quint16 v) { return QBluetoothUuid(v); };
    auto u128 = [](const char *text) { return QBluetoothUuid(QString::fromLatin1(text)); };
    // Order decides the winner: selectCharacteristics takes the first profile whose service and
    // both characteristics are present. Where write and notify share a UUID, one characteristic
    // carries both directions.
    static const QList<Profile> profiles{
        {QStringLiteral("Vgate vLinker 18F0"), u16(0x18F0), u16(0x2AF1), u16(0x2AF0)},
        {QStringLiteral("OBD BLE FFF0"), u16(0xFFF0), u16(0xFFF2), u16(0xFFF1)},
        {QStringLiteral("HM-10 / Viecar FFE0"), u16(0xFFE0), u16(0xFFE1), u16(0xFFE1)},
        {QStringLiteral("ISSC UART"), u128("49535343-FE7D-4AE5-8FA9-9FAFD205E455"),
         u128("49535343-8841-43F4-A8D4-ECBE34729BB3"), u128("49535343-1E4D-4BD9-BA61-23C647249616")},
        {QStringLiteral("Nordic NUS"), u128("6E400001-B5A3-F393-E0A9-E50E24DCCA9E"),
         u128("6E400002-B5A3-F393-E0A9-E50E24DCCA9E"), u128("6E400003-B5A3-F393-E0A9-E50E24DCCA9E")},
        {QStringLiteral("LELink / OBDLink"), u128("E7810A71-73AE-499D-8C15-FAA9AEF0C3F2"),
         u128("BEF8D6C9-9C21-4C9E-B632-BD58C1009F9F"), u128("BEF8D6C9-9C21-4C9E-B632-BD58C1009F9F")},
    };
    return profiles;
}

QString uuidText(const QBluetoothUuid &uuid)
{
    bool isShort = false;
    // The short forms are only reported for UUIDs on the Bluetooth base. The value is zero-padded
    // to 4 or 8 upper-case hex digits, so 0x18F0 gives "18F0".
    const quint16 value = uuid.toUInt16(&isShort);
    if (isShort)
        return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
    const quint32 value32 = uuid.toUInt32(&isShort);
    if (isShort)
        return QStringLiteral("%1").arg(value32, 8, 16, QLatin1Char('0')).toUpper();
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

QString nameHint(const QString &name)
{
    const QString upper = name.toUpper();
    for (const QString &keyword : knownObdKeywords()) {
        if (!upper.contains(keyword))
            continue;
        // Every keyword containing "VLINK" gives the vLinker hint, while "V-LINK", with its
        // hyphen, falls to "OBD Adapter". An empty name matches nothing and gives an empty hint.
        return keyword == QLatin1String("VLINKER") || keyword.contains(QLatin1String("VLINK"))
                   ? QStringLiteral("Vgate vLinker")
                   : QStringLiteral("OBD Adapter");
    }
    return {};
}

QString matchedHint(const QString &name, const QList<QBluetoothUuid> &advertisedServices)
{
    QString hint = nameHint(name);
    // 18F0 overwrites any earlier hint, while FFF0 and FFE0 only fill an empty one. For example, a
    // name containing "OBDII" with FFE0 advertised keeps "OBD Adapter".
    for (const QBluetoothUuid &service : advertisedServices) {
        const QString text = uuidText(service);
        // A vLinker service outranks whatever the name suggested.
        if (text == QLatin1String("18F0"))
            hint = QStringLiteral("vLinker 18F0");
        else if (text == QLatin1String("FFF0") && hint.isEmpty())
            hint = QStringLiteral("OBD FFF0");
        else if (text == QLatin1String("FFE0") && hint.isEmpty())
            hint = QStringLiteral("OBD FFE0");
    }
    return hint;
}

int normalisedRssi(int rssi)
{
    // Qt gives 0 for a device it remembers but did not hear in this report.
    return rssi == 127 || rssi == 0 ? -99 : rssi;
}

std::optional<KLDiscoveredDevice> deviceFromAdvert(const KLBleAdvert &advert)
{
    // The local name is preferred. Trimming makes a name of only spaces count as no name.
    const QString name = (advert.localName.isEmpty() ? advert.peripheralName : advert.localName).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    KLDiscoveredDevice device;
    device.id = advert.id;
    device.name = name;
    device.rssi = normalisedRssi(advert.rssi);
    device.matchedHint = matchedHint(name, advert.serviceUuids);
    // Known means that either the name or an advertised service produced a hint.
    device.isKnownObd = !device.matchedHint.isEmpty();
    return device;
}

QList<KLDiscoveredDevice> sortedDevices(QList<KLDiscoveredDevice> devices)
{
    // A known adapter comes before an unknown one whatever the signal, so a known device at -90
    // precedes an unknown one at -40. Within each group the stronger rssi comes first, and -99
    // sorts last.
    std::stable_sort(devices.begin(), devices.end(), [](const KLDiscoveredDevice &a, const KLDiscoveredDevice &b) {
        if (a.isKnownObd != b.isKnownObd)
            return a.isKnownObd;
        return a.rssi > b.rssi;
    });
    return devices;
}

std::optional<GattChoice> selectCharacteristics(const QList<GattService> &services)
{
    // The pointer aims into the caller's list and is only read before the copy into GattChoice.
    auto find = [](const GattService &service, const QBluetoothUuid &uuid) -> const KLBleCharacteristic * {
        for (const KLBleCharacteristic &c : service.characteristics)
            if (c.uuid == uuid)
                return &c;
        return nullptr;
    };
    // A profile whose service is present but lacks either characteristic is skipped in favour of
    // the next profile.
    for (const Profile &profile : bleProfiles()) {
        const auto service = std::find_if(services.begin(), services.end(),
                                          [&](const GattService &s) { return s.uuid == profile.service; });
        if (service == services.end())
            continue;
        const KLBleCharacteristic *write = find(*service, profile.write);
        const KLBleCharacteristic *notify = find(*service, profile.notify);
        if (write && notify)
            return GattChoice{*write, *notify, profile.name};
    }
    // Unknown adapters: the first service that can both take writes and notify.
    for (const GattService &service : services) {
        const KLBleCharacteristic *write = nullptr;
        const KLBleCharacteristic *notify = nullptr;
        // The first characteristic that notifies or indicates and the first that accepts either
        // kind of write are taken; both may be the same characteristic.
        for (const KLBleCharacteristic &c : service.characteristics) {
            if (!notify && c.has(KLBleCharacteristic::notify | KLBleCharacteristic::indicate))
                notify = &c;
            if (!write && c.has(KLBleCharacteristic::writeWithoutResponse | KLBleCharacteristic::write))
                write = &c;
        }
        if (write && notify)
            return GattChoice{*write, *notify,
                              QStringLiteral("Generic BLE (") + uuidText(service.uuid) + QLatin1Char(')')};
    }
    return std::nullopt;
}

QByteArray notificationConfigValue(quint8 properties)
{
    // The indication value is chosen only when notify is absent and indicate is present. Having
    // both, or neither, gives the notification value.
    if (!(properties & KLBleCharacteristic::notify) && (properties & KLBleCharacteristic::indicate))
        return QByteArray::fromHex("0200");
    return QByteArray::fromHex("0100");
}

QString stateText(KLBleCentral::State state)
{
    switch (state) {
    case KLBleCentral::State::resetting:
        return QStringLiteral("Bluetooth Resetting...");
    case KLBleCentral::State::unsupported:
        return QStringLiteral("BLE Unsupported");
    case KLBleCentral::State::unauthorized:
        return QStringLiteral("Bluetooth Permission Denied");
    case KLBleCentral::State::poweredOff:
        return QStringLiteral("Bluetooth Powered Off");
    case KLBleCentral::State::poweredOn:
        return QStringLiteral("Bluetooth Ready");
    case KLBleCentral::State::unknown:
        break;
    }
    // Reached for unknown and for any value the switch does not return on.
    return QStringLiteral("Bluetooth Initializing...");
}

bool isPoweredOn(KLBleCentral::State state)
{
    return state == KLBleCentral::State::poweredOn;
}

} // namespace KLBleProfiles
