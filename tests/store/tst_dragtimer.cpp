/*
 * Drives the drag timer with hand-made speed samples and checks the events it returns, its state,
 * and the launch and finish times it interpolates. It also checks the standstill rule, peak G,
 * distance, the armed message and the order of stored records. Each sample is fed with the run's
 * start and end speeds. A run launches when the speed crosses the start (1.8 km/h when the start
 * is 0) and finishes when it reaches the end. Both times fall between the two samples either side
 * of the crossing, and an idle or finished timer leaves every further sample alone.
 */
#include "store/DragTimer.h"

#include <QTest>

using Event = KLDragTimer::Event;
using Kind = KLDragState::Kind;

namespace {
// One sample as the timer is fed it: a speed in km/h and a time in seconds.
struct Step {
    double speedKmh;
    double t;
};
} // namespace
// Registers the list type so that it can be a QTest data column.
Q_DECLARE_METATYPE(QList<Step>)

class TestDragTimer : public QObject
{
    Q_OBJECT
private slots:
    // Each row here feeds launchAndFinish below; QTest pairs the two by the _data suffix.
    void launchAndFinish_data();
    void launchAndFinish();
    void standstillConfirmation();
    void peakGIgnoresJumpsButIntegrates();
    void idleAndFinishedIgnoreSamples();
    void armedMessages();
    void records();
};

// Runs of samples after arming: where the run launched (as its elapsed time at the last sample
// before the finish) and its final time.
void TestDragTimer::launchAndFinish_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<int>("launchStep"); // -1: never
    QTest::addColumn<double>("launchTime");
    QTest::addColumn<double>("finishElapsed"); // < 0: not finished

    // 1.8 km/h lies 1.8/5 = 0.36 of the way from 0 to 5 km/h, so the launch is at 10.0 + 0.36 ×
    // 0.5 = 10.18 s, and the elapsed time at 10.5 s is 0.32 s.
    QTest::newRow("standing start 0 → 5 km/h in 0.5 s: launch at 1.8/5")
        << 0.0 << 100.0 << QList<Step>{{0, 10.0}, {5, 10.5}} << 1 << 10.18 << -1.0;
    QTest::newRow("first sample already rolling: launches at it")
        << 0.0 << 100.0 << QList<Step>{{4, 10.0}} << 0 << 10.0 << -1.0;
    // 60 km/h is halfway between 58 and 62, so the launch is at 20.2 s; the next row never
    // launches because its first sample is already above the start.
    QTest::newRow("rolling 60–130, 58 → 62: halfway")
        << 60.0 << 130.0 << QList<Step>{{58, 20.0}, {62, 20.4}} << 1 << 20.2 << -1.0;
    QTest::newRow("rolling 60–130 armed at 61: 61 → 65 does not launch")
        << 60.0 << 130.0 << QList<Step>{{61, 20.0}, {65, 20.4}, {70, 20.8}} << -1 << 0.0 << -1.0;
    // Launch at 1.0 s, where the speed is exactly 1.8 km/h; 100 km/h falls halfway between 8.0 and
    // 8.2 s, so 8.1 − 1.0 = 7.1 s.
    QTest::newRow("0–100 finish 98 → 102: halfway")
        << 0.0 << 100.0 << QList<Step>{{0, 0.0}, {1.8, 1.0}, {50, 4.0}, {98, 8.0}, {102, 8.2}} << 1 << 1.0 << 7.1;
    // 100 km/h is crossed halfway between 0 and 1 s (launch 0.5 s), and 200 km/h is reached
    // exactly at 9 s, giving 8.5 s.
    QTest::newRow("finish sample at the end speed exactly")
        << 100.0 << 200.0 << QList<Step>{{90, 0.0}, {110, 1.0}, {200, 9.0}} << 1 << 0.5 << 8.5;
    // Launch exactly at 2.0 s on 60 km/h, and the finish at 2.005 s would be 0.005 s, which is
    // raised to the 0.01 floor.
    QTest::newRow("a time below 0.01 s is stored as 0.01")
        << 60.0 << 61.0 << QList<Step>{{50, 1.0}, {60, 2.0}, {61, 2.005}} << 1 << 2.0 << 0.01;
}

void TestDragTimer::launchAndFinish()
{
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(QList<Step>, steps);
    QFETCH(int, launchStep);
    QFETCH(double, launchTime);
    QFETCH(double, finishElapsed);

    // Arming with true lets a standing start launch without first seeing a stop, as the second row
    // shows.
    KLDragTimer timer;
    timer.arm(start, true);
    for (int k = 0; k < steps.size(); ++k) {
        const Event e = timer.feed(steps[k].speedKmh, steps[k].t, start, end);
        if (k == launchStep) {
            QCOMPARE(e, Event::launched);
            QCOMPARE(timer.state().kind, Kind::running);
            // At the launch sample the elapsed time is that sample's time minus the interpolated
            // launch time, e.g. 10.5 − 10.18 = 0.32 s.
            QVERIFY2(std::abs(timer.elapsedSec() - (steps[k].t - launchTime)) < 1e-9,
                     qPrintable(QString::number(timer.elapsedSec())));
        } else if (k == steps.size() - 1 && finishElapsed >= 0) {
            QCOMPARE(e, Event::finished);
        } else {
            QCOMPARE(e, Event::none);
        }
    }
    // A run that never crossed its start must still be armed after the last sample.
    if (launchStep < 0)
        QCOMPARE(timer.state().kind, Kind::armed);
    if (finishElapsed >= 0) {
        QCOMPARE(timer.state().kind, Kind::finished);
        QVERIFY2(std::abs(timer.elapsedSec() - finishElapsed) < 1e-9, qPrintable(QString::number(timer.elapsedSec())));
        // The published state carries the same final time as the accessor.
        QCOMPARE(timer.state().elapsedSec, timer.elapsedSec());
    }
}

// 0–100 armed while rolling at 3 km/h: a stop confirms, then 1.2 → 2.4 launches at the midpoint.
void TestDragTimer::standstillConfirmation()
{
    KLDragTimer timer;
    // Arming with false makes the timer wait for a stop below 1.5 km/h before any launch can
    // count.
    timer.arm(0, false);
    QCOMPARE(timer.state(), KLDragState::armed("Come to a complete stop (< 1.5 km/h)"));
    QCOMPARE(timer.feed(3, 1.0, 0, 100), Event::none);
    // 40 km/h crosses 1.8 km/h, but without a confirmed stop nothing launches.
    QCOMPARE(timer.feed(40, 1.5, 0, 100), Event::none); // never stopped: no launch
    // 1.0 km/h is below 1.5 km/h, so the stop is confirmed and the message changes.
    QCOMPARE(timer.feed(1.0, 5.0, 0, 100), Event::standstillConfirmed);
    QCOMPARE(timer.state(), KLDragState::armed("Ready — Launch whenever ready"));
    QVERIFY(timer.standstillConfirmed());
    QCOMPARE(timer.feed(1.2, 6.0, 0, 100), Event::none);
    // 1.8 km/h is the midpoint of 1.2 and 2.4, so the launch is at 6.2 s and 0.2 s has elapsed at
    // 6.4 s.
    QCOMPARE(timer.feed(2.4, 6.4, 0, 100), Event::launched);
    QVERIFY(std::abs(timer.elapsedSec() - 0.2) < 1e-9);

    // Reset keeps the standstill; a new arm decides it afresh.
    timer.reset();
    QCOMPARE(timer.state(), KLDragState::idle());
    QVERIFY(timer.standstillConfirmed());
    timer.arm(0, false);
    QVERIFY(!timer.standstillConfirmed());
}

// A 4 G step (a jumping GPS fix) does not set the peak but still counts for the distance.
void TestDragTimer::peakGIgnoresJumpsButIntegrates()
{
    KLDragTimer timer;
    // Fed with an end of 200 km/h, which is never reached here, so the run stays running
    // throughout.
    timer.arm(0, true);
    timer.feed(0, 0.0, 0, 200);
    timer.feed(3.6, 0.5, 0, 200); // launch; 1 m/s
    timer.feed(3.6 * 5.905, 1.5, 0, 200); // +4.905 m/s in 1 s: 0.5 G
    // 4.905 m/s gained in 1 s is 4.905 / 9.80665 = 0.5 G, the expected peak.
    QVERIFY(std::abs(timer.peakG() - 4.905 / 9.80665) < 1e-9);
    // The distance is the trapezoid between the two samples after launch: (1 + 5.905) / 2 × 1 s.
    QVERIFY(std::abs(timer.distanceM() - (1 + 5.905) / 2) < 1e-9);
    const double before = timer.distanceM();
    timer.feed(3.6 * (5.905 + 4 * 9.80665 * 0.5), 2.0, 0, 200); // 4 G over 0.5 s
    // The 4 G step leaves the peak at 0.5 G.
    QVERIFY(std::abs(timer.peakG() - 4.905 / 9.80665) < 1e-9);
    // That same step still adds its trapezoid, 0.5 s times the mean of the two speeds.
    QVERIFY(std::abs(timer.distanceM() - (before + 0.5 * (5.905 + 5.905 + 4 * 9.80665 * 0.5) / 2)) < 1e-9);
}

void TestDragTimer::idleAndFinishedIgnoreSamples()
{
    KLDragTimer timer;
    // An idle timer returns no event even when the speed passes the start.
    QCOMPARE(timer.feed(0, 0, 0, 100), Event::none);
    QCOMPARE(timer.feed(50, 1, 0, 100), Event::none);
    QCOMPARE(timer.state(), KLDragState::idle());

    timer.arm(0, true);
    timer.feed(0, 0, 0, 100);
    timer.feed(50, 2, 0, 100);
    // 120 km/h passes the 100 km/h end, so the run finishes here.
    QCOMPARE(timer.feed(120, 4, 0, 100), Event::finished);
    const KLDragState done = timer.state();
    const double distance = timer.distanceM();
    QCOMPARE(timer.feed(0, 5, 0, 100), Event::none);
    QCOMPARE(timer.feed(150, 6, 0, 100), Event::none);
    // After the finish neither the state nor the distance moves.
    QCOMPARE(timer.state(), done);
    QCOMPARE(timer.distanceM(), distance);
}

void TestDragTimer::armedMessages()
{
    QCOMPARE(KLDragTimer::armedMessage(100, true), QString("Accelerate through 100 km/h to auto-start"));
    // The speed is cut to a whole number, so 60.9 shows as 60.
    QCOMPARE(KLDragTimer::armedMessage(60.9, true), QString("Accelerate through 60 km/h to auto-start"));
    // Infinity is capped at 1e15 in the text.
    QCOMPARE(KLDragTimer::armedMessage(qInf(), true), QString("Accelerate through 1000000000000000 km/h to auto-start"));
    QCOMPARE(KLDragTimer::wholeKmh(qQNaN()), qint64(0));
    // NaN gives 0, and huge negatives are capped at −1e15.
    QCOMPARE(KLDragTimer::wholeKmh(-1e300), qint64(-1e15));
}

// Fastest first, at most 30: a 31st slower run is dropped at once; an equal time sorts after
// the run that had it first.
void TestDragTimer::records()
{
    QList<KLDragRecord> records;
    for (int k = 0; k < 30; ++k) {
        KLDragRecord r;
        r.id = QUuid::createUuid();
        // Times 5.0 to 9.5 s in 0.5 s steps, each used three times.
        r.elapsedSec = 5.0 + (k % 10) * 0.5; // equal times among them
        KLDragTimer::insertRecord(records, r, 30);
    }
    QCOMPARE(records.size(), 30);
    for (qsizetype k = 1; k < records.size(); ++k)
        QVERIFY(records[k].elapsedSec >= records[k - 1].elapsedSec);

    const auto before = records;
    KLDragRecord slow;
    slow.id = QUuid::createUuid();
    slow.elapsedSec = 20;
    // 20 s is slower than all 30 kept runs, so the full list stays as it was.
    KLDragTimer::insertRecord(records, slow, 30);
    QCOMPARE(records, before);

    KLDragRecord tie;
    tie.id = QUuid::createUuid();
    tie.elapsedSec = 5.0;
    // The tie goes in after the three earlier 5.0 s runs, and the slowest run, before[29], falls
    // off the end.
    KLDragTimer::insertRecord(records, tie, 30);
    QCOMPARE(records.size(), 30);
    QCOMPARE(records[0], before[0]);
    QCOMPARE(records[1], before[1]);
    QCOMPARE(records[2], before[2]);
    QCOMPARE(records[3], tie); // after the three earlier 5.0 s runs
    QCOMPARE(records.last(), before[28]);
}

QTEST_GUILESS_MAIN(TestDragTimer)
#include "tst_dragtimer.moc"
