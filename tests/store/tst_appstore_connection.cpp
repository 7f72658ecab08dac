// Connecting the store to the simulated adapter the way a user does, and the set-up that follows.
#include "StoreFixture.h"
#include "link/VciTransport.h"
#include "store/TextLimits.h"

#include <QSignalSpy>
#include <QTest>

using Tone = KLToastMessage::Tone;

// Each test gets a freshly started fixture from init(): a store linked to a simulated adapter on a
// local port, a fake BLE central and a haptics recorder. cleanup() stops it, so no link, scripted
// reply or command log carries over from one test to the next.
class TestAppStoreConnection : public QObject
{
    Q_OBJECT

    KLStoreFixture f;
    // These three point into objects the fixture owns; they are set in init() and are valid only
    // until cleanup() stops the fixture.
    KLAppStore *store = nullptr;
    KLSimAdapter *sim = nullptr;
    KLRecordingHaptics *haptics = nullptr;

    QString toastTitle() const { return f.toastTitle(); }

    // Connects over Wi-Fi with the address as typed in init() and waits for the set-up's result toast.
    void connectAndSetUp()
    {
        // connectWifi() only starts the connect: isConnecting must already be true when it
        // returns, while the result comes later through the event loop.
        store->connectWifi();
        QVERIFY(store->connection()->isConnecting());
        // Either title ends the wait. With an ECU answering, the set-up ends in "ECU Online"; with
        // none on the bus it ends in "Adapter Linked" (see plainElmWithoutCan), so one helper
        // serves both cases.
        QTRY_VERIFY_WITH_TIMEOUT(toastTitle().startsWith(QStringLiteral("ECU Online")) ||
                                     toastTitle().startsWith(QStringLiteral("Adapter Linked")),
                                 kltest::setUpTimeoutMs);
    }
    // Commands the set-up sent between the bus check and the map read.
    QStringList setupQueries() const
    {
        // indexOf finds the first occurrence, so on a log holding two set-ups this reads the first
        // one.
        const QStringList all = sim->commands();
        const qsizetype from = all.indexOf(QStringLiteral("0100")) + 1;
        // The slice starts just after 0100 and stops before 22FD01, so neither command is
        // included. For example, the log ATRV, 0100, 0133, 0163, 22F187, 22F189, 22F190, 22FD01
        // gives 0133, 0163, 22F187, 22F189, 22F190.
        return all.mid(from, all.indexOf(QStringLiteral("22FD01")) - from);
    }

private slots:
    void init()
    {
        QVERIFY(f.start());
        store = f.store.get();
        sim = f.sim.get();
        haptics = f.haptics.get();
        // The host and port are typed with blanks and a newline, so every connect in these tests
        // also checks that the store trims what the user typed before using it.
        store->connection()->setWifiHost(QStringLiteral(" 127.0.0.1\n"));
        // The port comes from the simulator, so the typed text always names the port the simulator
        // is listening on.
        store->connection()->setWifiPort(QStringLiteral(" %1 ").arg(sim->port()));
    }
    void cleanup() { f.stop(); }

    void wifiSetUpAgainstAPatchedEcu()
    {
        // This is the whole success path: the toast, the haptics, the link state, the identity
        // read, the engine constants and the exact command order.
        connectAndSetUp();
        const QString name = QStringLiteral("Wi-Fi 127.0.0.1:%1").arg(sim->port());
        // The title carries the header pair set by ATSH7E0 and ATCRA7E8 in the initialisation
        // below.
        QCOMPARE(toastTitle(), QStringLiteral("ECU Online · 0x7E0/0x7E8"));
        QCOMPARE(store->activeToast()->detail(), QStringLiteral("ELM327 v1.5 · 12.6V"));
        QCOMPARE(store->activeToast()->tone(), Tone::ok);
        // The detent comes from the tap and the success from the end of the set-up; no other
        // haptic fires in between.
        QCOMPARE(haptics->fired, (QList<KLHapticKind>{KLHapticKind::detent, KLHapticKind::success}));

        QVERIFY(store->connection()->isConnected());
        QVERIFY(!store->connection()->isConnecting());
        QCOMPARE(store->connection()->connectedKind(), KLTransportKind::wifi);
        QCOMPARE(store->connection()->connectedName(), name);
        QCOMPARE(store->connection()->adapterBanner(), QStringLiteral("ELM327 v1.5"));
        QCOMPARE(store->connection()->stnFirmware(), QStringLiteral("STN2120 v5.6.19"));
        // The volts come from the ATRV answer, and the toast detail above shows them after the
        // banner.
        QCOMPARE(store->live()->batteryVolts(), 12.6);
        QVERIFY(store->connection()->canBusVerified());
        // 0133 was answered with 100, which lies inside the accepted range, so it is taken as the
        // barometric pressure and hasPid33Baro is set.
        QCOMPARE(store->live()->baroKpa(), 100.0);
        QVERIFY(store->live()->hasPid33Baro());
        QCOMPARE(store->live()->refTorqueNm(), 450.0);
        QCOMPARE(store->connection()->ecuPartNumber(), QStringLiteral("03L906018JL"));
        QCOMPARE(store->connection()->ecuSwVersion(), QStringLiteral("9971"));
        QCOMPARE(store->connection()->vehicleVin(), QStringLiteral("WVWZZZ1KZ8W000001")); // a three-frame answer
        QCOMPARE(store->connection()->wifiHost(), QStringLiteral(" 127.0.0.1\n")); // the typed text stays

        const QStringList init{"ATZ", "STI", "ATE0", "ATL0", "ATS0", "ATH1", "ATCAF1", "ATAL",
                               "ATST32", "ATSP6", "ATSH7E0", "ATCRA7E8", "STFAC", "ATRV", "0100"};
        // Only the prefix is compared, so the commands the set-up sends after 0100 do not matter
        // here.
        QCOMPARE(sim->commands().mid(0, init.size()), init);
        // No 010B appears because the barometric reading was accepted; pressureTorqueAndVinRules
        // covers the cases where 010B is asked.
        QCOMPARE(setupQueries(), (QStringList{"0133", "0163", "22F187", "22F189", "22F190"}));

        // The initialisation is in the console, the set-up queries are not.
        QStringList console;
        // Each entry becomes "direction text". An RX entry's text holds the answer's lines joined
        // by " | ", which is why the ATZ echo and a blank line come before the banner.
        for (const auto &e : store->connection()->consoleLog())
            console << e.direction + QLatin1Char(' ') + e.text;
        QVERIFY(console.contains(QStringLiteral("TX ATZ")));
        QVERIFY(console.contains(QStringLiteral("RX ATZ |  | ELM327 v1.5"))); // echo still on
        QVERIFY(console.contains(QStringLiteral("RX STI | STN2120 v5.6.19")));
        QVERIFY(console.contains(QStringLiteral("TX ATRV")));
        QVERIFY(!console.contains(QStringLiteral("TX 0133")));
        QVERIFY(!console.contains(QStringLiteral("TX 22F190")));
    }

    // Each row sets what the simulated ECU answers, then gives the values the store must end with
    // and the exact set-up queries between 0100 and 22FD01.
    void pressureTorqueAndVinRules_data()
    {
        QTest::addColumn<int>("baro");      // -1: the ECU stays silent
        QTest::addColumn<int>("map");
        QTest::addColumn<int>("refTorque");
        QTest::addColumn<bool>("vinDid");
        QTest::addColumn<double>("expectBaro");
        QTest::addColumn<double>("expectMap");
        QTest::addColumn<double>("expectTorque");
        QTest::addColumn<QStringList>("queries");
        const QStringList ids{"22F187", "22F189", "22F190"};
        // 101 lies inside 60..110, so it is taken as both baro and the final MAP value; 010B is
        // never asked and the ECU's MAP of 90 is ignored.
        QTest::newRow("baro 101 skips 010B") << 101 << 90 << 450 << true << 101.0 << 101.3 << 450.0
                                             << QStringList{"0133", "0163"} + ids;
        // 50 lies outside 60..110, so 010B is asked; its 98 is taken as the MAP and also becomes
        // the barometric value.
        QTest::newRow("baro 50 falls back, MAP 98 taken") << 50 << 98 << 450 << true << 98.0 << 98.0 << 450.0
                                                          << QStringList{"0133", "010B", "0163"} + ids;
        // 0133 is silent and 120 from 010B is refused, so both values stay at 101.3.
        QTest::newRow("no baro, MAP 120 refused") << -1 << 120 << 450 << true << 101.3 << 101.3 << 450.0
                                                  << QStringList{"0133", "010B", "0163"} + ids;
        // A reference torque of 100 is refused and the value stays 450.0, while 101 in the next
        // row is taken: the accepted values start above 100.
        QTest::newRow("reference torque 100 refused") << 100 << 90 << 100 << true << 100.0 << 101.3 << 450.0
                                                      << QStringList{"0133", "0163"} + ids;
        QTest::newRow("reference torque 101 taken") << 100 << 90 << 101 << true << 100.0 << 101.3 << 101.0
                                                    << QStringList{"0133", "0163"} + ids;
        // When the ECU does not answer the VIN read by 22F190, the set-up asks 0902 as well, and
        // the VIN still comes out the same.
        QTest::newRow("VIN by mode 09") << 100 << 90 << 450 << false << 100.0 << 101.3 << 450.0
                                        << QStringList{"0133", "0163"} + ids + QStringList{"0902"};
    }
    void pressureTorqueAndVinRules()
    {
        QFETCH(int, baro);
        QFETCH(int, map);
        QFETCH(int, refTorque);
        QFETCH(bool, vinDid);
        QFETCH(double, expectBaro);
        QFETCH(double, expectMap);
        QFETCH(double, expectTorque);
        QFETCH(QStringList, queries);
        KLSimEngineEcu &ecu = sim->engine();
        // A negative baro row makes 0133 go unanswered rather than answer with a number.
        if (baro < 0)
            ecu.setResponse(QByteArray::fromHex("0133"), std::nullopt);
        // qMax keeps the engine's field from going negative; in the silent row nothing reads it
        // anyway.
        ecu.baroKpa = qMax(baro, 0);
        ecu.mapKpa = map;
        ecu.referenceTorqueNm = refTorque;
        ecu.answersVinDid = vinDid;

        connectAndSetUp();
        QCOMPARE(setupQueries(), queries);
        QCOMPARE(store->live()->baroKpa(), expectBaro);
        QCOMPARE(store->live()->mapKpa(), expectMap);
        // The flag follows the accepted range, so it is true for the rows with 100 and 101 and
        // false for 50 and for the silent ECU.
        QCOMPARE(store->live()->hasPid33Baro(), baro >= 60 && baro <= 110);
        QCOMPARE(store->live()->refTorqueNm(), expectTorque);
        // Every row expects the same VIN, so both routes (22F190 and 0902) must yield it.
        QCOMPARE(store->connection()->vehicleVin(), QStringLiteral("WVWZZZ1KZ8W000001"));
    }

    // The identity shows what this link read: a field the ECU does not answer shows "—", also when
    // an earlier link (another car) had read it; the engine constants keep their values.
    void identityOfTheCurrentLink_data()
    {
        QTest::addColumn<QStringList>("unanswered"); // requests the second car answers with NO DATA
        QTest::addColumn<bool>("plainElm");          // the second adapter is no STN
        QTest::addColumn<QString>("stn");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("software");
        QTest::addColumn<QString>("vin");
        const QString vin = QStringLiteral("WVWZZZ1KZ8W000001");
        QTest::newRow("all answered") << QStringList{} << false << "STN2120 v5.6.19" << "03L906018JL" << "9971" << vin;
        QTest::newRow("no part number") << QStringList{"22F187"} << false << "STN2120 v5.6.19" << "—" << "9971" << vin;
        QTest::newRow("no software version") << QStringList{"22F189"} << false << "STN2120 v5.6.19" << "03L906018JL"
                                             << "—" << vin;
        QTest::newRow("no VIN by either request") << QStringList{"22F190", "0902"} << false << "STN2120 v5.6.19"
                                                  << "03L906018JL" << "9971" << "—";
        QTest::newRow("a plain ELM327 and an ECU that tells nothing")
            << QStringList{"22F187", "22F189", "22F190", "0902"} << true << "Standard ELM327" << "—" << "—" << "—";
    }
    void identityOfTheCurrentLink()
    {
        QFETCH(QStringList, unanswered);
        QFETCH(bool, plainElm);
        QFETCH(QString, stn);
        QFETCH(QString, part);
        QFETCH(QString, software);
        QFETCH(QString, vin);
        KLConnectionFeature &c = *store->connection();
        // Before any link, every identity field shows "—".
        for (const QString &field : {c.adapterBanner(), c.stnFirmware(), c.ecuPartNumber(), c.ecuSwVersion(), c.vehicleVin()})
            QCOMPARE(field, QStringLiteral("—")); // nothing read yet
        connectAndSetUp();
        QCOMPARE(c.ecuPartNumber(), QStringLiteral("03L906018JL"));
        // The first link reads the whole identity. Ending it keeps those values on screen, so the
        // second link has old values that it must replace.
        store->disconnectAdapter();
        QTRY_COMPARE(toastTitle(), QStringLiteral("Adapter Disconnected"));
        QCOMPARE(c.ecuPartNumber(), QStringLiteral("03L906018JL")); // what the last link read stays meanwhile

        // The second "car" is the same simulator with some requests now unanswered; the engine
        // constants such as the 450 Nm reference torque stay the same.
        for (const QString &request : unanswered)
            sim->engine().setResponse(QByteArray::fromHex(request.toLatin1()), std::nullopt);
        if (plainElm)
            sim->stnIdentity.clear();
        QStringList partNumbers;
        // Each change of the part number is recorded from here on. The context object is c, so the
        // connection is removed together with the feature.
        connect(&c, &KLConnectionFeature::ecuPartNumberChanged, &c, [&] { partNumbers << c.ecuPartNumber(); });
        connectAndSetUp();
        QCOMPARE(c.adapterBanner(), QStringLiteral("ELM327 v1.5"));
        QCOMPARE(c.stnFirmware(), stn);
        QCOMPARE(c.ecuPartNumber(), part);
        QCOMPARE(c.ecuSwVersion(), software);
        QCOMPARE(c.vehicleVin(), vin);
        // value(0) gives an empty string when no change was emitted, so this fails unless the new
        // link first reset the field to "—", even in the row where the same part number comes
        // back.
        QCOMPARE(partNumbers.value(0), QStringLiteral("—")); // from the new link on, before its own answer
        QCOMPARE(store->live()->refTorqueNm(), 450.0);
    }

    void plainElmWithoutCan()
    {
        sim->stnIdentity.clear();
        // A "?" from ATRV leaves no voltage reading, which the toast detail below shows as 0.0V.
        sim->batteryVoltage = QStringLiteral("?");
        // No ECU on the bus: nothing the set-up asks is answered.
        for (const char *cmd : {"0100", "0133", "010B", "0163", "22F187", "22F189", "22F190", "0902", "22FD01",
                                "3101FD0200", "010C", "010D"})
            sim->script(QString::fromLatin1(cmd), KLSimReply::fixed(QStringLiteral("NO DATA")));
        connectAndSetUp();
        QCOMPARE(toastTitle(), QStringLiteral("Adapter Linked · Check Ignition"));
        // Linking to an adapter with no ECU still counts as a link: the toast only warns, and the
        // last haptic is success.
        QCOMPARE(store->activeToast()->tone(), Tone::warn);
        QCOMPARE(store->activeToast()->detail(), QStringLiteral("ELM327 v1.5 · 0.0V")); // no reading yet
        QCOMPARE(store->connection()->stnFirmware(), QStringLiteral("Standard ELM327"));
        QVERIFY(!store->connection()->canBusVerified());
        QVERIFY(store->connection()->isConnected());
        QCOMPARE(haptics->fired.last(), KLHapticKind::success);
    }

    // The 0100 check goes unanswered but the ECU answers the map read and the rpm probe: the link
    // status follows that evidence.
    void canBusVerifiedByLaterAnswers()
    {
        // Only the 0100 check goes silent; the ECU keeps answering everything else.
        sim->engine().setResponse(QByteArray::fromHex("0100"), std::nullopt);
        connectAndSetUp();
        QVERIFY(store->connection()->canBusVerified());
        QCOMPARE(toastTitle(), QStringLiteral("ECU Online · 0x7E0/0x7E8"));
    }

    // Per the rows, a port is taken only when the trimmed text, with an optional leading plus, is
    // an integer from 0 to 65535; anything else, including a blank inside the number, gives 35000.
    void portText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port");
        QTest::newRow("blanks around") << " 35001 " << 35001;
        QTest::newRow("plus sign") << "+8080" << 8080;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("letters") << "abc" << 35000;
        QTest::newRow("too large") << "70000" << 35000;
        QTest::newRow("negative") << "-5" << 35000;
        QTest::newRow("empty") << "" << 35000;
        QTest::newRow("inner blank") << "35 001" << 35000;
    }
    void portText()
    {
        QFETCH(QString, text);
        QFETCH(int, port);
        // wifiPortFromText is called on the class, with no store. The result is cast so that it
        // compares against the int column.
        QCOMPARE(int(KLAppStore::wifiPortFromText(text)), port);
    }

    // Refused before anything changes: the live link stays.
    void blankHostIsRefused()
    {
        // A live link comes first, so the test can show that refusing the new host leaves that
        // link untouched.
        connectAndSetUp();
        haptics->fired.clear();
        // Tabs and spaces count as blank, so this host is refused just as an empty one would be.
        store->connection()->setWifiHost(QStringLiteral("  \t "));
        store->connectWifi();
        // The refusal happens inside the call: the toast is already there with no waiting, no
        // connect starts and no haptic fires.
        QCOMPARE(toastTitle(), QStringLiteral("Invalid IP"));
        QCOMPARE(store->activeToast()->detail(), QStringLiteral("Enter Wi-Fi adapter IP (default %1)").arg(KLConnectionFeature::defaultWifiHost));
        QVERIFY(!store->connection()->isConnecting());
        QVERIFY(haptics->fired.isEmpty());
        // A disconnect report would arrive through the event loop; spinning gives it time, so the
        // toast and link state checked after it prove that none came.
        kltest::spin(50); // a disconnect report would have come by now
        QCOMPARE(toastTitle(), QStringLiteral("Invalid IP"));
        QVERIFY(store->connection()->isConnected());
        QVERIFY(store->transport().isConnected());
    }

    void refusedConnectShowsTheError()
    {
        // The simulator refuses the socket, so the connect fails before any command is sent.
        sim->acceptConnections(false);
        store->connectWifi();
        QTRY_COMPARE_WITH_TIMEOUT(toastTitle(), QStringLiteral("Wi-Fi Connect Failed"), kltest::operationTimeoutMs);
        // Only non-empty is checked, because the detail carries the socket's error text.
        QVERIFY(!store->activeToast()->detail().isEmpty());
        QVERIFY(!store->connection()->isConnecting());
        QVERIFY(!store->connection()->isConnected());
        QCOMPARE(haptics->fired, (QList<KLHapticKind>{KLHapticKind::detent, KLHapticKind::error}));
    }

    void secondConnectWhileConnectingDoesNothing()
    {
        store->connectWifi();
        // The second call comes while the first is still connecting, so it is ignored: no second
        // detent, and the set-up's ATZ is sent once.
        store->connectWifi();
        QCOMPARE(haptics->fired, QList<KLHapticKind>{KLHapticKind::detent});
        QTRY_VERIFY_WITH_TIMEOUT(toastTitle().startsWith(QStringLiteral("ECU Online")), kltest::setUpTimeoutMs);
        QCOMPARE(sim->commands().count(QStringLiteral("ATZ")), 1);
    }

    void dropDuringSetUpStopsIt()
    {
        // The signal fires when the simulator receives 0163, so the link drops before that answer
        // and before any of the identity reads that follow it.
        connect(sim, &KLSimAdapter::commandReceived, this, [this](const QString &cmd) {
            if (cmd == QLatin1String("0163"))
                sim->dropClients();
        });
        store->connectWifi();
        QTRY_COMPARE_WITH_TIMEOUT(toastTitle(), QStringLiteral("Adapter Disconnected"), kltest::setUpTimeoutMs);
        // Spinning past the time a full set-up takes shows that the set-up did not go on after the
        // drop and later replace the disconnect toast.
        kltest::spin(300); // the set-up would have finished by now
        QCOMPARE(toastTitle(), QStringLiteral("Adapter Disconnected"));
        QCOMPARE(store->activeToast()->detail(), QStringLiteral("Wi-Fi adapter disconnected"));
        QVERIFY(!store->connection()->isConnected());
        QCOMPARE(store->connection()->ecuPartNumber(), QStringLiteral("—")); // never read
        // No identity read was sent and no success haptic fired, so the set-up stopped at the
        // drop.
        QVERIFY(!sim->commands().contains(QStringLiteral("22F187")));
        QVERIFY(!haptics->fired.contains(KLHapticKind::success));
    }

    void bleScanAndSetUp()
    {
        // The fake central has to report ready before a scan can start.
        QTRY_COMPARE(store->connection()->bluetoothStatus(), QStringLiteral("Bluetooth Ready"));
        QVERIFY(store->connection()->bluetoothReady());

        KLFakeBleCentral::Peripheral vlinker;
        vlinker.localName = QStringLiteral("vLinker MC+");
        vlinker.name = vlinker.localName;
        // The advertised service and the two characteristics, one that notifies and one written
        // without response, are what the store needs to match this device to the "vLinker 18F0"
        // hint below.
        vlinker.advertisedServices = {QBluetoothUuid(quint16(0x18F0))};
        vlinker.services = {{QBluetoothUuid(quint16(0x18F0)),
                             {{{}, QBluetoothUuid(quint16(0x2AF0)), KLBleCharacteristic::notify},
                              {{}, QBluetoothUuid(quint16(0x2AF1)), KLBleCharacteristic::writeWithoutResponse}}}};
        // The simulated adapter answers over the GATT link.
        vlinker.responder = [this](const QByteArray &line) { return sim->respond(QString::fromLatin1(line)); };
        const QUuid id = f.central->addPeripheral(vlinker);

        // Toggling the scan gives a tap haptic; a device only appears in the list once the central
        // advertises it.
        store->toggleBleScan();
        QVERIFY(store->connection()->isScanningBle());
        QCOMPARE(haptics->fired, QList<KLHapticKind>{KLHapticKind::tap});
        f.central->advertise(id);
        QTRY_COMPARE(store->connection()->discoveredDevices().size(), 1);
        const KLDiscoveredDevice device = store->connection()->discoveredDevices().first();
        QCOMPARE(device.matchedHint, QStringLiteral("vLinker 18F0"));

        store->connectBle(device);
        // connectBle stops the scan as soon as it is called.
        QVERIFY(!store->connection()->isScanningBle());
        store->connectBle(device); // a second tap while connecting does nothing
        QTRY_VERIFY_WITH_TIMEOUT(toastTitle().startsWith(QStringLiteral("ECU Online")), kltest::setUpTimeoutMs);
        QCOMPARE(store->connection()->connectedKind(), KLTransportKind::ble);
        // The connected name joins the device's local name and the label of the matched hint.
        QCOMPARE(store->connection()->connectedName(), QStringLiteral("vLinker MC+ · Vgate vLinker 18F0"));
        QCOMPARE(store->connection()->stnFirmware(), QStringLiteral("STN2120 v5.6.19"));
        QCOMPARE(store->connection()->vehicleVin(), QStringLiteral("WVWZZZ1KZ8W000001"));
        QCOMPARE(haptics->fired, (QList<KLHapticKind>{KLHapticKind::tap, KLHapticKind::detent, KLHapticKind::success}));
        // A single request to the central proves that the second tap started no second connect.
        QCOMPARE(f.central->connectRequests().size(), 1);

        f.central->drop(id);
        QTRY_COMPARE(toastTitle(), QStringLiteral("Adapter Disconnected"));
        QCOMPARE(store->activeToast()->detail(), QStringLiteral("BLE adapter disconnected"));
    }

    void bleConnectOfAGoneDevice()
    {
        KLDiscoveredDevice ghost;
        // A fresh random id is never in the fake central's list, so connectBle finds no device to
        // connect to.
        ghost.id = QUuid::createUuid();
        ghost.name = QStringLiteral("OBDII");
        store->connectBle(ghost);
        QTRY_COMPARE(toastTitle(), QStringLiteral("BLE Connect Failed"));
        QCOMPARE(store->activeToast()->detail(), QStringLiteral("Device no longer in scan list — tap Scan again"));
        QVERIFY(!store->connection()->isConnecting());
        QCOMPARE(haptics->fired, (QList<KLHapticKind>{KLHapticKind::detent, KLHapticKind::error}));
    }

    void scanToggleWithBluetoothOff()
    {
        f.central->setState(KLBleCentral::State::poweredOff);
        // The status text follows the central's power state through the event loop, hence the
        // wait.
        QTRY_COMPARE(store->connection()->bluetoothStatus(), QStringLiteral("Bluetooth Powered Off"));
        store->toggleBleScan();
        // The store keeps the user's choice to scan while the central is off, but no real scan
        // starts; the second toggle clears the choice.
        QVERIFY(store->connection()->isScanningBle());
        QVERIFY(!f.central->isScanning());
        store->toggleBleScan();
        QVERIFY(!store->connection()->isScanningBle());
    }

    void userDisconnect()
    {
        connectAndSetUp();
        haptics->fired.clear();
        store->disconnectAdapter();
        // The link state is cleared inside the call, while the toast only comes through the event
        // loop.
        QVERIFY(!store->connection()->isConnected());
        QCOMPARE(store->connection()->connectedKind(), KLTransportKind::none);
        QCOMPARE(store->connection()->connectedName(), QString());
        QVERIFY(!store->connection()->canBusVerified());
        QTRY_COMPARE(toastTitle(), QStringLiteral("Adapter Disconnected"));
        QCOMPARE(store->activeToast()->detail(), QStringLiteral("Disconnected by user"));
        // A user disconnect gives a tap, not an error.
        QCOMPARE(haptics->fired, QList<KLHapticKind>{KLHapticKind::tap});
        QCOMPARE(store->connection()->adapterBanner(), QStringLiteral("ELM327 v1.5")); // identity stays on screen
    }

    // Link on a live link ends it as Disconnect does, then connects: a connect that fails leaves
    // nothing shown as linked or verified, so no later operation trusts the ended link.
    void linkOnALiveLinkEndsItFirst_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("failure"); // the connect's toast, from its start
        QTest::newRow("Wi-Fi, refused") << "Wi-Fi" << "Wi-Fi Connect Failed | ";
        // Fails at once, inside the tap.
        QTest::newRow("BLE, gone from the scan") << "BLE" << "BLE Connect Failed | Device no longer in scan list — tap Scan again";
    }
    void linkOnALiveLinkEndsItFirst()
    {
        QFETCH(QString, link);
        QFETCH(QString, failure);
        // With the engine at 0 rpm, the map feature can confirm zero rpm during the set-up, giving
        // state that ending the link must clear.
        sim->engine().rpm = 0;
        connectAndSetUp();
        QVERIFY(store->map()->isRpmConfirmedZero());
        f.toasts.clear();
        haptics->fired.clear();
        // From here on the simulator refuses new sockets, so the Wi-Fi row's connect fails.
        sim->acceptConnections(false);

        if (link == QLatin1String("BLE")) {
            KLDiscoveredDevice ghost;
            ghost.id = QUuid::createUuid();
            store->connectBle(ghost);
        } else {
            store->connectWifi();
        }
        // The live link is ended inside the tap, before the new connect has any result.
        QVERIFY(!store->connection()->isConnected()); // at the tap
        QTRY_VERIFY_WITH_TIMEOUT(!store->connection()->isConnecting(), kltest::operationTimeoutMs);
        // Exactly two toasts appear: the ended link's, as if Disconnect had been pressed, then the
        // connect's failure.
        QCOMPARE(f.toasts.size(), 2);
        QCOMPARE(f.toasts.first(), QStringLiteral("Adapter Disconnected | Disconnected by user"));
        QVERIFY2(f.toasts.last().startsWith(failure), qPrintable(f.toasts.last()));
        QVERIFY(!store->connection()->isConnected());
        QCOMPARE(store->connection()->connectedKind(), KLTransportKind::none);
        QVERIFY(!store->connection()->canBusVerified());
        // The zero-rpm confirmation, the rpm value and its timestamp are all reset, so nothing
        // read over the ended link remains usable.
        QVERIFY(!store->map()->isRpmConfirmedZero());
        QCOMPARE(store->live()->rpm(), 0.0);
        QVERIFY(!store->live()->lastValidRpmTime().isValid());
        // One tap, one haptic: Link's own, then its failure.
        QCOMPARE(haptics->fired, (QList<KLHapticKind>{KLHapticKind::detent, KLHapticKind::error}));
    }

    // The report of a link the user ended comes after the tap, as a queued call: it must not end
    // the connect the user asked for since.
    void disconnectThenLinkAtOnce()
    {
        connectAndSetUp();
        f.toasts.clear();
        sim->clearLog();
        // Each entry is recorded when isConnecting goes false. A stray disconnect report ending
        // the new connect early would add a false entry.
        QList<bool> connectingEnded; // isConnected each time isConnecting turned false
        connect(store->connection(), &KLConnectionFeature::isConnectingChanged, this, [&] {
            if (!store->connection()->isConnecting())
                connectingEnded << store->connection()->isConnected();
        });

        // Disconnect and connect run back to back inside one event-loop turn, so the disconnect
        // report is still queued when the new connect starts.
        store->disconnectAdapter();
        store->connectWifi();
        QTRY_VERIFY_WITH_TIMEOUT(f.toasts.contains(QStringLiteral("Adapter Disconnected | Disconnected by user")),
                                 kltest::operationTimeoutMs);
        QVERIFY(store->connection()->isConnecting());
        store->connectWifi(); // still connecting: nothing happens
        QTRY_VERIFY_WITH_TIMEOUT(toastTitle().startsWith(QStringLiteral("ECU Online")), kltest::setUpTimeoutMs);
        // A single true entry means isConnecting went false only once, when the new link was
        // published.
        QCOMPARE(connectingEnded, QList<bool>{true}); // only when the new link was published
        QCOMPARE(sim->commands().count(QStringLiteral("ATZ")), 1);
        // The two toasts are the disconnect report and the new link's result.
        QCOMPARE(f.toasts.size(), 2);
        QVERIFY(store->connection()->isConnected());
    }

    // A Disconnect right after Link on a live link undoes the new connect, as it undoes any
    // connect that has not linked yet.
    void disconnectRightAfterLinkUndoesIt()
    {
        connectAndSetUp();
        f.toasts.clear();
        sim->clearLog();
        // Link on a live link ends that link first, and the Disconnect that follows cancels the
        // connect Link started.
        store->connectWifi();
        store->disconnectAdapter();
        QTRY_VERIFY_WITH_TIMEOUT(!store->connection()->isConnecting(), kltest::operationTimeoutMs);
        kltest::spin(100); // a connect that went on would have reached the adapter by now
        // The first toast comes from ending the live link; the second reports the cancelled
        // connect.
        QCOMPARE(f.toasts, (QStringList{QStringLiteral("Adapter Disconnected | Disconnected by user"),
                                        QStringLiteral("Wi-Fi Connect Failed | Connection cancelled")}));
        QVERIFY(!store->connection()->isConnected());
        QVERIFY(!store->transport().isConnected());
        // The simulator's log was cleared before Link, so an empty log proves that the cancelled
        // connect sent nothing.
        QVERIFY(sim->commands().isEmpty());
    }

    // A clone that puts NUL bytes before its lines still gives the whole identity and the map.
    void nulBytesBeforeEveryLine()
    {
        // Two NUL bytes go before every line the simulator sends.
        sim->linePrefix = QByteArray("\0\0", 2);
        connectAndSetUp();
        QCOMPARE(toastTitle(), QStringLiteral("ECU Online · 0x7E0/0x7E8"));
        QCOMPARE(store->connection()->adapterBanner(), QStringLiteral("ELM327 v1.5"));
        QCOMPARE(store->connection()->ecuPartNumber(), QStringLiteral("03L906018JL"));
        QCOMPARE(store->connection()->vehicleVin(), QStringLiteral("WVWZZZ1KZ8W000001"));
        // The map is read once during the set-up (22FD01), and the reading still comes through
        // with the NUL bytes.
        QCOMPARE(store->map()->plexmapPatchDetected(), std::optional<bool>(true));
        QCOMPARE(sim->commands().count(QStringLiteral("22FD01")), 1);
        QCOMPARE(f.toastDetail(), QStringLiteral("ELM327 v1.5 · 12.6V"));
    }

    // A misbehaving adapter's huge line is cut wherever the store keeps or shows it.
    void hugeAnswersAreCut()
    {
        // ATZ answers with a single 100000-character line.
        sim->script(QStringLiteral("ATZ"), KLSimReply::fixed(QString(100000, QLatin1Char('Z'))));
        connectAndSetUp();
        const QString banner = store->connection()->adapterBanner();
        // The banner is cut to exactly the limit, and its last character is an ellipsis.
        QCOMPARE(banner.size(), KLTextLimits::value);
        QVERIFY(banner.endsWith(QChar(0x2026)));
        // The toast detail holds the banner plus the voltage; the whole detail stays within the
        // limit.
        QVERIFY(f.toastDetail().size() <= KLTextLimits::value);
        QVERIFY(f.toastDetail().endsWith(QChar(0x2026)));

        // The last line's "?" makes them answers the read must take; the rest is beyond any decoder.
        sim->script(QStringLiteral("22FD01"), KLSimReply::fixed(QString(100000, QLatin1Char('B')) + QStringLiteral("\r?")));
        sim->script(QStringLiteral("3101FD0200"), KLSimReply::fixed(QString(100000, QLatin1Char('C')) + QStringLiteral("\r?")));
        // f.finish waits for the map read to end; readActiveMap is called with false.
        QVERIFY(f.finish(store->readActiveMap(false)));
        QVERIFY(store->map()->mapStatusText().startsWith(QStringLiteral("Unexpected response: ")));
        // The status is cut to exactly the limit.
        QCOMPARE(store->map()->mapStatusText().size(), KLTextLimits::value);
        QVERIFY(store->map()->mapLastRawFrame().size() <= KLTextLimits::value);
        QVERIFY(f.toastDetail().size() <= KLTextLimits::value);

        qsizetype longest = 0;
        for (const KLConsoleEntry &line : store->connection()->consoleLog())
            longest = qMax(longest, line.text.size());
        // Console lines are cut to their own limit. The longest line equals it exactly, so at
        // least one huge answer reached the console and was cut.
        QCOMPARE(longest, KLTextLimits::consoleLine);
    }
};

// The tests need an event loop for sockets, queued calls and the QTRY waits, but no GUI, so a core
// application is enough.
QTEST_GUILESS_MAIN(TestAppStoreConnection)
#include "tst_appstore_connection.moc"
