// Map reading and switching, end to end against the simulated patched and stock ECU.
#include "FeatureTestAccess.h"
#include "StoreFixture.h"
#include "link/VciTransport.h"

#include <QSignalSpy>
#include <QTest>

using Tone = KLToastMessage::Tone;
using H = KLHapticKind;

class TestAppStoreMap : public QObject
{
    Q_OBJECT

    KLStoreFixture f;
    KLAppStore *store = nullptr;
    KLSimAdapter *sim = nullptr;
    KLManualClock *clock = nullptr;
    KLRecordingHaptics *haptics = nullptr;
    const QStringList &toastLog = f.toasts; // every toast, "title | detail"
    using A = KLFeatureTestAccess;

    KLSimEngineEcu &ecu() { return f.ecu(); }
    QString toastTitle() const { return f.toastTitle(); }
    Tone toastTone() const { return f.toastTone(); }
    void connectStore() { QVERIFY(f.connectAndSetUp()); }
    // Runs an operation the way the store's own callers do, to its end.
    void run(QCoro::Task<> task) { QVERIFY(f.finish(std::move(task))); }

private slots:
    void init()
    {
        QVERIFY(f.start());
        store = f.store.get();
        sim = f.sim.get();
        clock = f.clock.get();
        haptics = f.haptics.get();
    }
    void cleanup() { f.stop(); }

    void badges_data()
    {
        QTest::addColumn<int>("applied"); // 0: none
        QTest::addColumn<int>("source");
        QTest::addColumn<bool>("immoFlag");
        QTest::addColumn<bool>("eeprom");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("lockedText");
        QTest::newRow("stalk") << 0 << 0x00 << false << false << "STALK" << "🔒 MAP 5 · IMMO LOCKED";
        QTest::newRow("stalk, flag") << 0 << 0x00 << true << false << "🔒 MAP 5 · IMMO" << "🔒 MAP 5 · IMMO LOCKED";
        QTest::newRow("app, no map") << 0 << 0x01 << false << false << "NO PATCH" << "🔒 MAP 5 · IMMO LOCKED";
        QTest::newRow("unknown") << 0 << 0xFF << false << true << "NO PATCH" << "🔒 MAP 5 · IMMO LOCKED (EEPROM)";
        QTest::newRow("map 3") << 3 << 0x01 << false << false << "MAP 3" << "🔒 MAP 5 · IMMO LOCKED";
        QTest::newRow("map 5") << 5 << 0x01 << false << true << "🔒 MAP 5 · IMMO" << "🔒 MAP 5 · IMMO LOCKED (EEPROM)";
    }
    void badges()
    {
        QFETCH(int, applied);
        QFETCH(int, source);
        QFETCH(bool, immoFlag);
        QFETCH(bool, eeprom);
        QFETCH(QString, badge);
        QFETCH(QString, lockedText);
        QSignalSpy spy(store->map(), &KLMapFeature::mapBadgesChanged);
        A::setAppliedMapSlot(*store->map(), applied ? std::optional<int>(applied) : std::nullopt);
        A::setControlSource(*store->map(), *KLControlSources::fromRawValue(quint8(source)));
        A::setImmoLockedFlag(*store->map(), immoFlag);
        A::setEepromPersisted(*store->map(), eeprom);
        QCOMPARE(store->map()->activeMapBadge(), badge);
        QCOMPARE(store->map()->immoLockedBadgeText(), lockedText);
        QCOMPARE(store->map()->isImmoActive(), applied == 5 || immoFlag);
        QCOMPARE(store->map()->property("activeMapBadge").toString(), badge);
        QVERIFY(spy.count() > 0 || (applied == 0 && source == 0xFF && !immoFlag && !eeprom));
    }

    void rpmConfirmation_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("ageMs"); // -1: no rpm decoded since connect
        QTest::addColumn<double>("rpm");
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("gps");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("12.0 s ago") << true << 12000 << 0.0 << 0.0 << 0.4 << true;
        QTest::newRow("12.1 s ago") << true << 12100 << 0.0 << 0.0 << 0.4 << false;
        QTest::newRow("stamp in the future") << true << -5000 << 0.0 << 0.0 << 0.0 << true;
        QTest::newRow("GPS 1.0") << true << 1000 << 0.0 << 0.0 << 1.0 << false;
        QTest::newRow("no rpm since connect") << true << -1 << 0.0 << 0.0 << 0.0 << false;
        QTest::newRow("offline") << false << 1000 << 0.0 << 0.0 << 0.0 << false;
        QTest::newRow("idling") << true << 1000 << 820.0 << 0.0 << 0.0 << false;
        QTest::newRow("rolling") << true << 1000 << 0.0 << 2.0 << 0.0 << false;
    }
    void rpmConfirmation()
    {
        QFETCH(bool, connected);
        QFETCH(int, ageMs);
        QFETCH(double, rpm);
        QFETCH(double, speed);
        QFETCH(double, gps);
        QFETCH(bool, confirmed);
        A::setIsConnected(*store->connection(), connected);
        A::setRpm(*store->live(), rpm);
        A::setSpeedKmh(*store->live(), speed);
        A::setGpsSpeedKmh(*store->drag(), gps);
        if (ageMs != -1)
            A::setLastValidRpmTime(*store->live(), clock->now().addMSecs(ageMs == -5000 ? 5000 : -ageMs));
        QCOMPARE(store->map()->isRpmConfirmedZero(), confirmed);
        QCOMPARE(store->map()->canArmImmoLock(), confirmed);
    }

    void confirmationExpiresWithANotice()
    {
        A::setIsConnected(*store->connection(), true);
        QSignalSpy spy(store->map(), &KLMapFeature::rpmConfirmationChanged);
        A::setLastValidRpmTime(*store->live(), clock->now());
        QCOMPARE(spy.count(), 1);
        QVERIFY(store->map()->canArmImmoLock());
        clock->advance(12000);
        QVERIFY(store->map()->property("canArmImmoLock").toBool());
        clock->advance(1);
        QCOMPARE(spy.count(), 2); // a screen hears that the lock is no longer armable
        QVERIFY(!store->map()->property("canArmImmoLock").toBool());
    }

    void setUpReadsTheMapAndProbesRpm()
    {
        connectStore();
        QCOMPARE(store->map()->appliedMapSlot(), std::optional<int>(1));
        QCOMPARE(store->map()->plexmapPatchDetected(), std::optional<bool>(true));
        QCOMPARE(store->map()->controlSource(), KLControlSource::steeringWheel);
        QCOMPARE(store->map()->mapStatusText(), QStringLiteral("Active MAP 1 · Steering-Wheel Buttons (Tempomat)"));
        QCOMPARE(store->map()->mapLastRawFrame(), QStringLiteral("62 FD 01 01 00 00 01"));
        QCOMPARE(store->live()->rpm(), 820.0);
        QVERIFY(store->live()->lastValidRpmTime().isValid());
        QVERIFY(!store->map()->canArmImmoLock());
        QVERIFY(!store->map()->isSwitchingMap());
    }

    void roadOfOneRequest()
    {
        connectStore();
        QSignalSpy switching(store->map(), &KLMapFeature::isSwitchingMapChanged);
        QMetaObject::invokeMethod(store, "startSelectMap", Q_ARG(int, 3)); // as the Map screen does
        QVERIFY(store->map()->isSwitchingMap());
        QCOMPARE(store->map()->requestedMapSlot(), std::optional<int>(3));
        QVERIFY(store->pausePollingForExclusiveCmd());
        QTRY_VERIFY(!store->map()->isSwitchingMap());
        QCOMPARE(switching.count(), 2);
        QCOMPARE(store->map()->appliedMapSlot(), std::optional<int>(3));
        QCOMPARE(store->map()->mapLastRawFrame(), QStringLiteral("71 01 FD 03 03 01"));
        QCOMPARE(store->map()->mapStatusText(), QStringLiteral("Requested MAP 3 · Applied MAP 3"));
        QCOMPARE(store->map()->controlSource(), KLControlSource::obdApp);
        QCOMPARE(toastTitle(), QStringLiteral("Map Switch Confirmed"));
        QCOMPARE(store->activeToast()->detail(), QStringLiteral("Requested MAP 3 · Applied MAP 3"));
        QCOMPARE(toastTone(), Tone::redline);
        QCOMPARE(store->map()->activeMapBadge(), QStringLiteral("MAP 3"));
        QCOMPARE(haptics->fired, (QList<H>{H::detent, H::success}));
        QCOMPARE(sim->commands(), (QStringList{"3101FD03", "22FD01"}));
        QVERIFY(!store->pausePollingForExclusiveCmd());
        QString lastTx; // the routine is in the console, the read-back after it is not
        for (const auto &e : store->connection()->consoleLog())
            if (e.direction == QLatin1String("TX"))
                lastTx = e.text;
        QCOMPARE(lastTx, QStringLiteral("3101FD03"));
    }

    void offline()
    {
        run(store->readActiveMap(true));
        QCOMPARE(toastLog, QStringList{"Not Connected | Connect vLinker MC+ or ELM327 first"});
        run(store->selectMap(KLMapSlot::map1));
        QCOMPARE(toastLog.last(), QStringLiteral("Adapter Offline | Connect vLinker MC+ / ELM327 in Connect tab"));
        run(store->selectMap(KLMapSlot::map5));
        QCOMPARE(toastLog.last(), QStringLiteral("IMMO Lock Blocked | Stop engine (0 RPM) to arm IMMO"));
        QCOMPARE(haptics->fired, (QList<H>{H::warning, H::error}));
        QVERIFY(!store->map()->isSwitchingMap());
        QVERIFY(!store->map()->requestedMapSlot());
    }

    void fd02FormLearntAndUsedNext()
    {
        ecu().plexmap.protocolVersion = 2;
        connectStore(); // the silent read found the patch through the FD02 status routine
        QVERIFY(store->map()->usesFd02SubCmd());
        QCOMPARE(store->map()->appliedMapSlot(), std::optional<int>(1));
        run(store->selectMap(KLMapSlot::map2));
        QCOMPARE(sim->commands(), (QStringList{"3101FD0202", "3101FD0200"}));
        QCOMPARE(toastTitle(), QStringLiteral("Map Switch Confirmed"));
        QCOMPARE(store->map()->appliedMapSlot(), std::optional<int>(2));
    }

    void stockEcu()
    {
        ecu().plexmap.installed = false;
        connectStore();
        QCOMPARE(store->map()->plexmapPatchDetected(), std::optional<bool>(false));
        QVERIFY(!store->map()->coldEngineCapped() && !store->map()->eepromPersisted() && !store->map()->immoLockedFlag());
        QCOMPARE(store->map()->mapStatusText(), QStringLiteral("ECU online (EDC17) · Kylith Plexmap patch not yet flashed (NRC 0x31)"));
        QCOMPARE(store->map()->mapLastRawFrame(), QStringLiteral("7F 22 31"));

        run(store->readActiveMap(false));
        QCOMPARE(toastLog.last(), QStringLiteral("ECU Query Result | ECU online (EDC17) · Kylith Plexmap patch not yet flashed (NRC 0x31)"));
        QCOMPARE(haptics->fired, QList<H>{H::warning});

        haptics->fired.clear();
        sim->clearLog();
        run(store->selectMap(KLMapSlot::map2));
        QCOMPARE(sim->commands(), (QStringList{"3101FD02", "3101FD0202"})); // NRC 0x31: no session change
        QCOMPARE(toastTitle(), QStringLiteral("Plexmap Patch Needed"));
        QCOMPARE(haptics->fired, (QList<H>{H::detent, H::warning}));
    }

    void routineRetryRules_data()
    {
        QTest::addColumn<QString>("answer");   // payload the ECU gives "3101FD02"; empty: its own
        QTest::addColumn<bool>("fallbackFails"); // the FD02 fallback is refused too
        QTest::addColumn<bool>("needsSession");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("toast");
        QTest::newRow("NRC 7F: session, one resend")
            << "" << false << true << QStringList{"3101FD02", "1003", "3101FD02", "22FD01"}
            << "Map Switch Confirmed | Requested MAP 2 · Applied MAP 2";
        QTest::newRow("NRC 7E: session, one resend, fallback")
            << "7F317E" << true << false << QStringList{"3101FD02", "1003", "3101FD02", "3101FD0202"}
            << "Switch Rejected | ECU rejected routine · NRC 0x7E (subFunctionNotSupportedInActiveSession)";
        QTest::newRow("NRC 80: straight to the fallback")
            << "7F3180" << true << false << QStringList{"3101FD02", "3101FD0202"}
            << "Switch Rejected | ECU rejected routine · NRC 0x80 (NRC)";
        QTest::newRow("NRC 22: straight to the fallback")
            << "7F3122" << true << false << QStringList{"3101FD02", "3101FD0202"}
            << "Switch Rejected | Switch blocked by ECU safety gate (release pedal / idle) · NRC 0x22";
        QTest::newRow("fallback succeeds and is learnt")
            << "7F3180" << false << false << QStringList{"3101FD02", "3101FD0202", "3101FD0200"}
            << "Map Switch Confirmed | Requested MAP 2 · Applied MAP 2";
    }
    void routineRetryRules()
    {
        QFETCH(QString, answer);
        QFETCH(bool, fallbackFails);
        QFETCH(bool, needsSession);
        QFETCH(QStringList, commands);
        QFETCH(QString, toast);
        connectStore();
        ecu().plexmap.requiresExtendedSession = needsSession;
        if (!answer.isEmpty())
            ecu().setResponse(QByteArray::fromHex("3101FD02"), QByteArray::fromHex(answer.toLatin1()));
        if (fallbackFails)
            ecu().setResponse(QByteArray::fromHex("3101FD0202"), QByteArray::fromHex("7F3131"));
        run(store->selectMap(KLMapSlot::map2));
        QCOMPARE(sim->commands(), commands);
        QCOMPARE(toastLog.last(), toast);
        QCOMPARE(store->map()->usesFd02SubCmd(), commands.last() == QLatin1String("3101FD0200"));
        QVERIFY(!store->map()->isSwitchingMap());
        QVERIFY(!store->pausePollingForExclusiveCmd());
    }

    void map2SelectFormIsNotTheFd02Form()
    {
        connectStore();
        run(store->selectMap(KLMapSlot::map2));
        QVERIFY(!store->map()->usesFd02SubCmd());
        QCOMPARE(store->map()->mapStatusFlags(), 0); // the source byte is not read as flags
        run(store->selectMap(KLMapSlot::map1));
        QCOMPARE(sim->commands(), (QStringList{"3101FD02", "22FD01", "3101FD01", "22FD01"}));
    }

    void zeroFlagsByteKeepsTheFlags()
    {
        connectStore();
        A::setImmoLockedFlag(*store->map(), true);
        sim->script(QStringLiteral("22FD01"), KLSimReply::fixed(QStringLiteral("NO DATA"))); // no read-back
        run(store->selectMap(KLMapSlot::map1));
        QCOMPARE(store->map()->appliedMapSlot(), std::optional<int>(1));
        QVERIFY(store->map()->immoLockedFlag()); // the select answer carries no flags byte
        QCOMPARE(toastTitle(), QStringLiteral("🔒 MAP 5 · IMMO LOCKED"));
        sim->clearScripts();
        run(store->readActiveMap(true));
        QVERIFY(!store->map()->immoLockedFlag());
    }

    void map4ColdAndWarm_data()
    {
        QTest::addColumn<bool>("cold");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("tone");
        QTest::addColumn<int>("applied");
        QTest::newRow("cold") << true << "COLD <70°C · Capped to M2" << int(Tone::warn) << 2;
        QTest::newRow("warm") << false << "Map Switch Confirmed" << int(Tone::redline) << 4;
    }
    void map4ColdAndWarm()
    {
        QFETCH(bool, cold);
        QFETCH(QString, title);
        QFETCH(int, tone);
        QFETCH(int, applied);
        ecu().plexmap.coldEngine = cold;
        connectStore();
        run(store->selectMap(KLMapSlot::map4));
        QCOMPARE(toastTitle(), title);
        QCOMPARE(int(toastTone()), tone);
        QCOMPARE(store->map()->appliedMapSlot(), std::optional<int>(applied));
        QCOMPARE(store->map()->coldEngineCapped(), cold);
    }

    void handBack()
    {
        connectStore();
        run(store->selectMap(KLMapSlot::map3));
        run(store->releaseToSteeringWheelButtons());
        QCOMPARE(store->map()->requestedMapSlot(), std::optional<int>(0));
        QCOMPARE(toastTitle(), QStringLiteral("Tempomat Stalk Active"));
        QCOMPARE(toastTone(), Tone::ok);
        QCOMPARE(store->activeToast()->detail(), QStringLiteral("Returned to Cruise Stalk (Tempomat) · Active MAP 3"));
        QCOMPARE(store->map()->controlSource(), KLControlSource::steeringWheel);
        QCOMPARE(sim->commands().mid(2), (QStringList{"3101FD00", "22FD01"}));
    }

    void immobilizerGate_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QStringList>("commands");
        QTest::newRow("engine idling: blocked")
            << "idle" << "IMMO Lock Blocked | Stop engine (0 RPM) to arm IMMO" << QStringList{};
        QTest::newRow("3 km/h at the live check")
            << "rolling" << "IMMO Lock Aborted (Safety) | Stop engine (0 RPM) to arm IMMO · Dadu check did not confirm 0 RPM / 0 km/h"
            << QStringList{"010C", "010D"};
        QTest::newRow("GPS 1.2 km/h during the live check")
            << "gps" << "IMMO Lock Aborted (Safety) | Stop engine (0 RPM) to arm IMMO · Dadu check did not confirm 0 RPM / 0 km/h"
            << QStringList{"010C", "010D"};
        // 0 rpm, then the speed's answer is cut in half by the link dropping: no speed was read.
        QTest::newRow("link drops in the live check")
            << "cut" << "IMMO Lock Aborted (Safety) | Stop engine (0 RPM) to arm IMMO · Dadu check did not confirm 0 RPM / 0 km/h"
            << QStringList{"010C", "010D"};
        // 0 rpm read, then the speed request meets an adapter still at work: it stops, and what
        // was left of the request is refused with a prompt that comes only after the deadline.
        // A speed that never came is no 0 km/h (the car rolls at 12 km/h).
        QTest::newRow("speed request lost to a busy adapter")
            << "busy" << "IMMO Lock Aborted (Safety) | Stop engine (0 RPM) to arm IMMO · Dadu check did not confirm 0 RPM / 0 km/h"
            << QStringList{"010C", "10D"};
        // The car rolls at 12 km/h and the link holds the speed's answer back past the check's
        // deadline: a speed that did not come in time is no 0 km/h.
        QTest::newRow("speed answer after its deadline")
            << "late" << "IMMO Lock Aborted (Safety) | Stop engine (0 RPM) to arm IMMO · Dadu check did not confirm 0 RPM / 0 km/h"
            << QStringList{"010C", "010D"};
        // An ECU without PID 0D answers NO DATA in time: no speed to read, which alone does not refuse.
        QTest::newRow("speed not supported: armed")
            << "nodata" << "🔒 MAP 5 · IMMO LOCKED | 🔒 MAP 5 · IMMO LOCKED · NO-START ARMED"
            << QStringList{"010C", "010D", "3101FD0205", "3101FD0200"};
        QTest::newRow("refused by the ECU") << "cranking" << "Blocked by ECU Safety | Blocked by ECU safety: Stop engine (0 RPM) to arm IMMO"
                                            << QStringList{"010C", "010D", "3101FD0205"};
        // Arming speaks the FD02 form, so the read-back after it does too.
        QTest::newRow("armed") << "off" << "🔒 MAP 5 · IMMO LOCKED | 🔒 MAP 5 · IMMO LOCKED · NO-START ARMED"
                               << QStringList{"010C", "010D", "3101FD0205", "3101FD0200"};
        QTest::newRow("armed, EEPROM")
            << "eeprom" << "🔒 MAP 5 · IMMO LOCKED (EEPROM) | 🔒 MAP 5 · IMMO LOCKED (EEPROM) · NO-START ARMED"
            << QStringList{"010C", "010D", "3101FD0205", "3101FD0200"};
    }
    void immobilizerGate()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, toast);
        QFETCH(QStringList, commands);
        if (scenario != QLatin1String("idle"))
            ecu().rpm = 0;
        ecu().plexmap.eepromLock = scenario == QLatin1String("eeprom");
        connectStore();
        connect(sim, &KLSimAdapter::commandReceived, this, [this, scenario](const QString &cmd) {
            if (cmd == QLatin1String("010C") && scenario == QLatin1String("rolling"))
                ecu().speedKmh = 3;
            if (cmd == QLatin1String("010D") && scenario == QLatin1String("gps"))
                A::setGpsSpeedKmh(*store->drag(), 1.2);
            if (cmd == QLatin1String("3101FD0205") && scenario == QLatin1String("cranking"))
                ecu().rpm = 250;
        });
        if (scenario == QLatin1String("busy")) {
            ecu().speedKmh = 12;
            KLSimReply busy;
            busy.promptDelayMs = 2500;
            sim->script(QStringLiteral("010C"), busy);
            KLSimReply refused = KLSimReply::fixed(QStringLiteral("?"));
            refused.promptDelayMs = 2500;
            sim->script(QStringLiteral("10D"), refused);
        }
        if (scenario == QLatin1String("late")) {
            ecu().speedKmh = 12;
            KLSimReply late;
            late.delayMs = 1600;
            late.stall = true;
            sim->script(QStringLiteral("010D"), late);
        }
        if (scenario == QLatin1String("nodata"))
            sim->script(QStringLiteral("010D"), KLSimReply::fixed(QStringLiteral("NO DATA")));
        if (scenario == QLatin1String("cut")) {
            KLSimReply cut;
            cut.closeMidAnswer = true;
            sim->script(QStringLiteral("010D"), cut);
        }
        run(store->selectMap(KLMapSlot::map5));
        if (scenario == QLatin1String("cut")) { // the drop's own news follows the verdict
            const QString dropped = QStringLiteral("Adapter Disconnected | Wi-Fi adapter disconnected");
            QTRY_COMPARE_WITH_TIMEOUT(toastLog.value(1), dropped, kltest::operationTimeoutMs);
        }
        QCOMPARE(toastLog.first(), toast);
        QCOMPARE(sim->commands(), commands);
        const bool armed = toast.startsWith(QStringLiteral("🔒"));
        QCOMPARE(store->map()->isImmoActive(), armed);
        QCOMPARE(store->map()->appliedMapSlot(), std::optional<int>(armed ? 5 : 1));
        QCOMPARE(haptics->fired.last(), armed ? H::success : H::error);
        // Only a routine that went out says so.
        const bool routine = commands.contains(QStringLiteral("3101FD0205"));
        QCOMPARE(store->map()->requestedMapSlot(), routine ? std::optional<int>(5) : std::nullopt);
        QCOMPARE(haptics->fired.contains(H::detent), routine);
        if (armed)
            QCOMPARE(toastTone(), Tone::redline);
        QVERIFY(!store->pausePollingForExclusiveCmd());
    }

    // Each MAP 5 request goes right behind a live check of its own: the one after the extended
    // session and the other form too, since the engine may have started since the check before.
    void everyImmoRequestFollowsALiveCheck_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("startsOn"); // the engine starts when the adapter gets this
        QTest::addColumn<bool>("rolls");       // or, with the engine off, the car starts rolling
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("title");
        const QStringList check{"010C", "010D"};
        const QString aborted = QStringLiteral("IMMO Lock Aborted (Safety)");
        QTest::newRow("extended session, checked again, armed")
            << "session" << "" << false << check + QStringList{"3101FD0205", "1003"} + check + QStringList{"3101FD0205", "3101FD0200"}
            << "🔒 MAP 5 · IMMO LOCKED";
        QTest::newRow("the engine starts with the extended session")
            << "session" << "1003" << false << check + QStringList{"3101FD0205", "1003"} + check << aborted;
        // This patch knows MAP 5 only in the FD02 form: the other form is refused too.
        QTest::newRow("the car rolls, engine off, at the second check")
            << "session" << "1003" << true << check + QStringList{"3101FD0205", "1003"} + check << aborted;
        QTest::newRow("the other form, checked again")
            << "fallback" << "" << false << check + QStringList{"3101FD0205"} + check + QStringList{"3101FD05"} << "Switch Rejected";
        QTest::newRow("the engine starts after the first form")
            << "fallback" << "3101FD0205" << false << check + QStringList{"3101FD0205"} + check << aborted;
    }
    void everyImmoRequestFollowsALiveCheck()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, startsOn);
        QFETCH(bool, rolls);
        QFETCH(QStringList, commands);
        QFETCH(QString, title);
        ecu().rpm = 0;
        connectStore();
        if (scenario == QLatin1String("session"))
            ecu().plexmap.requiresExtendedSession = true;
        else
            ecu().setResponse(QByteArray::fromHex("3101FD0205"), QByteArray::fromHex("7F3180"));
        connect(sim, &KLSimAdapter::commandReceived, this, [this, startsOn, rolls](const QString &cmd) {
            if (cmd == startsOn)
                (rolls ? ecu().speedKmh : ecu().rpm) = rolls ? 12 : 780;
        });
        run(store->selectMap(KLMapSlot::map5));
        QCOMPARE(sim->commands(), commands);
        QCOMPARE(toastTitle(), title);
        const bool armed = title.startsWith(QStringLiteral("🔒"));
        QCOMPARE(store->map()->isImmoActive(), armed);
        const H verdict = armed ? H::success : title.startsWith(QLatin1String("IMMO")) ? H::error : H::warning;
        QCOMPARE(haptics->fired, (QList<H>{H::detent, verdict}));
        QVERIFY(!store->pausePollingForExclusiveCmd());
    }

    // A routine that reached a busy adapter lost its first character. What was left of it went to
    // the ECU as another request: an ELM327 of v1.3 or later takes "101FD0205" as 10 1F D0 20 with
    // a response count, and "101FD03" as 10 1F D0 with one. Nothing more is sent to an ECU whose
    // state is unknown (no extended session, no other form); the map is read back and the switch
    // is reported not confirmed. An older adapter (or a clone) that knows no response counts
    // refuses what was left of the MAP 5 request instead, scripted here: nothing reached the ECU,
    // and the request goes again, behind another live check as the first went.
    void routineThatReachedABusyAdapter_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QStringList>("commands"); // from the command that kept the adapter busy
        QTest::newRow("MAP 5 went on as another request")
            << "map5" << "Switch Not Confirmed | Adapter was busy · Active MAP 1 · Steering-Wheel Buttons (Tempomat)"
            << QStringList{"010D", "101FD0205", "22FD01"};
        QTest::newRow("MAP 5 refused, checked again, armed")
            << "map5refused" << "🔒 MAP 5 · IMMO LOCKED | 🔒 MAP 5 · IMMO LOCKED · NO-START ARMED"
            << QStringList{"010D", "101FD0205", "010C", "010D", "3101FD0205", "3101FD0200"};
        QTest::newRow("MAP 5 refused, the engine turns at the second check")
            << "map5refusedcranking" << "IMMO Lock Aborted (Safety) | Stop engine (0 RPM) to arm IMMO · Dadu check did not confirm 0 RPM / 0 km/h"
            << QStringList{"010D", "101FD0205", "010C", "010D"};
        QTest::newRow("MAP 3 went on as another request")
            << "map3" << "Switch Not Confirmed | Adapter was busy · Active MAP 1 · Steering-Wheel Buttons (Tempomat)"
            << QStringList{"010C", "101FD03", "22FD01"};
    }
    void routineThatReachedABusyAdapter()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, toast);
        QFETCH(QStringList, commands);
        const bool map5 = scenario.startsWith(QLatin1String("map5"));
        ecu().rpm = 0;
        connectStore();
        // MAP 3 goes after an answer whose prompt the adapter gives only well after the command's
        // deadline and the wait for it. MAP 5 goes right behind a live check whose answers came
        // whole (a late one refuses the lock): the adapter is a clone that gave 010D's prompt before
        // it was done. Either way the routine reaches the adapter still at work.
        KLSimReply busy;
        (map5 ? busy.busyAfterPromptMs : busy.promptDelayMs) = 2500;
        const QString keptBusy = map5 ? QStringLiteral("010D") : QStringLiteral("010C");
        sim->script(keptBusy, busy);
        if (scenario.startsWith(QLatin1String("map5refused")))
            sim->script(QStringLiteral("101FD0205"), KLSimReply::fixed(QStringLiteral("?")));
        connect(sim, &KLSimAdapter::commandReceived, this, [this, scenario, keptBusy](const QString &cmd) {
            if (cmd.startsWith(QLatin1String("101FD02"))) {
                sim->script(keptBusy, KLSimReply());
                if (scenario == QLatin1String("map5refusedcranking"))
                    ecu().rpm = 250;
            }
        });
        if (!map5) {
            sim->clearLog();
            QCOMPARE(kltest::run(store->transport().sendCommand(keptBusy, 0.2, false)).has_value(), true);
            run(store->selectMap(KLMapSlot::map3));
        } else {
            QVERIFY(store->map()->canArmImmoLock());
            sim->clearLog();
            run(store->selectMap(KLMapSlot::map5));
        }
        QCOMPARE(toastLog.last(), toast);
        const QStringList sent = sim->commands();
        QCOMPARE(sent.mid(sent.indexOf(commands.first())), commands);
        QCOMPARE(sim->interruptCount(), 1);
        const bool armed = scenario == QLatin1String("map5refused");
        QCOMPARE(store->map()->isImmoActive(), armed);
        if (!armed)
            QCOMPARE(store->map()->appliedMapSlot(), std::optional<int>(1));
        QVERIFY(!store->pausePollingForExclusiveCmd());
    }

    // A link that drops under a read or a routine ends it there: nothing more is sent or tried (no
    // session, no other form, no further live check), and the verdict is that no answer came,
    // never the immobilizer gate's safety refusal; the flags clear. The link drops right after the
    // adapter got `dropOn` (the `nth` one), which the ECU still carries out.
    void linkDropsDuringAnOperation_data()
    {
        QTest::addColumn<int>("slot"); // 0: the map read
        QTest::addColumn<bool>("extendedSession");
        QTest::addColumn<QString>("dropOn");
        QTest::addColumn<int>("nth");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("verdict");
        const QString noAnswer = QStringLiteral("Plexmap Patch Needed | No response from 0x7E0 — verify ignition ON & adapter link");
        const QStringList check{"010C", "010D"};
        QTest::newRow("read") << 0 << false << "22FD01" << 1 << QStringList{"22FD01"}
                              << "ECU Query Result | No ECU response on 0x7E0/0x7E8 — verify ignition ON";
        QTest::newRow("MAP 3") << 3 << false << "3101FD03" << 1 << QStringList{"3101FD03"} << noAnswer;
        QTest::newRow("MAP 5, armed as the link dropped")
            << 5 << false << "3101FD0205" << 1 << check + QStringList{"3101FD0205"} << noAnswer;
        QTest::newRow("MAP 5, with the extended session")
            << 5 << true << "1003" << 1 << check + QStringList{"3101FD0205", "1003"} << noAnswer;
        QTest::newRow("MAP 5, in the check after the extended session")
            << 5 << true << "010C" << 2 << check + QStringList{"3101FD0205", "1003", "010C"} << noAnswer;
    }
    void linkDropsDuringAnOperation()
    {
        QFETCH(int, slot);
        QFETCH(QString, dropOn);
        QFETCH(int, nth);
        QFETCH(QString, verdict);
        ecu().rpm = 0;
        connectStore();
        QFETCH(bool, extendedSession);
        ecu().plexmap.requiresExtendedSession = extendedSession;
        int seen = 0;
        connect(sim, &KLSimAdapter::commandReceived, this, [&](const QString &cmd) {
            if (cmd == dropOn && ++seen == nth)
                sim->dropClients();
        });
        if (slot == 0)
            run(store->readActiveMap(false));
        else
            run(store->selectMap(*KLMapSlots::fromRawValue(slot)));
        // The store hears of the drop, and says so, in one step.
        QTRY_VERIFY_WITH_TIMEOUT(!store->connection()->isConnected(), kltest::operationTimeoutMs);
        QTEST(sim->commands(), "commands");
        // The drop's own news may come before or after the verdict.
        QCOMPARE(QSet<QString>(toastLog.begin(), toastLog.end()),
                 (QSet<QString>{verdict, QStringLiteral("Adapter Disconnected | Wi-Fi adapter disconnected")}));
        QCOMPARE(haptics->fired, (slot == 0 ? QList<H>{H::warning} : QList<H>{H::detent, H::warning}));
        QVERIFY(!store->map()->isSwitchingMap());
        QVERIFY(!store->pausePollingForExclusiveCmd());
    }

    void secondOperationWaitsItsTurn()
    {
        ecu().plexmap.protocolVersion = 2; // the read takes two requests here
        connectStore();
        auto read = store->readActiveMap(false);
        auto select = store->selectMap(KLMapSlot::map3);
        QVERIFY(store->pausePollingForExclusiveCmd());
        QVERIFY(kltest::finish(std::move(read)));
        QVERIFY(kltest::finish(std::move(select)));
        QCOMPARE(sim->commands(), (QStringList{"22FD01", "3101FD0200", "3101FD0203", "3101FD0200"}));
        QCOMPARE(toastTitle(), QStringLiteral("Map Switch Confirmed"));
        QVERIFY(!store->map()->isSwitchingMap());
        QVERIFY(!store->pausePollingForExclusiveCmd());
    }

    // The probe takes its turn like any sequence: nothing of it goes out while another one owns
    // the adapter, and it runs once that one is done; the poll loop keeps away while it runs.
    void probeWaitsItsTurn()
    {
        connectStore();
        auto lease = kltest::run(store->adapterLease().acquire());
        QVERIFY(lease.has_value());
        auto probe = store->probeZeroRpmForImmoSafety();
        kltest::spin(100);
        QVERIFY(sim->commands().isEmpty());
        QVERIFY(!probe.isReady());
        lease.reset();
        QVERIFY(store->pausePollingForExclusiveCmd());
        run(std::move(probe));
        QCOMPARE(sim->commands(), (QStringList{"010C", "010D"}));
        QVERIFY(!store->pausePollingForExclusiveCmd());
        QVERIFY(toastLog.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAppStoreMap)
#include "tst_appstore_map.moc"
