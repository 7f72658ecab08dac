// The store's core: event intake, console, toasts and the disconnect handler.
#include "FakeBleCentral.h"
#include "ManualClock.h"
#include "SimAdapter.h"
#include "link/VciTransport.h"
#include "store/AppStore.h"

#include <QSignalSpy>
#include <QTest>

class TestAppStoreCore : public QObject
{
    Q_OBJECT

    std::shared_ptr<KLManualClock> clock;
    std::shared_ptr<KLRecordingHaptics> haptics;
    std::unique_ptr<KLAppStore> store;

    QString toastTitle() const { return store->activeToast() ? store->activeToast()->title() : QString(); }

private slots:
    void init()
    {
        clock = std::make_shared<KLManualClock>();
        haptics = std::make_shared<KLRecordingHaptics>();
        KLAppStoreEnvironment env;
        env.bleCentral = [] { return std::make_unique<KLFakeBleCentral>(); };
        env.clock = clock;
        env.haptics = haptics;
        store = std::make_unique<KLAppStore>(env);
    }
    void cleanup() { store.reset(); }

    void startsWithInitialValues()
    {
        QCOMPARE(store->selectedTab(), KLAppStore::Tab::connect);
        QCOMPARE(store->connectedKindText(), QStringLiteral("DISCONNECTED"));
        QCOMPARE(store->mapKpa(), 101.3);
        QCOMPARE(store->refTorqueNm(), 450.0);
        QCOMPARE(store->livePowerSource(), QStringLiteral("STANDBY"));
        QCOMPARE(store->gpsStatusText(), QStringLiteral("GPS Standby"));
        QVERIFY(!store->activeToast());
        QVERIFY(haptics->fired.isEmpty());
    }

    void tabs_data()
    {
        QTest::addColumn<int>("raw");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("connect") << 0 << "Connect" << "antenna.radiowaves.left.and.right";
        QTest::newRow("map") << 1 << "Map" << "dial.high";
        QTest::newRow("live") << 2 << "Dadu" << "gauge.with.dots.needle.67percent";
        QTest::newRow("dyno") << 3 << "Dyno" << "chart.xyaxis.line";
        QTest::newRow("drag") << 4 << "Drag" << "stopwatch";
        QTest::newRow("faults") << 5 << "Faults" << "exclamationmark.triangle";
        QTest::newRow("below") << -1 << "" << "";
        QTest::newRow("above") << 6 << "" << "";
    }
    void tabs()
    {
        QFETCH(int, raw);
        QFETCH(QString, title);
        QFETCH(QString, symbol);
        QCOMPARE(KLAppStore::tabFromRaw(raw).has_value(), !title.isEmpty());
        QCOMPARE(store->titleOfTab(raw), title);
        QCOMPARE(store->symbolOfTab(raw), symbol);
    }

    void consoleKeepsNewest120WithTimeStamps()
    {
        for (int i = 1; i <= 121; ++i)
            emit store->transport().logged(QStringLiteral("SYS"), QStringLiteral("line %1").arg(i));
        QCOMPARE(store->consoleLog().size(), 0); // each event arrives as its own queued call
        QTRY_COMPARE(store->consoleLog().size(), 120);
        QCOMPARE(store->consoleLog().first().text, QStringLiteral("line 2"));
        QCOMPARE(store->consoleLog().last().text, QStringLiteral("line 121"));
        QCOMPARE(store->consoleLogModel()->rowCount(), 120);
        const KLConsoleEntry &e = store->consoleLog().last();
        QCOMPARE(e.direction, QStringLiteral("SYS"));
        QCOMPARE(e.time, clock->now().toLocalTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(".4"));
        QVERIFY(store->consoleLog().first().id != e.id);
    }

    void newerToastGetsItsFullTime()
    {
        store->showToast(QStringLiteral("First"), QStringLiteral("a"), KLToastMessage::Tone::info);
        clock->advance(3500);
        store->showToast(QStringLiteral("Second"), QStringLiteral("b"), KLToastMessage::Tone::ok);
        clock->advance(100); // the first toast's hide time passes
        QCOMPARE(toastTitle(), QStringLiteral("Second"));
        clock->advance(3499);
        QCOMPARE(toastTitle(), QStringLiteral("Second"));
        clock->advance(1);
        QVERIFY(!store->activeToast());
        QCOMPARE(clock->pendingCount(), 0);
        QVERIFY(haptics->fired.isEmpty()); // toasts fire no haptics of their own
    }

    void repeatedToastIsANewToast()
    {
        store->showToast(QStringLiteral("Same"), QStringLiteral("x"), KLToastMessage::Tone::warn);
        const KLToastMessage first = *store->activeToast();
        QSignalSpy spy(store.get(), &KLAppStore::activeToastChanged);
        store->showToast(QStringLiteral("Same"), QStringLiteral("x"), KLToastMessage::Tone::warn);
        QCOMPARE(spy.count(), 1);
        QVERIFY(!(*store->activeToast() == first));
    }

    void dismiss()
    {
        QSignalSpy spy(store.get(), &KLAppStore::activeToastChanged);
        store->dismissToast(); // nothing shown: nothing happens
        QCOMPARE(spy.count(), 0);
        QVERIFY(!store->activeToast());

        store->showToast(QStringLiteral("T"), QStringLiteral("d"), KLToastMessage::Tone::redline);
        store->dismissToast();
        QVERIFY(!store->activeToast());
        QCOMPARE(spy.count(), 2);
        clock->advance(4000); // the cancelled hide does nothing
        QCOMPARE(spy.count(), 2);
    }

    void disconnectWhilePolling()
    {
        KLSimAdapter sim;
        QVERIFY(sim.listen());
        const auto linked = kltest::run(store->transport().connectWifi(QStringLiteral("127.0.0.1"), sim.port()));
        QVERIFY(linked && linked->ok());
        store->setIsConnected(true);
        store->setConnectedKind(KLTransportKind::wifi);
        store->setConnectedName(linked->name);
        store->setCanBusVerified(true);
        store->setIsLivePolling(true);
        store->setPollHz(38);
        store->setRpm(2400);
        store->setLastValidRpmTime(clock->now());
        store->setSpeedKmh(88);
        store->setBatteryVolts(13.9);
        store->setCoolantC(84);

        sim.dropClients();
        QTRY_COMPARE(toastTitle(), QStringLiteral("Adapter Disconnected"));
        QCOMPARE(store->activeToast()->detail(), QStringLiteral("Wi-Fi adapter disconnected"));
        QCOMPARE(store->activeToast()->tone(), KLToastMessage::Tone::warn);
        QVERIFY(!store->isLivePolling());
        QCOMPARE(store->pollHz(), 0.0);
        QVERIFY(!store->isConnected());
        QCOMPARE(store->connectedKind(), KLTransportKind::none);
        QCOMPARE(store->connectedName(), QString());
        QVERIFY(!store->canBusVerified());
        QCOMPARE(store->rpm(), 0.0);
        QVERIFY(!store->lastValidRpmTime().isValid());
        QCOMPARE(store->speedKmh(), 0.0);
        QCOMPARE(store->batteryVolts(), 13.9); // the rest of the telemetry stays
        QCOMPARE(store->coolantC(), 84.0);
        QVERIFY(haptics->fired.isEmpty());
        QVERIFY(store->consoleLog().last().text == QStringLiteral("Wi-Fi adapter disconnected"));
    }

    void eventsForAGoneStoreAreDropped()
    {
        store->showToast(QStringLiteral("T"), QString(), KLToastMessage::Tone::info);
        emit store->transport().logged(QStringLiteral("SYS"), QStringLiteral("late"));
        store.reset(); // with a queued event and a sleeping toast task
        kltest::spin(20);
        clock->advance(5000);
        QCOMPARE(clock->pendingCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestAppStoreCore)
#include "tst_appstore_core.moc"
