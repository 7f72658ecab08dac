// The road dyno and the OBD drag timer fed by the real poll loop, against the simulator playing
// its drive, on a manual clock: a round every 100 ms of the clock.
#include "DriveProfile.h"
#include "StoreFixture.h"

#include <QTest>

class TestAppStoreDynoDragLive : public QObject
{
    Q_OBJECT

    KLStoreFixture f;
    KLAppStore *store = nullptr;
    KLSimAdapter *sim = nullptr;

    QList<QStringList> roundsSince(qsizetype from) const { return f.pollRoundsSince(from); }

private slots:
    void init()
    {
        QVERIFY(f.start());
        store = f.store.get();
        sim = f.sim.get();
        QVERIFY(f.connectAndSetUp());
    }
    void cleanup() { f.stop(); }

    // Armed before the drive's full-throttle pull: the loop starts, runs short rounds, records
    // from 1600 rpm and ends the pull itself at 4400 rpm; the run is saved and read back after a
    // restart.
    void dynoPullOfTheDrive()
    {
        f.playDriveFrom(KLSimDrivePhases::pull - 1.0);
        const qsizetype before = sim->commands().size();
        store->armDynoPull();
        QVERIFY(f.live().isLivePolling());
        for (int i = 0; i < 300 && f.dyno().dynoState().kind != KLDynoState::Kind::completed; ++i)
            QVERIFY(f.nextRound());
        QCOMPARE(f.dyno().dynoState(), KLDynoState::completed());

        for (const QStringList &round : roundsSince(before))
            QCOMPARE(round, (QStringList{"010C", "010D"}));
        const auto &points = f.dyno().currentDynoPoints();
        QVERIFY2(points.size() > 50, qPrintable(QString::number(points.size())));
        QVERIFY(points.first().rpm >= 1600 && points.first().rpm < 1700);
        QVERIFY(points.last().rpm > 4200 && points.last().rpm < 4400);
        QVERIFY(std::abs(f.live().liveGearKmhPer1000Rpm() - klSimDrivePullGearKmhPer1000) < 0.5);
        QVERIFY2(f.dyno().peakDynoHp() > 100 && f.dyno().peakDynoHp() < 400, qPrintable(QString::number(f.dyno().peakDynoHp())));
        QVERIFY(f.dyno().peakDynoNm() > 250 && f.dyno().peakDynoNm() < 800);

        const KLDynoRun run = f.dyno().savedDynoRuns().first();
        f.restartStore();
        QCOMPARE(f.dyno().savedDynoRuns().size(), 1);
        QCOMPARE(f.dyno().savedDynoRuns().first().id, run.id);
        QCOMPARE(f.dyno().savedDynoRuns().first().peakHp, run.peakHp);
    }

    // 0–100 km/h on the OBD speed: arming starts the loop, the run launches and finishes; the
    // rounds stay short while the run sits finished, and the next round after a reset is full.
    void obdDragRunOfTheDrive()
    {
        f.playDriveFrom(KLSimDrivePhases::pullAway - 2.0);
        store->setDragSource("OBD 010D");
        store->armDragTimer();
        QVERIFY(f.live().isLivePolling());
        const qsizetype before = sim->commands().size();
        for (int i = 0; i < 400 && f.drag().dragState().kind != KLDragState::Kind::finished; ++i)
            QVERIFY(f.nextRound());
        QCOMPARE(f.drag().dragState().kind, KLDragState::Kind::finished);
        const double elapsed = f.drag().dragElapsedSec();
        QVERIFY2(elapsed > 8 && elapsed < 25, qPrintable(QString::number(elapsed)));
        QCOMPARE(f.drag().dragRecords().size(), 1);
        QCOMPARE(f.drag().dragRecords().first().source, QString("OBD 010D"));
        QVERIFY(f.drag().dragDistanceM() > 100);

        for (int i = 0; i < 3; ++i)
            QVERIFY(f.nextRound());
        for (const QStringList &round : roundsSince(before))
            QCOMPARE(round, (QStringList{"010C", "010D"}));
        QCOMPARE(f.drag().dragState(), KLDragState::finished(elapsed));

        store->resetDragTimer();
        const qsizetype afterReset = sim->commands().size();
        QVERIFY(f.nextRound());
        QVERIFY(roundsSince(afterReset).first().contains("010B"));
    }
};

QTEST_GUILESS_MAIN(TestAppStoreDynoDragLive)
#include "tst_appstore_dynodrag_live.moc"
