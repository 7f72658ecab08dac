// The Dyno screen against the simulated engine on a manual clock: a tap on Arm before the drive's
// full-throttle pull records it, the store ends the pull at the top of the window, and the screen
// shows the peaks and the saved run on its list.
#include "DriveProfile.h"
#include "WindowFixture.h"
#include "link/CFormat.h"

#include <QTest>

class TestDynoFlow : public QObject
{
    Q_OBJECT
    KLWindowFixture f;

private slots:
    void init() { QVERIFY(f.start()); }
    void cleanup() { f.stop(); }

    void armedPullEndsInASavedRun()
    {
        QVERIFY(f.connectAndSetUp());
        f.playDriveFrom(KLSimDrivePhases::pull - 1.0);
        QVERIFY(f.openWindow(KLAppStore::Tab::dyno));

        QQuickItem *primary = f.find(QStringLiteral("primaryButton"));
        QQuickItem *label = f.find(QStringLiteral("primaryLabel"));
        QQuickItem *state = f.find(QStringLiteral("stateText"));
        QQuickItem *saved = f.find(QStringLiteral("savedPulls"));
        QVERIFY(primary && label && state && saved);
        QCOMPARE(state->property("text").toString(), QStringLiteral("STANDBY"));
        QVERIFY(!saved->isVisible());

        f.tap(primary);
        QCOMPARE(f.dyno().dynoState(), KLDynoState::armed());
        QCOMPARE(label->property("text").toString(), QStringLiteral("Finish & Compute Pull"));
        QVERIFY(f.live().isLivePolling());

        bool sawRecording = false;
        for (int i = 0; i < 300 && f.dyno().dynoState().kind != KLDynoState::Kind::completed; ++i) {
            QVERIFY(f.passSleep(100));
            sawRecording = sawRecording || state->property("text").toString().startsWith(QStringLiteral("REC · "));
        }
        QVERIFY(sawRecording);
        QCOMPARE(f.dyno().dynoState(), KLDynoState::completed());
        QCOMPARE(state->property("text").toString(), QStringLiteral("COMPLETE"));
        QCOMPARE(label->property("text").toString(), QStringLiteral("Arm 3rd-Gear Pull"));

        // The run is on the list, with the peaks the card shows.
        QCOMPARE(f.dyno().savedDynoRuns().size(), 1);
        QVERIFY(kltest::waitUntil([&] { return saved->isVisible(); }, kltest::operationTimeoutMs));
        QQuickItem *runPeaks = f.find(saved, QStringLiteral("runPeaks"));
        QVERIFY(runPeaks);
        const KLDynoRun &run = f.dyno().savedDynoRuns().first();
        QVERIFY(runPeaks->property("text").toString().startsWith(klFormat("%.0f CV", run.peakHp)));
        QQuickItem *header = f.find(saved, QStringLiteral("trailing"));
        QVERIFY(header);
        QCOMPARE(header->property("text").toString(), QStringLiteral("1 runs"));
    }
};

QTEST_MAIN(TestDynoFlow)
#include "tst_dynoflow.moc"
