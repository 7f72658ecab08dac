// The Dadu screen against the simulated engine on a manual clock: a tap on Start polls the engine
// through a full-throttle pull, and the screen's read-outs climb with it.
#include "DriveProfile.h"
#include "WindowFixture.h"

#include <QTest>

class TestDaduFlow : public QObject
{
    Q_OBJECT
    KLWindowFixture f;

private slots:
    void init() { QVERIFY(f.start()); }
    void cleanup() { f.stop(); }

    void startPollsAndTheReadoutsClimb()
    {
        QVERIFY(f.connectAndSetUp());
        f.playDriveFrom(KLSimDrivePhases::pull);
        QVERIFY(f.openWindow(KLAppStore::Tab::live));

        QQuickItem *button = f.find(QStringLiteral("pollButton"));
        QQuickItem *tacho = f.find(QStringLiteral("tachometer"));
        QQuickItem *line = f.find(QStringLiteral("pollingLine"));
        QVERIFY(button && tacho && line);
        QCOMPARE(line->property("text").toString(), QStringLiteral("Polling Paused · Tap Start"));
        f.tap(button);
        QVERIFY(f.live().isLivePolling());

        // One second into the pull, then two more: the gauge follows the store and climbs.
        for (int i = 0; i < 10; ++i)
            QVERIFY(f.passSleep(100));
        QVERIFY(kltest::waitUntil([&] { return f.loopAsleep(); }, kltest::operationTimeoutMs));
        const double early = tacho->property("rpm").toDouble();
        QCOMPARE(early, f.live().rpm());
        QVERIFY2(early > 1000, qPrintable(QString::number(early)));
        for (int i = 0; i < 20; ++i)
            QVERIFY(f.passSleep(100));
        QVERIFY(kltest::waitUntil([&] { return f.loopAsleep(); }, kltest::operationTimeoutMs));
        const double later = tacho->property("rpm").toDouble();
        QVERIFY2(later > early + 300, qPrintable(QStringLiteral("%1 -> %2").arg(early).arg(later)));
        QVERIFY(line->property("text").toString().startsWith(QStringLiteral("Polling 0x7E0 @ ")));

        // Pause stops it.
        f.tap(button);
        QVERIFY(kltest::waitUntil([&] { return !f.live().isLivePolling(); }, kltest::operationTimeoutMs));
        QCOMPARE(line->property("text").toString(), QStringLiteral("Polling Paused · Tap Start"));
    }
};

QTEST_MAIN(TestDaduFlow)
#include "tst_daduflow.moc"
