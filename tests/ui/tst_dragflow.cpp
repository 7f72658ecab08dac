// The Drag screen against the simulated engine on a manual clock: taps choose the OBD speed and
// arm the timer, the drive's pull-away from a standstill is timed to 100 km/h, and the run lands
// on the screen as the card's final time and the first personal best.
#include "DriveProfile.h"
#include "WindowFixture.h"
#include "link/CFormat.h"

#include <QTest>

class TestDragFlow : public QObject
{
    Q_OBJECT
    KLWindowFixture f;

private slots:
    void init() { QVERIFY(f.start()); }
    void cleanup() { f.stop(); }

    void obdZeroToHundredEndsWithARecord()
    {
        QVERIFY(f.connectAndSetUp());
        f.playDriveFrom(KLSimDrivePhases::pullAway - 2.0); // standing, then pulling away
        QVERIFY(f.openWindow(KLAppStore::Tab::drag));
        QVERIFY(kltest::waitUntil([&] { return f.find(QStringLiteral("armButton")) != nullptr; },
                                  kltest::setUpTimeoutMs));

        f.tap(f.find(QStringLiteral("source_OBD 010D")));
        QCOMPARE(f.drag().dragSource(), KLDragSource::obd);
        QQuickItem *empty = f.find(QStringLiteral("emptyRecords"));
        QVERIFY(empty && empty->isVisible());
        f.tap(f.find(QStringLiteral("armButton")));
        QVERIFY(f.live().isLivePolling());
        QQuickItem *badge = f.find(QStringLiteral("stateBadge"));
        QQuickItem *time = f.find(QStringLiteral("timeText"));
        QVERIFY(badge && time);
        QCOMPARE(badge->property("text").toString(), QStringLiteral("ARMED"));

        for (int i = 0; i < 400 && f.drag().dragState().kind != KLDragState::Kind::finished; ++i)
            QVERIFY(f.nextRound());
        QCOMPARE(f.drag().dragState().kind, KLDragState::Kind::finished);
        QCOMPARE(badge->property("text").toString(), QStringLiteral("FINISHED"));
        const double elapsed = f.drag().dragElapsedSec();
        QVERIFY2(elapsed > 8 && elapsed < 25, qPrintable(QString::number(elapsed)));
        QCOMPARE(time->property("text").toString(), klFormat("%05.2f", elapsed));

        QVERIFY(!empty->isVisible());
        QQuickItem *row = f.find(QStringLiteral("record"));
        QVERIFY(row);
        QCOMPARE(f.find(row, QStringLiteral("recordTime"))->property("text").toString(), klFormat("%.2f s", elapsed));
        QVERIFY(f.find(row, QStringLiteral("recordDetail"))->property("text").toString().startsWith(QStringLiteral("OBD 010D · Peak ")));
        QCOMPARE(f.find(QStringLiteral("recordsHeader"))->property("trailing").toString(), QStringLiteral("1 saved"));
    }
};

QTEST_MAIN(TestDragFlow)
#include "tst_dragflow.moc"
