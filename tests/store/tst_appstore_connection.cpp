// Connecting the store to the simulated adapter the way a user does, and the set-up that follows.
#include "FakeBleCentral.h"
#include "ManualClock.h"
#include "SimAdapter.h"
#include "link/VciTransport.h"
#include "store/AppStore.h"

#include <QSignalSpy>
#include <QTest>

using Tone = KLToastMessage::Tone;

class TestAppStoreConnection : public QObject
{
    Q_OBJECT

    std::unique_ptr<KLSimAdapter> sim;
    std::shared_ptr<KLRecordingHaptics> haptics;
    std::unique_ptr<KLAppStore> store;
    KLFakeBleCentral *central = nullptr;

    QString toastTitle() const { return store->activeToast() ? store->activeToast()->title() : QString(); }

    // Connects over Wi-Fi and waits for the set-up's result toast.
    void connectAndSetUp()
    {
        store->connectWifi();
        QVERIFY(store->isConnecting());
        QTRY_VERIFY_WITH_TIMEOUT(toastTitle().startsWith(QStringLiteral("ECU Online")) ||
                                     toastTitle().startsWith(QStringLiteral("Adapter Linked")),
                                 15000);
    }
    // Commands the set-up sent between the bus check and the map read.
    QStringList setupQueries() const
    {
        const QStringList all = sim->commands();
        const qsizetype from = all.indexOf(QStringLiteral("0100")) + 1;
        return all.mid(from, all.indexOf(QStringLiteral("22FD01")) - from);
    }

private slots:
    void init()
    {
        sim = std::make_unique<KLSimAdapter>();
        QVERIFY(sim->listen());
        haptics = std::make_shared<KLRecordingHaptics>();
        KLAppStoreEnvironment env;
        env.bleCentral = [this] {
            auto fake = std::make_unique<KLFakeBleCentral>();
            central = fake.get();
            return fake;
        };
        env.haptics = haptics;
        store = std::make_unique<KLAppStore>(env);
        store->setWifiHost(QStringLiteral(" 127.0.0.1\n"));
        store->setWifiPort(QStringLiteral(" %1 ").arg(sim->port()));
    }
    void cleanup()
    {
        store.reset();
        sim.reset();
    }

    void wifiSetUpAgainstAPatchedEcu()
    {
        connectAndSetUp();
        const QString name = QStringLiteral("Wi-Fi 127.0.0.1:%1").arg(sim->port());
        QCOMPARE(toastTitle(), QStringLiteral("ECU Online · 0x7E0/0x7E8"));
        QCOMPARE(store->activeToast()->detail(), QStringLiteral("ELM327 v1.5 · 12.6V"));
        QCOMPARE(store->activeToast()->tone(), Tone::ok);
        QCOMPARE(haptics->fired, (QList<KLHapticKind>{KLHapticKind::detent, KLHapticKind::success}));

        QVERIFY(store->isConnected());
        QVERIFY(!store->isConnecting());
        QCOMPARE(store->connectedKind(), KLTransportKind::wifi);
        QCOMPARE(store->connectedName(), name);
        QCOMPARE(store->adapterBanner(), QStringLiteral("ELM327 v1.5"));
        QCOMPARE(store->stnFirmware(), QStringLiteral("STN2120 v5.6.19"));
        QCOMPARE(store->batteryVolts(), 12.6);
        QVERIFY(store->canBusVerified());
        QCOMPARE(store->baroKpa(), 100.0);
        QVERIFY(store->hasPid33Baro());
        QCOMPARE(store->refTorqueNm(), 450.0);
        QCOMPARE(store->ecuPartNumber(), QStringLiteral("03L906018JL"));
        QCOMPARE(store->ecuSwVersion(), QStringLiteral("9971"));
        QCOMPARE(store->vehicleVin(), QStringLiteral("WVWZZZ1KZ8W000001")); // a three-frame answer
        QCOMPARE(store->wifiHost(), QStringLiteral(" 127.0.0.1\n")); // the typed text stays

        const QStringList init{"ATZ", "STI", "ATE0", "ATL0", "ATS0", "ATH1", "ATCAF1", "ATAL",
                               "ATST32", "ATSP6", "ATSH7E0", "ATCRA7E8", "STFAC", "ATRV", "0100"};
        QCOMPARE(sim->commands().mid(0, init.size()), init);
        QCOMPARE(setupQueries(), (QStringList{"0133", "0163", "22F187", "22F189", "22F190"}));

        // The initialisation is in the console, the set-up queries are not.
        QStringList console;
        for (const auto &e : store->consoleLog())
            console << e.direction + QLatin1Char(' ') + e.text;
        QVERIFY(console.contains(QStringLiteral("TX ATZ")));
        QVERIFY(console.contains(QStringLiteral("RX ATZ |  | ELM327 v1.5"))); // echo still on
        QVERIFY(console.contains(QStringLiteral("RX STI | STN2120 v5.6.19")));
        QVERIFY(console.contains(QStringLiteral("TX ATRV")));
        QVERIFY(!console.contains(QStringLiteral("TX 0133")));
        QVERIFY(!console.contains(QStringLiteral("TX 22F190")));
    }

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
        QTest::newRow("baro 101 skips 010B") << 101 << 90 << 450 << true << 101.0 << 101.3 << 450.0
                                             << QStringList{"0133", "0163"} + ids;
        QTest::newRow("baro 50 falls back, MAP 98 taken") << 50 << 98 << 450 << true << 98.0 << 98.0 << 450.0
                                                          << QStringList{"0133", "010B", "0163"} + ids;
        QTest::newRow("no baro, MAP 120 refused") << -1 << 120 << 450 << true << 101.3 << 101.3 << 450.0
                                                  << QStringList{"0133", "010B", "0163"} + ids;
        QTest::newRow("reference torque 100 refused") << 100 << 90 << 100 << true << 100.0 << 101.3 << 450.0
                                                      << QStringList{"0133", "0163"} + ids;
        QTest::newRow("reference torque 101 taken") << 100 << 90 << 101 << true << 100.0 << 101.3 << 101.0
                                                    << QStringList{"0133", "0163"} + ids;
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
        if (baro < 0)
            ecu.setResponse(QByteArray::fromHex("0133"), std::nullopt);
        ecu.baroKpa = qMax(baro, 0);
        ecu.mapKpa = map;
        ecu.referenceTorqueNm = refTorque;
        ecu.answersVinDid = vinDid;

        connectAndSetUp();
        QCOMPARE(setupQueries(), queries);
        QCOMPARE(store->baroKpa(), expectBaro);
        QCOMPARE(store->mapKpa(), expectMap);
        QCOMPARE(store->hasPid33Baro(), baro >= 60 && baro <= 110);
        QCOMPARE(store->refTorqueNm(), expectTorque);
        QCOMPARE(store->vehicleVin(), QStringLiteral("WVWZZZ1KZ8W000001"));
    }

    void plainElmWithoutCan()
    {
        sim->stnIdentity.clear();
        sim->batteryVoltage = QStringLiteral("?");
        sim->engine().setResponse(QByteArray::fromHex("0100"), std::nullopt);
        connectAndSetUp();
        QCOMPARE(toastTitle(), QStringLiteral("Adapter Linked · Check Ignition"));
        QCOMPARE(store->activeToast()->tone(), Tone::warn);
        QCOMPARE(store->activeToast()->detail(), QStringLiteral("ELM327 v1.5 · 0.0V")); // no reading yet
        QCOMPARE(store->stnFirmware(), QStringLiteral("Standard ELM327"));
        QVERIFY(!store->canBusVerified());
        QVERIFY(store->isConnected());
        QCOMPARE(haptics->fired.last(), KLHapticKind::success);
    }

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
        QCOMPARE(int(KLAppStore::wifiPortFromText(text)), port);
    }

    void blankHostIsRefused()
    {
        store->setWifiHost(QStringLiteral("  \t "));
        store->connectWifi();
        QCOMPARE(toastTitle(), QStringLiteral("Invalid IP"));
        QCOMPARE(store->activeToast()->detail(), QStringLiteral("Enter Wi-Fi adapter IP (default %1)").arg(KLAppStore::defaultWifiHost));
        QVERIFY(!store->isConnecting());
        QVERIFY(haptics->fired.isEmpty());
    }

    void refusedConnectShowsTheError()
    {
        sim->acceptConnections(false);
        store->connectWifi();
        QTRY_COMPARE_WITH_TIMEOUT(toastTitle(), QStringLiteral("Wi-Fi Connect Failed"), 6000);
        QVERIFY(!store->activeToast()->detail().isEmpty());
        QVERIFY(!store->isConnecting());
        QVERIFY(!store->isConnected());
        QCOMPARE(haptics->fired, (QList<KLHapticKind>{KLHapticKind::detent, KLHapticKind::error}));
    }

    void secondConnectWhileConnectingDoesNothing()
    {
        store->connectWifi();
        store->connectWifi();
        QCOMPARE(haptics->fired, QList<KLHapticKind>{KLHapticKind::detent});
        QTRY_VERIFY_WITH_TIMEOUT(toastTitle().startsWith(QStringLiteral("ECU Online")), 15000);
        QCOMPARE(sim->commands().count(QStringLiteral("ATZ")), 1);
    }

    void dropDuringSetUpStopsIt()
    {
        connect(sim.get(), &KLSimAdapter::commandReceived, this, [this](const QString &cmd) {
            if (cmd == QLatin1String("0163"))
                sim->dropClients();
        });
        store->connectWifi();
        QTRY_COMPARE_WITH_TIMEOUT(toastTitle(), QStringLiteral("Adapter Disconnected"), 15000);
        kltest::spin(300); // the set-up would have finished by now
        QCOMPARE(toastTitle(), QStringLiteral("Adapter Disconnected"));
        QCOMPARE(store->activeToast()->detail(), QStringLiteral("Wi-Fi adapter disconnected"));
        QVERIFY(!store->isConnected());
        QCOMPARE(store->ecuPartNumber(), QStringLiteral("EDC17CP14"));
        QVERIFY(!sim->commands().contains(QStringLiteral("22F187")));
        QVERIFY(!haptics->fired.contains(KLHapticKind::success));
    }

    void bleScanAndSetUp()
    {
        QTRY_COMPARE(store->bluetoothStatus(), QStringLiteral("Bluetooth Ready"));
        QVERIFY(store->bluetoothReady());

        KLFakeBleCentral::Peripheral vlinker;
        vlinker.localName = QStringLiteral("vLinker MC+");
        vlinker.name = vlinker.localName;
        vlinker.advertisedServices = {QBluetoothUuid(quint16(0x18F0))};
        vlinker.services = {{QBluetoothUuid(quint16(0x18F0)),
                             {{{}, QBluetoothUuid(quint16(0x2AF0)), KLBleCharacteristic::notify},
                              {{}, QBluetoothUuid(quint16(0x2AF1)), KLBleCharacteristic::writeWithoutResponse}}}};
        // The simulated adapter answers over the GATT link.
        vlinker.responder = [this](const QByteArray &line) { return sim->respond(QString::fromLatin1(line)); };
        const QUuid id = central->addPeripheral(vlinker);

        store->toggleBleScan();
        QVERIFY(store->isScanningBle());
        QCOMPARE(haptics->fired, QList<KLHapticKind>{KLHapticKind::tap});
        central->advertise(id);
        QTRY_COMPARE(store->discoveredDevices().size(), 1);
        const KLDiscoveredDevice device = store->discoveredDevices().first();
        QCOMPARE(device.matchedHint, QStringLiteral("vLinker 18F0"));

        store->connectBle(device);
        QVERIFY(!store->isScanningBle());
        store->connectBle(device); // a second tap while connecting does nothing
        QTRY_VERIFY_WITH_TIMEOUT(toastTitle().startsWith(QStringLiteral("ECU Online")), 15000);
        QCOMPARE(store->connectedKind(), KLTransportKind::ble);
        QCOMPARE(store->connectedName(), QStringLiteral("vLinker MC+ · Vgate vLinker 18F0"));
        QCOMPARE(store->stnFirmware(), QStringLiteral("STN2120 v5.6.19"));
        QCOMPARE(store->vehicleVin(), QStringLiteral("WVWZZZ1KZ8W000001"));
        QCOMPARE(haptics->fired, (QList<KLHapticKind>{KLHapticKind::tap, KLHapticKind::detent, KLHapticKind::success}));
        QCOMPARE(central->connectRequests().size(), 1);

        central->drop(id);
        QTRY_COMPARE(toastTitle(), QStringLiteral("Adapter Disconnected"));
        QCOMPARE(store->activeToast()->detail(), QStringLiteral("BLE adapter disconnected"));
    }

    void bleConnectOfAGoneDevice()
    {
        KLDiscoveredDevice ghost;
        ghost.id = QUuid::createUuid();
        ghost.name = QStringLiteral("OBDII");
        store->connectBle(ghost);
        QTRY_COMPARE(toastTitle(), QStringLiteral("BLE Connect Failed"));
        QCOMPARE(store->activeToast()->detail(), QStringLiteral("Device no longer in scan list — tap Scan again"));
        QVERIFY(!store->isConnecting());
        QCOMPARE(haptics->fired, (QList<KLHapticKind>{KLHapticKind::detent, KLHapticKind::error}));
    }

    void scanToggleWithBluetoothOff()
    {
        central->setState(KLBleCentral::State::poweredOff);
        QTRY_COMPARE(store->bluetoothStatus(), QStringLiteral("Bluetooth Powered Off"));
        store->toggleBleScan();
        QVERIFY(store->isScanningBle());
        QVERIFY(!central->isScanning());
        store->toggleBleScan();
        QVERIFY(!store->isScanningBle());
    }

    void userDisconnect()
    {
        connectAndSetUp();
        haptics->fired.clear();
        store->disconnectAdapter();
        QVERIFY(!store->isConnected());
        QCOMPARE(store->connectedKind(), KLTransportKind::none);
        QCOMPARE(store->connectedName(), QString());
        QVERIFY(!store->canBusVerified());
        QTRY_COMPARE(toastTitle(), QStringLiteral("Adapter Disconnected"));
        QCOMPARE(store->activeToast()->detail(), QStringLiteral("Disconnected by user"));
        QCOMPARE(haptics->fired, QList<KLHapticKind>{KLHapticKind::tap});
        QCOMPARE(store->adapterBanner(), QStringLiteral("ELM327 v1.5")); // identity stays on screen
    }
};

QTEST_GUILESS_MAIN(TestAppStoreConnection)
#include "tst_appstore_connection.moc"
