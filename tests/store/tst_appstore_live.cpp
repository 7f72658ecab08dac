// The live poll loop against the simulated engine, on a manual clock: the loop only moves on from
// its sleeps when the test lets the time pass.
#include "DriveProfile.h"
#include "FeatureTestAccess.h"
#include "StoreFixture.h"

#include <QPointF>
#include <QTest>

using H = KLHapticKind;
using A = KLFeatureTestAccess;

namespace {
// The requests of round n when PID 62 is asked and the pedal is read from `pedal`.
QStringList fullRound(int n, bool pid62, const QString &pedal = QStringLiteral("0149"))
{
    QStringList r{"010C", "010D", "010B", "0110", "0104", "0123", pedal};
    if (pid62)
        r << "0162";
    if (n % 4 == 0)
        r << "0105" << "010F";
    if (n % 12 == 0)
        r << "ATRV" << "0133" << "22FD01";
    return r;
}

QCoro::Task<> holdLease(KLAdapterLease &lease, std::optional<KLAdapterLease::Guard> &out)
{
    out = co_await lease.acquire();
}
} // namespace

class TestAppStoreLive : public QObject
{
    Q_OBJECT

    KLStoreFixture f;
    KLAppStore *store = nullptr;
    KLSimAdapter *sim = nullptr;

    KLLiveFeature &live() { return f.live(); }

    // Runs rounds 0 .. count - 1 from a fresh start and waits for the last to end.
    bool runRounds(int count)
    {
        store->startLivePolling();
        for (int i = 1; i < count; ++i)
            if (!f.passSleep())
                return false;
        return kltest::waitUntil([this] { return f.loopAsleep(); }, kltest::operationTimeoutMs);
    }
    QList<QStringList> rounds() const { return f.pollRoundsSince(0); }

private slots:
    void init()
    {
        QVERIFY(f.start());
        store = f.store.get();
        sim = f.sim.get();
    }
    void cleanup() { f.stop(); }

    void startOfflineOnlyToasts()
    {
        store->toggleLivePolling();
        QCOMPARE(f.toasts, QStringList{"Adapter Offline | Connect your Vgate vLinker MC+ or ELM327 first"});
        QCOMPARE(f.toastTone(), KLToastMessage::Tone::warn);
        QVERIFY(f.haptics->fired.isEmpty());
        QVERIFY(!live().isLivePolling());
        QVERIFY(!f.loopAsleep());
    }

    // PID 62 unanswered: asked in rounds 0 and 1 only.
    void requestOrderOfRounds()
    {
        QVERIFY(f.connectAndSetUp());
        sim->script(QStringLiteral("0162"), KLSimReply::fixed(QStringLiteral("NO DATA")));
        QVERIFY(runRounds(13));
        const auto r = rounds();
        QCOMPARE(r.size(), 13);
        QCOMPARE(r[0], fullRound(0, true));
        QCOMPARE(r[1], fullRound(1, true));
        QCOMPARE(r[2], fullRound(2, false));
        QCOMPARE(r[3], fullRound(3, false));
        QCOMPARE(r[4], fullRound(4, false));
        QCOMPARE(r[12], fullRound(12, false));
        QVERIFY(!live().torqueFromPid62());

        // What the standing car's rounds published.
        QCOMPARE(live().rpm(), 820.0);
        QVERIFY(live().hasLiveMaf() && live().hasLiveLoad04());
        QCOMPARE(live().coolantC(), 86.0);
        QCOMPARE(live().batteryVolts(), 12.6);
        QCOMPARE(live().pedalPct(), 0.0);
        QCOMPARE(live().livePowerSource(), QStringLiteral("IDLE"));
        QCOMPARE(live().pollHz(), 40.0); // one round per 25 ms sleep on the manual clock
        QVERIFY(store->map()->plexmapPatchDetected().value_or(false));
        // The poll loop talks to the adapter without logging.
        for (const auto &line : f.connection().consoleLog())
            QVERIFY(line.text != QLatin1String("010B"));
    }

    void shortRounds_data()
    {
        QTest::addColumn<int>("dyno");     // KLDynoState::Kind
        QTest::addColumn<int>("dragSource");
        QTest::addColumn<int>("drag");     // KLDragState::Kind
        QTest::addColumn<bool>("isShort");
        using D = KLDynoState::Kind;
        using G = KLDragState::Kind;
        const int gps = int(KLDragSource::gps), obd = int(KLDragSource::obd);
        QTest::newRow("dyno armed") << int(D::armed) << gps << int(G::idle) << true;
        QTest::newRow("dyno recording") << int(D::recording) << gps << int(G::idle) << true;
        QTest::newRow("dyno completed") << int(D::completed) << gps << int(G::idle) << false;
        QTest::newRow("OBD drag armed") << int(D::idle) << obd << int(G::armed) << true;
        QTest::newRow("OBD drag finished") << int(D::idle) << obd << int(G::finished) << true;
        QTest::newRow("OBD drag idle") << int(D::idle) << obd << int(G::idle) << false;
        QTest::newRow("GPS drag running") << int(D::idle) << gps << int(G::running) << false;
    }
    void shortRounds()
    {
        QFETCH(int, dyno);
        QFETCH(int, dragSource);
        QFETCH(int, drag);
        QFETCH(bool, isShort);
        QVERIFY(f.connectAndSetUp());
        A::setDynoState(*store->dyno(), {KLDynoState::Kind(dyno), 3});
        A::setDragSource(*store->drag(), KLDragSource(dragSource));
        A::setDragState(*store->drag(), {KLDragState::Kind(drag), {}, 1.0});
        QVERIFY(runRounds(2));
        const QStringList shortRound{"010C", "010D"};
        QCOMPARE(rounds(), (QList<QStringList>{isShort ? shortRound : fullRound(0, true),
                                               isShort ? shortRound : fullRound(1, true)}));
    }

    void pedalSwitchesToThrottleInRound2_data()
    {
        QTest::addColumn<bool>("answeredInRound2");
        QTest::newRow("PID 49 unanswered in round 2") << false;
        QTest::newRow("PID 49 answered in round 2") << true;
    }
    void pedalSwitchesToThrottleInRound2()
    {
        QFETCH(bool, answeredInRound2);
        QVERIFY(f.connectAndSetUp());
        f.ecu().setResponse(QByteArray::fromHex("0149"), std::nullopt); // NO DATA
        f.ecu().pedalPercent = 40;
        QVERIFY(runRounds(2));
        QVERIFY(live().usesPid49Pedal());
        if (answeredInRound2)
            f.ecu().clearResponses();
        QVERIFY(f.passSleep());
        QVERIFY(f.passSleep());
        QVERIFY(kltest::waitUntil([this] { return f.loopAsleep(); }, kltest::operationTimeoutMs));
        const auto r = rounds();
        QCOMPARE(r.size(), 4);
        QCOMPARE(r[2].at(6), QStringLiteral("0149"));
        QCOMPARE(r[3].at(6), answeredInRound2 ? QStringLiteral("0149") : QStringLiteral("0111"));
        QCOMPARE(live().usesPid49Pedal(), answeredInRound2);
        if (answeredInRound2) {
            // 40 % raw over the learnt 14.9-84.5 % travel.
            QVERIFY(std::abs(live().pedalPct() - (40.0 - 14.9) / 69.6 * 100) < 1.0);
        } else {
            QCOMPARE(live().pedalRawMinPct(), 0.0);
            QCOMPARE(live().pedalRawMaxPct(), 100.0);
            QVERIFY(std::abs(live().pedalPct() - 40.0) < 0.5); // the throttle PID as it reads
        }
    }

    void pedalNormalisation_data()
    {
        QTest::addColumn<double>("raw");
        QTest::addColumn<bool>("pid49");
        QTest::addColumn<double>("pct");
        QTest::newRow("20 % of 14.9-84.5") << 20.0 << true << 7.3276;
        QTest::newRow("15.4: below 0.8 is 0") << 15.4 << true << 0.0;
        QTest::newRow("84.5: full") << 84.5 << true << 100.0;
        QTest::newRow("PID 11 as read") << 37.0 << false << 37.0;
        QTest::newRow("PID 11 capped") << 120.0 << false << 100.0;
    }
    void pedalNormalisation()
    {
        QFETCH(double, raw);
        QFETCH(bool, pid49);
        QFETCH(double, pct);
        KLLiveFeature live;
        live.updateNormalizedPedal(raw, pid49);
        QVERIFY2(std::abs(live.pedalPct() - pct) < 1e-3, qPrintable(QString::number(live.pedalPct())));
        QCOMPARE(live.pedalRawPct(), raw);
    }

    // The gear is road speed per 1000 rpm, the median of the last 8 plausible samples; a jump of
    // more than 12 % starts over.
    void gearLearning_data()
    {
        QTest::addColumn<QList<QPointF>>("samples"); // (rpm, km/h)
        QTest::addColumn<double>("gear");
        QTest::addColumn<bool>("learnt");
        QTest::newRow("below 18 km/h") << QList<QPointF>{{2000, 17.9}} << 26.5 << false;
        QTest::newRow("below 1100 rpm") << QList<QPointF>{{1099, 30}} << 26.5 << false;
        QTest::newRow("slower than 7 per 1000") << QList<QPointF>{{4000, 27.9}} << 26.5 << false;
        QTest::newRow("faster than 70 per 1000") << QList<QPointF>{{1200, 84.1}} << 26.5 << false;
        QTest::newRow("one sample") << QList<QPointF>{{2000, 18}} << 9.0 << true;
        QTest::newRow("median") << QList<QPointF>{{2000, 50}, {2000, 52}, {2000, 51}} << 25.5 << true;
        QTest::newRow("a shift starts over") << QList<QPointF>{{2000, 50}, {2000, 52}, {2000, 60}} << 30.0 << true;
        QList<QPointF> nine;
        for (int k = 0; k < 9; ++k)
            nine << QPointF(2000, 40 + k); // 20, 20.5, ... 24 per 1000 rpm
        QTest::newRow("the last 8 kept") << nine << 22.5 << true;
    }
    void gearLearning()
    {
        QFETCH(QList<QPointF>, samples);
        QFETCH(double, gear);
        QFETCH(bool, learnt);
        KLLiveFeature live;
        double t = 1000;
        for (const QPointF &s : samples) {
            A::setRpm(live, s.x());
            live.takeSpeedSample(t += 0.1, s.y());
        }
        QCOMPARE(live.liveGearKmhPer1000Rpm(), gear);
        QCOMPARE(live.liveGearAutoCalibrated(), learnt);
    }

    // A sequence that owns the adapter stops the round at once: nothing of the loop goes out
    // while it holds the lease, and the loop goes on with a new round afterwards, which makes the
    // first round's reads that the cut one did not get to.
    void noRequestWhileTheLeaseIsHeld()
    {
        QVERIFY(f.connectAndSetUp());
        std::optional<KLAdapterLease::Guard> lease;
        std::optional<QCoro::Task<>> taking;
        connect(sim, &KLSimAdapter::commandReceived, this, [&](const QString &cmd) {
            if (cmd == QLatin1String("0110") && !taking)
                taking.emplace(holdLease(store->adapterLease(), lease));
        });
        store->startLivePolling();
        QVERIFY(kltest::waitUntil([&] { return lease.has_value(); }, kltest::operationTimeoutMs));
        QVERIFY(store->pausePollingForExclusiveCmd());
        for (int i = 0; i < 5; ++i)
            QVERIFY(f.passSleep());
        QCOMPARE(sim->commands(), (QStringList{"010C", "010D", "010B", "0110"}));
        QVERIFY(live().isLivePolling());

        lease.reset();
        QVERIFY(f.passSleep());
        QVERIFY(kltest::waitUntil([&] { return rounds().size() == 2 && f.loopAsleep(); }, kltest::operationTimeoutMs));
        QCOMPARE(rounds().last(), fullRound(0, true));
    }

    // The reads a loop makes only in its first rounds (PID 62 twice, the voltage, baro and map
    // status once, the pedal's choice on its third read) and the every-4th and every-12th reads
    // count the full rounds that got to them. The opening rounds: F full, C and M cut by a Verify
    // at 0110 and at 0133, S short because the dyno started the loop. Cut and short rounds use
    // none of those reads up; a group of reads cut midway is read whole in the next full round.
    void pollDecisionsCountFullRounds_data()
    {
        QTest::addColumn<QString>("opening");
        QTest::addColumn<QList<QStringList>>("expected");
        // The k-th full round of an ECU that answers neither PID 49 nor PID 62.
        const auto full = [](int k) { return fullRound(k, k < 2, k < 3 ? "0149" : "0111"); };
        const QStringList base{"010C", "010D", "010B", "0110"};
        const QStringList cutAt0110 = base + QStringList{"22FD01"}; // the Verify's read follows
        const QStringList shortRound{"010C", "010D"};

        QTest::newRow("Verify in round 2")
            << "FFC" << QList<QStringList>{full(0), full(1), cutAt0110, full(2), full(3), full(4), full(5)};
        QTest::newRow("Verify in rounds 0 and 1")
            << "CC" << QList<QStringList>{cutAt0110, cutAt0110, full(0), full(1), full(2), full(3), full(4)};
        QTest::newRow("loop started by the dyno")
            << "SSS" << QList<QStringList>{shortRound, shortRound, shortRound, full(0), full(1), full(2), full(3), full(4)};
        // Cut after the baro read: the map status did not go out (the 22FD01 is the Verify's), so
        // the next full round reads the voltage, baro and map status again.
        QStringList cutAtBaro = full(0);
        cutAtBaro.removeLast();
        cutAtBaro << "22FD01";
        const QStringList statusMadeUp = base + QStringList{"0104", "0123", "0149", "0162", "ATRV", "0133", "22FD01"};
        QTest::newRow("Verify during the first status reads")
            << "M" << QList<QStringList>{cutAtBaro, statusMadeUp, full(2), full(3), full(4)};
    }
    void pollDecisionsCountFullRounds()
    {
        QFETCH(QString, opening);
        QFETCH(QList<QStringList>, expected);
        QVERIFY(f.connectAndSetUp());
        f.ecu().setResponse(QByteArray::fromHex("0149"), std::nullopt);
        f.ecu().setResponse(QByteArray::fromHex("0162"), std::nullopt);
        f.ecu().pedalPercent = 40;
        sim->batteryVoltage = QStringLiteral("13.4V"); // only the loop's ATRV reads this

        int round = -1;
        std::vector<QCoro::Task<>> verifies;
        connect(sim, &KLSimAdapter::commandReceived, this, [&](const QString &cmd) {
            if (cmd == QLatin1String("010C"))
                ++round;
            const QChar kind = round < opening.size() ? opening.at(round) : QLatin1Char('F');
            if ((kind == QLatin1Char('C') && cmd == QLatin1String("0110")) ||
                (kind == QLatin1Char('M') && cmd == QLatin1String("0133")))
                verifies.push_back(store->readActiveMap(false));
        });
        const qsizetype shortRounds = opening.count(QLatin1Char('S'));
        if (shortRounds > 0)
            store->armDynoPull();
        else
            store->startLivePolling();
        const auto verifiesDone = [&] {
            return std::all_of(verifies.begin(), verifies.end(), [](const QCoro::Task<> &t) { return t.isReady(); });
        };
        // Lets the loop go on from each sleep until the rounds are in; a Verify runs on real time.
        QVERIFY(kltest::waitUntil(
            [&] {
                if (!f.loopAsleep() || !verifiesDone())
                    return false;
                if (rounds().size() == expected.size())
                    return true;
                if (rounds().size() == shortRounds && f.dyno().dynoState().kind != KLDynoState::Kind::idle)
                    store->resetDyno();
                f.clock->advance(*f.clock->nextDueInMs());
                return false;
            },
            kltest::operationTimeoutMs));
        QCOMPARE(rounds(), expected);
        QVERIFY(!live().usesPid49Pedal());
        QVERIFY(std::abs(live().pedalPct() - 40.0) < 0.5);
        QVERIFY(!live().torqueFromPid62());
        QCOMPARE(live().batteryVolts(), 13.4);
        QCOMPARE(live().coolantC(), 86.0);
    }

    void startTwiceIsOneLoop()
    {
        QVERIFY(f.connectAndSetUp());
        store->startLivePolling();
        store->toggleLivePolling(); // running: stops
        QVERIFY(!live().isLivePolling());
        store->startLivePolling();
        store->startLivePolling();
        QCOMPARE(f.haptics->fired, (QList<H>{H::tap, H::tap}));
        QVERIFY(live().isLivePolling());
        // Round 0 of the stopped loop and of the running one, then one round per sleep.
        QVERIFY(kltest::waitUntil([&] { return rounds().size() == 2 && f.loopAsleep(); }, kltest::operationTimeoutMs));
        QVERIFY(f.passSleep());
        QVERIFY(kltest::waitUntil([&] { return f.loopAsleep(); }, kltest::operationTimeoutMs));
        QCOMPARE(rounds().size(), 3);
        QCOMPARE(rounds().last(), fullRound(1, true));
    }

    // A stop and a start while the old loop is inside a round: the old loop finishes that round
    // and ends, and its end must not mark the new loop stopped.
    void stopAndStartAtOnce()
    {
        QVERIFY(f.connectAndSetUp());
        bool restarted = false;
        connect(sim, &KLSimAdapter::commandReceived, this, [&](const QString &cmd) {
            if (cmd == QLatin1String("0123") && !restarted) {
                restarted = true;
                store->stopLivePolling();
                store->startLivePolling();
            }
        });
        store->startLivePolling();
        // The old loop's round 0 and the new loop's round 0 both end; the old loop then ends.
        QVERIFY(kltest::waitUntil([&] { return sim->commands().count(QStringLiteral("0162")) == 2 && f.loopAsleep(); },
                                  kltest::operationTimeoutMs));
        QVERIFY(live().isLivePolling());
        for (int round = 1; round <= 3; ++round) {
            const qsizetype before = rounds().size();
            QVERIFY(f.passSleep());
            QVERIFY(kltest::waitUntil([&] { return f.loopAsleep(); }, kltest::operationTimeoutMs));
            QCOMPARE(rounds().size(), before + 1); // exactly one loop left
            QCOMPARE(rounds().last(), fullRound(round, true));
            QVERIFY(live().isLivePolling());
        }
        // And it still stops: its sleep ends at once and no other follows.
        store->stopLivePolling();
        QVERIFY(!f.loopAsleep());
        const qsizetype sent = sim->commands().size();
        kltest::spin(20);
        QCOMPARE(sim->commands().size(), sent);
    }

    void linkDropsMidRound()
    {
        QVERIFY(f.connectAndSetUp());
        KLSimReply drop;
        drop.closeMidAnswer = true;
        sim->script(QStringLiteral("0104"), drop);
        store->startLivePolling();
        QVERIFY(kltest::waitUntil([&] { return !live().isLivePolling(); }, kltest::operationTimeoutMs));
        QVERIFY(kltest::waitUntil([&] { return f.toastTitle() == QLatin1String("Adapter Disconnected"); },
                                  kltest::operationTimeoutMs));
        QCOMPARE(live().pollHz(), 0.0);
        QCOMPARE(sim->commands().last(), QStringLiteral("0104"));

        // Nothing of the old loop is left in the way of a new one.
        sim->clearScripts();
        QVERIFY(f.connectAndSetUp());
        QVERIFY(runRounds(1));
        QVERIFY(live().isLivePolling());
        QCOMPARE(rounds().last(), fullRound(0, true));
    }

    void gearLearningAndWindow()
    {
        // Speed 53 km/h at 2000 rpm: 26.5 km/h per 1000 rpm.
        QVERIFY(f.connectAndSetUp());
        f.ecu().applyState(klSimEngineState(2000, 53, 30));
        QVERIFY(runRounds(3));
        QVERIFY(live().liveGearAutoCalibrated());
        QCOMPARE(live().liveGearKmhPer1000Rpm(), 26.5);
        // A jump of 15 %: the new ratio alone.
        f.ecu().applyState(klSimEngineState(2000, 61, 30));
        QVERIFY(f.passSleep());
        QVERIFY(kltest::waitUntil([&] { return f.loopAsleep(); }, kltest::operationTimeoutMs));
        QCOMPARE(live().liveGearKmhPer1000Rpm(), 30.5);
    }

    // The drive's full-throttle pull gives a physics figure of a plausible size; the gear is
    // learnt from it.
    void pullOfTheDrive()
    {
        QVERIFY(f.connectAndSetUp());
        f.playDriveFrom(KLSimDrivePhases::pull - 0.5);
        store->startLivePolling();
        for (int i = 0; i < 40; ++i) // 4 s of the pull, a round every 100 ms
            QVERIFY(f.passSleep(100));
        QVERIFY(kltest::waitUntil([&] { return f.loopAsleep(); }, kltest::operationTimeoutMs));
        QVERIFY(std::abs(live().liveGearKmhPer1000Rpm() - klSimDrivePullGearKmhPer1000) < 0.5);
        QCOMPARE(live().livePowerSource(), QStringLiteral("PHYS 1990kg"));
        QVERIFY2(live().livePowerCv() > 100 && live().livePowerCv() < 300, qPrintable(QString::number(live().livePowerCv())));
        QVERIFY(live().liveComputedNm() > 250 && live().liveComputedNm() < 700);
        QVERIFY(live().boostBar() > 1.0);
    }
};

QTEST_GUILESS_MAIN(TestAppStoreLive)
#include "tst_appstore_live.moc"
