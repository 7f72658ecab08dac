// Judging scan hits and a connected peripheral's GATT services.
#include "link/BleProfiles.h"

#include <QTest>

namespace {
// Four hex digits make a 16-bit Bluetooth UUID, e.g. "18F0" becomes 0x18F0; any other text is
// parsed as a full UUID.
QBluetoothUuid uuid(const QString &text)
{
    if (text.size() == 4)
        return QBluetoothUuid(quint16(text.toUShort(nullptr, 16)));
    return QBluetoothUuid(text);
}

QList<QBluetoothUuid> uuids(const QStringList &texts)
{
    QList<QBluetoothUuid> list;
    for (const QString &t : texts)
        list.append(uuid(t));
    return list;
}

// "SERVICE: CHAR/props CHAR/props; SERVICE: ..." with props in hex.
QList<KLBleProfiles::GattService> services(const QString &layout)
{
    QList<KLBleProfiles::GattService> list;
    // For example "FFF0: FFF1/10 FFF2/04" gives service FFF0 holding FFF1 with properties 0x10 and
    // FFF2 with 0x04; empty parts are skipped, so "" gives no services.
    for (const QString &part : layout.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList sides = part.split(QLatin1Char(':'));
        // A part without a colon still yields a service, since sides.value(1) then gives an empty
        // string and so no characteristics.
        KLBleProfiles::GattService service{uuid(sides[0].trimmed()), {}};
        for (const QString &c : sides.value(1).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QStringList bits = c.split(QLatin1Char('/'));
            // Each characteristic records its service's UUID, its own UUID and the property bits
            // parsed as hex.
            service.characteristics.append({service.uuid, uuid(bits[0]), quint8(bits[1].toUInt(nullptr, 16))});
        }
        list.append(service);
    }
    return list;
}

KLDiscoveredDevice device(const QString &name, int rssi, bool known)
{
    KLDiscoveredDevice d;
    d.id = QUuid::createUuid();
    d.name = name;
    d.rssi = rssi;
    d.isKnownObd = known;
    // A known adapter gets a hint, so its known flag and its hint agree as they do in listed
    // devices.
    d.matchedHint = known ? QStringLiteral("OBD Adapter") : QString();
    return d;
}
} // namespace

// Checks the pure functions of KLBleProfiles: advert hints, turning adverts into listed devices,
// their order, the write and notify characteristic choice, and the notification descriptor value.
class TestBleProfiles : public QObject
{
    Q_OBJECT
private slots:
    // The rows rank the sources of a hint: the 18F0 service beats everything, a name keyword beats
    // the FFF0 and FFE0 services, and between those two the first listed service wins.
    void hints_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("services");
        QTest::addColumn<QString>("hint");
        QTest::newRow("OBDII") << "OBDII" << QStringList{} << "OBD Adapter";
        QTest::newRow("vLinker MC+") << "vLinker MC+" << QStringList{} << "Vgate vLinker";
        QTest::newRow("IOS-Vlink") << "IOS-Vlink" << QStringList{} << "Vgate vLinker";
        QTest::newRow("Android-vLink") << "Android-vLink BM" << QStringList{} << "Vgate vLinker";
        // V-LINK with a hyphen falls to the generic name hint, not the vLinker one.
        QTest::newRow("V-LINK is no vLinker") << "V-LINK" << QStringList{} << "OBD Adapter";
        // Keywords match regardless of case.
        QTest::newRow("lower-case keyword") << "elm327 v1.5" << QStringList{} << "OBD Adapter";
        QTest::newRow("OBDLink CX") << "OBDLink CX" << QStringList{} << "OBD Adapter";
        QTest::newRow("no keyword") << "Kitchen Speaker" << QStringList{} << "";
        QTest::newRow("FFF0 service") << "Thermo" << QStringList{"FFF0"} << "OBD FFF0";
        QTest::newRow("FFE0 service") << "Thermo" << QStringList{"180A", "FFE0"} << "OBD FFE0";
        QTest::newRow("first service hint stays") << "Thermo" << QStringList{"FFE0", "FFF0"} << "OBD FFE0";
        QTest::newRow("name hint outranks FFF0") << "OBDII" << QStringList{"FFF0"} << "OBD Adapter";
        QTest::newRow("18F0 outranks the name") << "OBDII" << QStringList{"18F0"} << "vLinker 18F0";
        QTest::newRow("18F0 outranks FFE0") << "Thermo" << QStringList{"FFE0", "18F0"} << "vLinker 18F0";
        // The 128-bit form on the Bluetooth base UUID counts the same as the 16-bit 18F0.
        QTest::newRow("18F0 in 128-bit form")
            << "Thermo" << QStringList{"000018F0-0000-1000-8000-00805F9B34FB"} << "vLinker 18F0";
    }
    void hints()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, services);
        QFETCH(QString, hint);
        QCOMPARE(KLBleProfiles::matchedHint(name, uuids(services)), hint);
    }

    void deviceFromAdvert_data()
    {
        // An empty expected name means the advert is dropped; storedRssi is the signal value kept
        // on the device.
        QTest::addColumn<QString>("localName");
        QTest::addColumn<QString>("peripheralName");
        QTest::addColumn<int>("rssi");
        QTest::addColumn<QString>("name"); // "" = not listed
        QTest::addColumn<int>("storedRssi");
        // The local name is preferred over the peripheral name, and surrounding spaces and line
        // breaks are trimmed from it.
        QTest::newRow("local name first, trimmed") << " vLinker MC+ \r\n" << "VL-1234" << -70 << "vLinker MC+" << -70;
        QTest::newRow("peripheral name") << "" << "OBDII" << -50 << "OBDII" << -50;
        // Both 127 and 0 are stored as -99, as the row names say no reading is available.
        QTest::newRow("rssi not available") << "OBDII" << "" << 127 << "OBDII" << -99;
        QTest::newRow("rssi unknown to Qt") << "OBDII" << "" << 0 << "OBDII" << -99;
        // With neither name the advert is not listed at all.
        QTest::newRow("no name at all") << "" << "" << -40 << "" << 0;
    }
    void deviceFromAdvert()
    {
        QFETCH(QString, localName);
        QFETCH(QString, peripheralName);
        QFETCH(int, rssi);
        QFETCH(QString, name);
        QFETCH(int, storedRssi);
        const QUuid id = QUuid::createUuid();
        const auto device = KLBleProfiles::deviceFromAdvert({id, localName, peripheralName, {}, rssi});
        QCOMPARE(device.has_value(), !name.isEmpty());
        if (!device)
            return;
        QCOMPARE(device->id, id);
        QCOMPARE(device->name, name);
        QCOMPARE(device->rssi, storedRssi);
        // Whatever the hint source, isKnownObd must be true exactly when a hint was found.
        QCOMPARE(device->isKnownObd, !device->matchedHint.isEmpty());
    }

    // Known adapters come before unknown ones, and stronger (less negative) RSSI comes first
    // within each group: C and D at -60, then A at -80, then the unknown B despite its -40.
    void knownAdaptersFirstThenStrongerSignal()
    {
        const auto a = device(QStringLiteral("A"), -80, true);
        const auto b = device(QStringLiteral("B"), -40, false);
        const auto c = device(QStringLiteral("C"), -60, true);
        // The tie only keeps C before D if the sort is stable.
        const auto d = device(QStringLiteral("D"), -60, true); // ties with C: keeps its place after C
        const auto sorted = KLBleProfiles::sortedDevices({a, b, c, d});
        QStringList names;
        for (const auto &x : sorted)
            names.append(x.name);
        QCOMPARE(names, (QStringList{"C", "D", "A", "B"}));
    }

    void characteristicSelection_data()
    {
        // Properties are GATT bit masks: 0x02 read, 0x04 write without response, 0x08 write, 0x10
        // notify, 0x20 indicate; an empty profile means no choice is expected.
        QTest::addColumn<QString>("gatt");
        QTest::addColumn<QString>("profile"); // "" = no pair
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("notify");
        // The 180A service is passed over; in 18F0, 2AF1 (0x0C, both write kinds) writes and 2AF0
        // (0x10) notifies.
        QTest::newRow("vLinker 18F0") << "180A: 2A29/02; 18F0: 2AF0/10 2AF1/0C"
                                      << "Vgate vLinker 18F0" << "2AF1" << "2AF0";
        QTest::newRow("FFF0") << "FFF0: FFF1/10 FFF2/04" << "OBD BLE FFF0" << "FFF2" << "FFF1";
        // At 0x1C, FFE1 can write both ways and notify, so one characteristic serves both roles.
        QTest::newRow("FFE0 single characteristic") << "FFE0: FFE1/1C" << "HM-10 / Viecar FFE0" << "FFE1" << "FFE1";
        QTest::newRow("ISSC")
            << "49535343-FE7D-4AE5-8FA9-9FAFD205E455: 49535343-1E4D-4BD9-BA61-23C647249616/10 "
               "49535343-8841-43F4-A8D4-ECBE34729BB3/0C"
            << "ISSC UART" << "49535343-8841-43F4-A8D4-ECBE34729BB3" << "49535343-1E4D-4BD9-BA61-23C647249616";
        QTest::newRow("Nordic NUS")
            << "6E400001-B5A3-F393-E0A9-E50E24DCCA9E: 6E400002-B5A3-F393-E0A9-E50E24DCCA9E/0C "
               "6E400003-B5A3-F393-E0A9-E50E24DCCA9E/10"
            << "Nordic NUS" << "6E400002-B5A3-F393-E0A9-E50E24DCCA9E" << "6E400003-B5A3-F393-E0A9-E50E24DCCA9E";
        QTest::newRow("LELink single characteristic")
            << "E7810A71-73AE-499D-8C15-FAA9AEF0C3F2: BEF8D6C9-9C21-4C9E-B632-BD58C1009F9F/28"
            << "LELink / OBDLink" << "BEF8D6C9-9C21-4C9E-B632-BD58C1009F9F" << "BEF8D6C9-9C21-4C9E-B632-BD58C1009F9F";
        // FFE0 comes first in the layout, yet the 18F0 profile is picked, so known profiles are
        // tried in their own order rather than the device's.
        QTest::newRow("profile order beats service order")
            << "FFE0: FFE1/1C; 18F0: 2AF0/10 2AF1/0C" << "Vgate vLinker 18F0" << "2AF1" << "2AF0";
        // A known profile's characteristics are taken by UUID even when their bits (0x02, read
        // only) allow neither write nor notify.
        QTest::newRow("profile properties are not judged") << "FFF0: FFF1/02 FFF2/02" << "OBD BLE FFF0" << "FFF2" << "FFF1";
        // This FFF0 lacks the FFF1 its profile uses, so the generic rule picks FFF2 (0x08 write)
        // and FFF4 (0x10 notify).
        QTest::newRow("incomplete profile service goes generic")
            << "FFF0: FFF2/08 FFF4/10" << "Generic BLE (FFF0)" << "FFF2" << "FFF4";
        // The generic name carries the full service UUID; 2A00 is read only, so AAAA notifies and
        // BBBB writes.
        QTest::newRow("generic, 128-bit service")
            << "1234ABCD-0000-4000-8000-00112233AABB: 2A00/02 AAAA/10 BBBB/04"
            << "Generic BLE (1234ABCD-0000-4000-8000-00112233AABB)" << "BBBB" << "AAAA";
        // Indicate (0x20) is accepted where notify is missing.
        QTest::newRow("generic, indicate only") << "ABCD: 0001/20 0002/08" << "Generic BLE (ABCD)" << "0002" << "0001";
        // 0002 at 0x14 both writes and notifies, so it fills both roles while the read-only 0001
        // is left out.
        QTest::newRow("generic, one characteristic both ways")
            << "ABCD: 0001/02 0002/14" << "Generic BLE (ABCD)" << "0002" << "0002";
        // 180F offers no writable characteristic (0x12 is read and notify), so the search moves on
        // to ABCD.
        QTest::newRow("generic, first service with a pair")
            << "180F: 2A19/12; ABCD: 0001/10 0002/04" << "Generic BLE (ABCD)" << "0002" << "0001";
        // Without any writable characteristic there is no choice at all, even with notify
        // available.
        QTest::newRow("no writable characteristic") << "180F: 2A19/12; 180A: 2A29/02" << "" << "" << "";
        QTest::newRow("no services") << "" << "" << "" << "";
    }
    void characteristicSelection()
    {
        QFETCH(QString, gatt);
        QFETCH(QString, profile);
        QFETCH(QString, write);
        QFETCH(QString, notify);
        const auto choice = KLBleProfiles::selectCharacteristics(services(gatt));
        QCOMPARE(choice.has_value(), !profile.isEmpty());
        if (!choice)
            return;
        QCOMPARE(choice->profileName, profile);
        QCOMPARE(choice->write.uuid, uuid(write));
        QCOMPARE(choice->notify.uuid, uuid(notify));
    }

    void notificationConfigValue_data()
    {
        QTest::addColumn<int>("properties");
        QTest::addColumn<QByteArray>("value");
        // The configuration value is little-endian: 0x0001 turns on notifications and 0x0002
        // indications, and notify is preferred when both bits are set.
        QTest::newRow("notify") << 0x10 << QByteArray::fromHex("0100");
        QTest::newRow("notify and indicate") << 0x30 << QByteArray::fromHex("0100");
        QTest::newRow("indicate only") << 0x28 << QByteArray::fromHex("0200");
    }
    void notificationConfigValue()
    {
        QFETCH(int, properties);
        QFETCH(QByteArray, value);
        QCOMPARE(KLBleProfiles::notificationConfigValue(quint8(properties)), value);
    }
};

QTEST_GUILESS_MAIN(TestBleProfiles)
#include "tst_bleprofiles.moc"
