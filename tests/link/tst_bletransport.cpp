// The adapter link over BLE, driven through a scripted central.
#include "FakeBleCentral.h"
#include "ManualClock.h"
#include "link/BleLink.h"
#include "link/VciTransport.h"

#include <QSignalSpy>
#include <QTest>

using Peripheral = KLFakeBleCentral::Peripheral;
// Registers Peripheral with the meta-type system so it can be a QTest data column and be read back
// with QFETCH.
Q_DECLARE_METATYPE(Peripheral)

namespace {
// One logged line; direction is "SYS", "TX" or "RX" in the checks below, and the defaulted == lets
// QCOMPARE compare whole logs and QList::contains find one line.
struct LogLine {
    QString direction;
    QString text;
    bool operator==(const LogLine &) const = default;
};

// The failure text for a check message; an error may only be read when there is one.
QByteArray why(const KLConnectResult &r)
{
    return r.error ? r.error->description.toUtf8() : QByteArray();
}

KLBleCharacteristic characteristic(quint16 uuid, quint8 properties)
{
    // Leaves the first field default and builds the UUID from its 16-bit short form, with the GATT
    // property bits given by the caller.
    return {{}, QBluetoothUuid(uuid), properties};
}

// A vLinker on its 18F0 service, behind a device-information service, answering "OK".
Peripheral vLinker()
{
    // The device-information service 180A comes first, so the transport must look past it to reach
    // 18F0; there 2AF0 is notify-only (0x10) and 2AF1 carries both write bits (0x0C), and
    // connectsTheChosenProfile expects the subscription on 2AF0.
    Peripheral p;
    p.localName = QStringLiteral("vLinker MC+");
    p.name = QStringLiteral("vLinker MC+");
    p.advertisedServices = {QBluetoothUuid(quint16(0x18F0))};
    p.services = {{QBluetoothUuid(quint16(0x180A)), {characteristic(0x2A29, 0x02)}},
                  {QBluetoothUuid(quint16(0x18F0)), {characteristic(0x2AF0, 0x10), characteristic(0x2AF1, 0x0C)}}};
    p.responder = KLFakeBleCentral::okResponder();
    return p;
}

// An HM-10 style module: one characteristic both ways.
Peripheral hm10(const QString &name = QStringLiteral("OBDII"))
{
    Peripheral p;
    p.localName = name;
    p.name = name;
    // A single FFE1 characteristic with both write bits and notify (0x1C) serves both directions.
    p.services = {{QBluetoothUuid(quint16(0xFFE0)), {characteristic(0xFFE1, 0x1C)}}};
    p.responder = KLFakeBleCentral::okResponder();
    return p;
}
} // namespace

class TestBleTransport : public QObject
{
    Q_OBJECT

    KLFakeBleCentral *central = nullptr; // owned by the transport
    std::unique_ptr<KLVciTransport> transport;
    QList<LogLine> log;
    QStringList disconnects;
    QList<quint64> endedLinks; // the link generation each disconnect report names
    // Each devicesUpdated emission is kept whole, so tests can count emissions and read the latest
    // ranking.
    QList<QList<KLDiscoveredDevice>> deviceLists;

    // Starts a scan only when none is running, because startBleScan clears the device list, as
    // scanListsRankedDevices shows; advertising then puts the peripheral into that list so
    // connectBle can find it.
    QUuid seen(const Peripheral &p)
    {
        const QUuid id = central->addPeripheral(p);
        if (!transport->isScanning())
            transport->startBleScan();
        central->advertise(id);
        return id;
    }
    KLConnectResult connectTo(const QUuid &id)
    {
        // A connect that never finishes yields failure code 0 with "<hung>", so a hang shows up as
        // a failed comparison instead of a dereference of an empty optional.
        return kltest::run(transport->connectBle(id)).value_or(KLConnectResult::failure(0, QStringLiteral("<hung>")));
    }
    void connectLink(const QUuid &id)
    {
        const KLConnectResult result = connectTo(id);
        // The error text becomes the failure message; why() reads it only when an error is
        // present.
        QVERIFY2(result.ok(), why(result).constData());
        QVERIFY(transport->isConnected());
        // Clears the connect lines so later log checks see only the exchange that follows.
        log.clear();
    }
    QString send(const QString &cmd, double timeout = 2.0)
    {
        // "<hung>" marks an exchange that did not finish within kltest::run's limit, which keeps
        // it apart from the empty string a send without a link returns.
        return kltest::run(transport->sendCommand(cmd, timeout, true)).value_or(QStringLiteral("<hung>"));
    }
    QStringList names(const QList<KLDiscoveredDevice> &devices)
    {
        QStringList list;
        for (const auto &d : devices)
            list.append(d.name);
        return list;
    }

private slots:
    void init()
    {
        // Each test function gets a fresh fake and transport; the fake's address is kept before
        // ownership moves, and the recording slots are reconnected to the new transport.
        auto fake = std::make_unique<KLFakeBleCentral>();
        central = fake.get();
        transport = std::make_unique<KLVciTransport>(std::move(fake));
        log.clear();
        disconnects.clear();
        endedLinks.clear();
        deviceLists.clear();
        connect(transport.get(), &KLVciTransport::logged, this, [this](const QString &d, const QString &t) { log.append({d, t}); });
        connect(transport.get(), &KLVciTransport::disconnected, this, [this](const QString &reason, quint64 link) {
            disconnects.append(reason);
            endedLinks.append(link);
        });
        connect(transport.get(), &KLVciTransport::devicesUpdated, this, [this](const QList<KLDiscoveredDevice> &list) { deviceLists.append(list); });
    }
    void cleanup()
    {
        // Destroying the transport also destroys the fake central it owns, so the pointer is
        // cleared to keep it from dangling into the next test.
        transport.reset();
        central = nullptr;
    }

    // ---- state and scan ----------------------------------------------------------------------

    void bluetoothStateReports_data()
    {
        QTest::addColumn<KLBleCentral::State>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("poweredOn");
        QTest::newRow("unknown") << KLBleCentral::State::unknown << "Bluetooth Initializing..." << false;
        QTest::newRow("resetting") << KLBleCentral::State::resetting << "Bluetooth Resetting..." << false;
        QTest::newRow("unsupported") << KLBleCentral::State::unsupported << "BLE Unsupported" << false;
        QTest::newRow("unauthorized") << KLBleCentral::State::unauthorized << "Bluetooth Permission Denied" << false;
        QTest::newRow("powered off") << KLBleCentral::State::poweredOff << "Bluetooth Powered Off" << false;
        QTest::newRow("powered on") << KLBleCentral::State::poweredOn << "Bluetooth Ready" << true;
    }
    void bluetoothStateReports()
    {
        QFETCH(KLBleCentral::State, state);
        QFETCH(QString, text);
        QFETCH(bool, poweredOn);
        QList<std::pair<QString, bool>> reports;
        connect(transport.get(), &KLVciTransport::bluetoothStateChanged, this, [&](const QString &t, bool on) { reports.append({t, on}); });
        // Before any state change the text is "Initializing Bluetooth...", which differs from the
        // "Bluetooth Initializing..." reported for the unknown state.
        QCOMPARE(transport->bleStateText(), QStringLiteral("Initializing Bluetooth..."));
        central->setState(state);
        // Each setState yields exactly one report, and only poweredOn carries true.
        QCOMPARE(reports, (QList<std::pair<QString, bool>>{{text, poweredOn}}));
        QCOMPARE(transport->bleStateText(), text);
    }

    void scanNeedsBluetoothOn()
    {
        central->setState(KLBleCentral::State::poweredOff);
        transport->startBleScan();
        // The refusal is a single SYS line naming the current state text; neither side starts
        // scanning and no device list is emitted.
        QCOMPARE(log, (QList<LogLine>{{"SYS", "Bluetooth is not powered on (Bluetooth Powered Off)"}}));
        QVERIFY(!transport->isScanning());
        QVERIFY(!central->isScanning());
        QVERIFY(deviceLists.isEmpty());
    }

    void scanListsRankedDevices()
    {
        Peripheral a = hm10(QStringLiteral("OBDII"));
        a.rssi = -80;
        Peripheral b;
        b.name = QStringLiteral("Kitchen Speaker");
        b.rssi = -40;
        Peripheral c = vLinker();
        c.rssi = -60;
        Peripheral nameless;
        nameless.rssi = -30;

        transport->startBleScan();
        QVERIFY(transport->isScanning());
        QVERIFY(central->isScanning());
        QCOMPARE(log, (QList<LogLine>{{"SYS", "BLE scan started (targeting vLinker MC+ 18F0/FFF0/FFE0 & ELM327)"}}));
        // Starting a scan emits one empty device list before any advertisement.
        QCOMPARE(deviceLists, (QList<QList<KLDiscoveredDevice>>{{}}));

        const QUuid aId = central->addPeripheral(a);
        for (const QUuid &id : {aId, central->addPeripheral(b), central->addPeripheral(c), central->addPeripheral(nameless)})
            central->advertise(id);
        // Traced: one empty list at the start plus one list each for a, b and c makes four; the
        // peripheral with no name emits nothing.
        QCOMPARE(deviceLists.size(), 4); // the nameless report is not listed
        // vLinker (-60) and OBDII (-80) both match a hint and lead the speaker (-40), which
        // matches none; the first entry records which hint it matched.
        QCOMPARE(names(deviceLists.last()), (QStringList{"vLinker MC+", "OBDII", "Kitchen Speaker"}));
        QCOMPARE(deviceLists.last().first().matchedHint, QStringLiteral("vLinker 18F0"));

        // A later report of the same peripheral replaces its entry.
        central->peripheral(aId).rssi = -50;
        central->advertise(aId);
        // Raising OBDII to -50 puts it ahead of vLinker (-60); the list still holds three names,
        // so the entry was replaced, not added.
        QCOMPARE(names(deviceLists.last()), (QStringList{"OBDII", "vLinker MC+", "Kitchen Speaker"}));

        // A new scan starts from an empty list.
        transport->startBleScan();
        // Restarting clears the list, which is emitted as an empty one.
        QVERIFY(deviceLists.last().isEmpty());
    }

    // ---- connect -----------------------------------------------------------------------------

    void connectsTheChosenProfile_data()
    {
        QTest::addColumn<Peripheral>("peripheral");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("subscribed");
        QTest::addColumn<QByteArray>("configValue");

        // Columns: the connect result name as "device · profile", the name shown in the
        // "Connecting BLE ->" line, the subscribed characteristic's UUID text, and the value
        // written to enable it (0100 for notify, 0200 for indicate).
        QTest::newRow("vLinker") << vLinker() << "vLinker MC+ \u00B7 Vgate vLinker 18F0" << "vLinker MC+"
                                 << "2AF0" << QByteArray::fromHex("0100");
        QTest::newRow("HM-10") << hm10() << "OBDII \u00B7 HM-10 / Viecar FFE0" << "OBDII" << "FFE1"
                               << QByteArray::fromHex("0100");
        Peripheral indicating = hm10(QStringLiteral("Carista"));
        // No known profile claims service ABCD: 0001 can only indicate (0x20) and 0002 can write
        // (0x08), so the generic profile subscribes by indication with 0200.
        indicating.services = {{QBluetoothUuid(quint16(0xABCD)), {characteristic(0x0001, 0x20), characteristic(0x0002, 0x08)}}};
        QTest::newRow("generic, indicate only") << indicating << "Carista \u00B7 Generic BLE (ABCD)" << "Carista"
                                                << "0001" << QByteArray::fromHex("0200");
        Peripheral unnamed = hm10(QStringLiteral("OBDII"));
        // Only name is cleared and localName stays "OBDII", yet the result falls back to "BLE OBD
        // Adapter" and the log target to the id in upper case.
        unnamed.name.clear();
        unnamed.id = QUuid(QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}"));
        QTest::newRow("no peripheral name") << unnamed << "BLE OBD Adapter \u00B7 HM-10 / Viecar FFE0"
                                            << "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D" << "FFE1"
                                            << QByteArray::fromHex("0100");
    }
    void connectsTheChosenProfile()
    {
        QFETCH(Peripheral, peripheral);
        QFETCH(QString, result);
        QFETCH(QString, target);
        QFETCH(QString, subscribed);
        QFETCH(QByteArray, configValue);
        const QUuid id = seen(peripheral);
        // Restarting the scan clears the list, so the peripheral is advertised again to be listed
        // once more before connecting.
        transport->stopBleScan(); // a device seen before the stop stays connectable
        transport->startBleScan();
        central->advertise(id);
        log.clear();

        const KLConnectResult r = connectTo(id);
        QVERIFY2(r.ok(), why(r).constData());
        QCOMPARE(r.name, result);
        QCOMPARE(transport->transportKind(), KLTransportKind::ble);
        QVERIFY(transport->isConnected());
        // A successful connect leaves scanning stopped on both the transport and the central.
        QVERIFY(!transport->isScanning());
        QVERIFY(!central->isScanning());
        // Splits the expected result at " · " into the device name and the profile text used in
        // the "BLE GATT ready" line.
        const QString name = result.section(QStringLiteral(" \u00B7 "), 0, 0);
        const QString profile = result.section(QStringLiteral(" \u00B7 "), 1);
        QCOMPARE(transport->connectedDeviceName(), name);
        QCOMPARE(log, (QList<LogLine>{{"SYS", "Connecting BLE -> " + target},
                                      {"SYS", "BLE GATT ready: " + name + " [" + profile + "]"}}));
        // Exactly one characteristic is subscribed per connect.
        QCOMPARE(central->subscriptions().size(), 1);
        QCOMPARE(KLBleProfiles::uuidText(central->subscriptions().first().characteristic.uuid), subscribed);
        QCOMPARE(central->subscriptions().first().configValue, configValue);
        QVERIFY(disconnects.isEmpty());
    }

    void deviceNotInScanFailsAtOnce()
    {
        // With neither name the advertisement is never listed, so its id fails exactly like a
        // random one: code -1 at once, and no connect request reaches the central.
        Peripheral nameless = hm10();
        nameless.localName.clear();
        nameless.name.clear();
        const QUuid unlisted = seen(nameless);
        for (const QUuid &id : {unlisted, QUuid::createUuid()}) {
            const KLConnectResult r = connectTo(id);
            QCOMPARE(*r.error, (KLVciError{-1, QStringLiteral("Device no longer in scan list \u2014 tap Scan again")}));
        }
        QVERIFY(central->connectRequests().isEmpty());
        QCOMPARE(transport->transportKind(), KLTransportKind::none);
    }

    void silentPeripheralTimesOut_data()
    {
        QTest::addColumn<bool>("connects");
        QTest::newRow("never connects") << false;
        QTest::newRow("never lists its services") << true;
    }
    void silentPeripheralTimesOut()
    {
        QFETCH(bool, connects);
        Peripheral p = vLinker();
        // With never, the central never reports the connection; with succeed, it connects but
        // service discovery is never answered. Both must end in the same timeout.
        p.connect = connects ? KLFakeBleCentral::ConnectBehaviour::succeed : KLFakeBleCentral::ConnectBehaviour::never;
        p.answersServiceDiscovery = false;
        const QUuid id = seen(p);
        // Shortens the wait to 150 ms; the error text still reads "12s", as the next check shows.
        transport->setBleConnectWaitMs(150);
        const KLConnectResult r = connectTo(id);
        QCOMPARE(*r.error,
                 (KLVciError{-2, QStringLiteral("BLE connection timed out (12s) \u2014 verify adapter is powered")}));
        // The timed-out attempt is cancelled on the central exactly once.
        QCOMPARE(central->cancelled(), QList<QUuid>{id});
        QVERIFY(!transport->isConnected());
        // A link that never came up is not reported through disconnected.
        QVERIFY(disconnects.isEmpty());
    }

    void setupFailures_data()
    {
        QTest::addColumn<Peripheral>("peripheral");
        QTest::addColumn<QString>("dropError"); // null: no drop
        QTest::addColumn<QString>("text");

        Peripheral refused = vLinker();
        refused.connect = KLFakeBleCentral::ConnectBehaviour::fail;
        refused.connectError = QStringLiteral("Peer removed pairing information");
        // A failed connect passes the central's error text through unchanged; with no text, a
        // fixed message is used instead.
        QTest::newRow("connect fails") << refused << QString() << "Peer removed pairing information";
        refused.connectError.clear();
        QTest::newRow("connect fails, no error text") << refused << QString() << "Failed to connect BLE peripheral";

        Peripheral noServices = vLinker();
        noServices.services.clear();
        // An empty service list and a service-discovery error both end set-up; an error text, when
        // given, becomes the message.
        QTest::newRow("no services") << noServices << QString() << "No GATT services discovered";
        Peripheral servicesError = vLinker();
        servicesError.servicesError = QStringLiteral("Encryption is insufficient.");
        QTest::newRow("service discovery error") << servicesError << QString() << "Encryption is insufficient.";

        Peripheral noUart = vLinker();
        noUart.name = QStringLiteral("Thermo");
        noUart.services = {{QBluetoothUuid(quint16(0x180F)), {characteristic(0x2A19, 0x12)}}};
        // The message uses the peripheral's name; with only localName set it says "device"
        // instead.
        QTest::newRow("no UART pair") << noUart << QString() << "No OBD UART characteristics found on Thermo";
        noUart.name.clear();
        noUart.localName = QStringLiteral("Thermo");
        QTest::newRow("no UART pair, no peripheral name")
            << noUart << QString() << "No OBD UART characteristics found on device";

        Peripheral stalls = vLinker();
        stalls.answersServiceDiscovery = false;
        // Service discovery is never answered, so the drop arrives while set-up waits; an empty
        // drop error gives the fixed message, and a non-empty one is passed through.
        QTest::newRow("drop during set-up") << stalls << "" << "Peripheral disconnected during setup";
        QTest::newRow("drop during set-up, with error") << stalls << "The connection has timed out unexpectedly."
                                                        << "The connection has timed out unexpectedly.";
    }
    void setupFailures()
    {
        QFETCH(Peripheral, peripheral);
        QFETCH(QString, dropError);
        QFETCH(QString, text);
        const QUuid id = seen(peripheral);
        // Rows built with QString() are null and skip the drop; rows with "" are empty but not
        // null, so they still drop, with empty error text.
        if (!dropError.isNull())
            QTimer::singleShot(50, central, [this, id, dropError] { central->drop(id, dropError); });
        const KLConnectResult r = connectTo(id);
        // Every set-up failure in this table uses code -3.
        QCOMPARE(*r.error, (KLVciError{-3, text}));
        QCOMPARE(transport->transportKind(), KLTransportKind::none);
        QVERIFY(!transport->isConnected());
        QCOMPARE(central->cancelled(), QList<QUuid>{id}); // torn down silently
        QVERIFY(disconnects.isEmpty());
        // No failed set-up may log the ready line.
        QVERIFY(std::none_of(log.begin(), log.end(), [](const LogLine &l) { return l.text.startsWith("BLE GATT ready"); }));
        // With no link, a command returns an empty string rather than hanging.
        QCOMPARE(send(QStringLiteral("ATRV")), QString());
    }

    void userDisconnectCancelsAConnectInProgress()
    {
        Peripheral p = vLinker();
        p.connect = KLFakeBleCentral::ConnectBehaviour::never;
        const QUuid id = seen(p);
        // Disconnects 50 ms into a connect that never completes; the pending connect then ends
        // with -3 "Connection cancelled", the attempt is cancelled on the central, and no
        // disconnected report follows.
        QTimer::singleShot(50, transport.get(), [this] { transport->disconnect(); });
        const KLConnectResult r = connectTo(id);
        QCOMPARE(*r.error, (KLVciError{-3, QStringLiteral("Connection cancelled")}));
        QCOMPARE(central->cancelled(), QList<QUuid>{id});
        QVERIFY(disconnects.isEmpty());
    }

    // ---- established link --------------------------------------------------------------------

    void exchangeOverBle()
    {
        Peripheral p = vLinker();
        // Writes are capped at 20 bytes and each answer arrives in 7-byte notifications, so both
        // directions are split.
        p.maxWriteWithoutResponse = 20;
        p.notifyPieceSize = 7;
        p.responder = [](const QByteArray &line) -> QByteArray {
            if (line == "010C")
                return "41 0C 1A F8\r41 0C 1A F8\r\r>";
            if (line.startsWith("ECHO "))
                return line + "\r\r>";
            return {};
        };
        const QUuid id = seen(p);
        connectLink(id);
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(send(QStringLiteral("010C")), QStringLiteral("41 0C 1A F8\r41 0C 1A F8"));
        QCOMPARE(log, (QList<LogLine>{{"TX", "010C"}, {"RX", "41 0C 1A F8 | 41 0C 1A F8"}}));

        // A line longer than one write reaches the adapter whole and in order.
        const QString longCommand = QStringLiteral("ECHO ") + QString(39, QLatin1Char('X'));
        // "ECHO " plus 39 characters is 44 bytes before any terminator, more than two 20-byte
        // writes, so three writes go out and the echo proves their order.
        central->clearWrites();
        QCOMPARE(send(longCommand), longCommand);
        QCOMPARE(central->writes().size(), 3);

        // Reports with an error or without bytes carry nothing into the answer.
        auto pending = transport->sendCommand(QStringLiteral("ATRV"), 5.0, false);
        // The command is sent without waiting so that notifications can be injected by hand; the
        // spin lets its write go out first.
        kltest::spin(20);
        // The report carrying an error and the empty report are dropped, and only the third
        // completes the answer.
        central->notify(id, "BAD>", QStringLiteral("Reading is not permitted."));
        central->notify(id, QByteArray());
        central->notify(id, "12.6V\r\r>");
        QCOMPARE(kltest::run(std::move(pending)).value_or("<hung>"), QStringLiteral("12.6V"));
    }

    void dropIsReportedOnce_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no error") << "" << "BLE adapter disconnected";
        QTest::newRow("platform error") << "The specified device has disconnected from us."
                                        << "The specified device has disconnected from us.";
    }
    void dropIsReportedOnce()
    {
        QFETCH(QString, error);
        QFETCH(QString, reason);
        Peripheral p = vLinker();
        // The peripheral answers nothing, so the exchange can only end through the drop.
        p.responder = [](const QByteArray &) { return QByteArray(); }; // answers nothing
        const QUuid id = seen(p);
        connectLink(id);
        if (QTest::currentTestFailed())
            return;
        // This is the generation of the link about to be dropped, which the disconnected report
        // must name.
        const quint64 link = transport->linkGeneration();
        QTimer::singleShot(50, central, [this, id, error] { central->drop(id, error); });
        // A 60 s exchange that is not woken would outlast the 5 s run limit.
        QCOMPARE(kltest::run(transport->sendCommand(QStringLiteral("010C"), 60.0, false), 5000).value_or("<hung>"),
                 QString());
        // The drop is reported once, with the central's error text or, when that is empty, a fixed
        // reason, and the same text is logged as a SYS line.
        QCOMPARE(disconnects, QStringList{reason});
        QCOMPARE(endedLinks, QList<quint64>{link});
        QVERIFY(log.contains(LogLine{"SYS", reason}));
        QVERIFY(!transport->isConnected());
        QCOMPARE(transport->transportKind(), KLTransportKind::none);
        QCOMPARE(transport->connectedDeviceName(), QString());
        // A second platform report for the same peripheral after teardown produces no second
        // report.
        emit central->peripheralDisconnected(id, QString());
        kltest::spin(20);
        QCOMPARE(disconnects.size(), 1);
    }

    void userDisconnectCancelsThePeripheral()
    {
        const QUuid id = seen(vLinker());
        connectLink(id);
        if (QTest::currentTestFailed())
            return;
        transport->disconnect();
        // A user disconnect is reported at once, without the event loop running, and cancels the
        // peripheral on the central.
        QCOMPARE(disconnects, QStringList{QStringLiteral("Disconnected by user")});
        QCOMPARE(central->cancelled(), QList<QUuid>{id});
        QVERIFY(!transport->isConnected());
        // A platform report that still comes in afterwards concerns no one.
        emit central->peripheralDisconnected(id, QString());
        kltest::spin(20);
        QCOMPARE(disconnects.size(), 1);
    }

    void replacedPeripheralIsIgnored()
    {
        const Peripheral oldAdapter = vLinker();
        const QUuid oldId = seen(oldAdapter);
        connectLink(oldId);
        if (QTest::currentTestFailed())
            return;

        Peripheral p = hm10(QStringLiteral("OBDII"));
        p.answersServiceDiscovery = false; // the test lets its services in
        p.responder = [](const QByteArray &line) -> QByteArray { return line == "ATRV" ? "12.4V\r\r>" : ""; };
        const QUuid newId = seen(p);
        auto connecting = transport->connectBle(newId);
        // Waits until the new peripheral is connected in the fake while its service discovery
        // stays held.
        QTRY_VERIFY(central->isConnected(newId));

        // The old adapter's callbacks, still on their way, arrive while the new one sets up.
        const QBluetoothUuid vLinkerService(quint16(0x18F0));
        // services[1] is vLinker's 18F0 service, whose first characteristic is the notify one.
        const QList<KLBleCharacteristic> oldCharacteristics = oldAdapter.services[1].characteristics;
        // Replays a whole lifecycle of the old peripheral, including a value and a disconnect,
        // while the new one is in set-up; none of it may change the new connect.
        emit central->peripheralConnected(oldId);
        emit central->servicesDiscovered(oldId, {vLinkerService}, QString());
        emit central->characteristicsDiscovered(oldId, vLinkerService, oldCharacteristics, QString());
        emit central->valueUpdated(oldId, oldCharacteristics[0], "STOPPED\r>", QString());
        emit central->peripheralDisconnected(oldId, QString());
        kltest::spin(20);

        // Releases the new peripheral's services so its set-up can finish.
        central->reportServices(newId);
        const auto result = kltest::run(std::move(connecting));
        QVERIFY(result.has_value());
        QVERIFY2(result->ok(), why(*result).constData());
        QCOMPARE(result->name, QStringLiteral("OBDII \u00B7 HM-10 / Viecar FFE0"));
        // The last subscription must belong to the new peripheral, not the old one.
        QCOMPARE(central->subscriptions().last().peripheral, newId);

        // And once it is linked.
        emit central->valueUpdated(oldId, oldCharacteristics[0], "STOPPED\r>", QString());
        emit central->peripheralDisconnected(oldId, QStringLiteral("gone"));
        kltest::spin(20);
        QVERIFY(disconnects.isEmpty());
        QVERIFY(transport->isConnected());
        // The stray value from the old peripheral left nothing in the receive buffer.
        QCOMPARE(transport->pendingReceiveBytes(), 0);
        central->clearWrites();
        QCOMPARE(send(QStringLiteral("ATRV")), QStringLiteral("12.4V"));
        // The command goes out as a single write, to the new peripheral only.
        QCOMPARE(central->writes().size(), 1);
        QCOMPARE(central->writes().first().peripheral, newId);
    }

    // ---- chunked writes ----------------------------------------------------------------------

    void writesInChunks_data()
    {
        QTest::addColumn<int>("maxWithoutResponse");
        QTest::addColumn<int>("maxWithResponse");
        QTest::addColumn<int>("properties");
        QTest::addColumn<QList<int>>("chunks");
        QTest::addColumn<bool>("withoutResponse");
        // Each row splits a 45-byte line with the maximum for the write type in use, never below
        // 20. Traced: 20 gives 20+20+5, 182 gives one 45, and 8 is raised to 20. The property
        // values 0x14 and 0x18 differ in their GATT write bit, which selects writes without or
        // with response.
        QTest::newRow("20 bytes") << 20 << 182 << 0x14 << QList<int>{20, 20, 5} << true;
        QTest::newRow("182 bytes") << 182 << 182 << 0x14 << QList<int>{45} << true;
        QTest::newRow("never below 20") << 8 << 8 << 0x14 << QList<int>{20, 20, 5} << true;
        QTest::newRow("with response, its own length") << 20 << 182 << 0x18 << QList<int>{45} << false;
        QTest::newRow("with response, 20 bytes") << 182 << 20 << 0x18 << QList<int>{20, 20, 5} << false;
    }
    void writesInChunks()
    {
        QFETCH(int, maxWithoutResponse);
        QFETCH(int, maxWithResponse);
        QFETCH(int, properties);
        QFETCH(QList<int>, chunks);
        QFETCH(bool, withoutResponse);
        Peripheral p = hm10();
        // Adds the notify bit to every row so the characteristic can also be subscribed.
        p.services = {{QBluetoothUuid(quint16(0xFFE0)), {characteristic(0xFFE1, quint8(properties | 0x10))}}};
        p.maxWriteWithoutResponse = maxWithoutResponse;
        p.maxWriteWithResponse = maxWithResponse;
        const QUuid id = central->addPeripheral(p);
        // Drives KLBleLink directly on the fake, without the transport; open must emit ready once
        // before any write.
        KLBleLink link(central, id, p.name);
        QSignalSpy ready(&link, &KLBleLink::ready);
        link.open();
        QTRY_COMPARE(ready.count(), 1);

        int writesWhenSettled = -1;
        connect(&link, &KLLink::writeSettled, this, [&] { writesWhenSettled = int(central->writes().size()); });
        const QByteArray line = QByteArray("ATSH") + QByteArray(40, '7') + '\r';
        QCOMPARE(line.size(), 45);
        // write returns true only when the whole line left in one write; for a chunked line,
        // writeSettled comes later, once the queue is done.
        const bool leftAtOnce = link.write(line);
        QCOMPARE(leftAtOnce, chunks.size() == 1);
        // For chunked lines, writeSettled finds every chunk already recorded; after a single write
        // it has not fired by the time of this check.
        if (!leftAtOnce)
            QTRY_VERIFY(writesWhenSettled >= 0);
        // Settled right after the last chunk, not before.
        QCOMPARE(writesWhenSettled, leftAtOnce ? -1 : int(chunks.size()));

        const auto writes = central->writes();
        QList<int> sizes;
        QByteArray joined;
        for (const auto &w : writes) {
            sizes.append(int(w.bytes.size()));
            joined += w.bytes;
            // Every chunk uses the same write type, chosen from the characteristic's properties.
            QCOMPARE(w.type, withoutResponse ? KLBleCentral::WriteType::withoutResponse
                                             : KLBleCentral::WriteType::withResponse);
        }
        QCOMPARE(sizes, chunks);
        // The joined chunks must equal the line, so no chunk is lost, repeated or reordered.
        QCOMPARE(joined, line);
        // The pause between two chunks is a timer of 4 ms: never shorter.
        for (qsizetype i = 1; i < writes.size(); ++i)
            QVERIFY2(writes[i].atNs - writes[i - 1].atNs >= KLBleLink::chunkPauseMs * 1000000LL,
                     qPrintable(QString::number(writes[i].atNs - writes[i - 1].atNs)));
    }
};

QTEST_GUILESS_MAIN(TestBleTransport)
#include "tst_bletransport.moc"
