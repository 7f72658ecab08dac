// The Dyno screen against the simulated engine on a manual clock: a tap on Arm before the drive's
// full-throttle pull records it, the store ends the pull at the top of the window, and the screen
// shows the peaks and the saved run on its list.
#include "DriveProfile.h"
#include "StoreFixture.h"
#include "link/CFormat.h"
#include "ui/ContentViewLoader.h"
#include "ui/UiSupport.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Kylith_UiPlugin)

class TestDynoFlow : public QObject
{
    Q_OBJECT
    KLStoreFixture f;

    bool loopAsleep() const
    {
        const auto due = f.clock->nextDueInMs();
        return due && *due <= KLAppStore::pollPauseMs;
    }
    bool nextRound()
    {
        if (!kltest::waitUntil([this] { return loopAsleep(); }, kltest::operationTimeoutMs))
            return false;
        f.clock->advance(std::max<qint64>(100, *f.clock->nextDueInMs()));
        return true;
    }
    // By the visual tree: a loaded screen's items are not QObject children of the window's.
    static QQuickItem *find(QQuickItem *item, const char *name)
    {
        if (item->objectName() == QLatin1String(name))
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = find(child, name))
                return found;
        return nullptr;
    }
    static QQuickItem *find(QQuickWindow *window, const char *name) { return find(window->contentItem(), name); }
    static void tap(QQuickWindow *window, QQuickItem *item)
    {
        QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene(item->boundingRect().center()).toPoint());
    }

private slots:
    void init() { QVERIFY(f.start()); }
    void cleanup() { f.stop(); }

    void armedPullEndsInASavedRun()
    {
        QVERIFY(f.connectAndSetUp());
        const QDateTime start = f.clock->now();
        const double offset = KLSimDrivePhases::pull - 1.0;
        f.ecu().followDrive([&] { return offset + double(start.msecsTo(f.clock->now())) / 1000.0; });

        QQmlApplicationEngine engine;
        QVERIFY(klLoadContentView(engine, *f.store));
        engine.singletonInstance<KLUiSupport *>(qmlTypeId("Kylith.Ui", 1, 0, "Ui"))->setAnimationsEnabled(false);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        f.store->setSelectedTab(KLAppStore::Tab::dyno);
        QVERIFY(QTest::qWaitForWindowExposed(window));

        QQuickItem *primary = find(window, "primaryButton");
        QQuickItem *label = find(window, "primaryLabel");
        QQuickItem *state = find(window, "stateText");
        QQuickItem *saved = find(window, "savedPulls");
        QVERIFY(primary && label && state && saved);
        QCOMPARE(state->property("text").toString(), QStringLiteral("STANDBY"));
        QVERIFY(!saved->isVisible());

        tap(window, primary);
        QCOMPARE(f.dyno().dynoState(), KLDynoState::armed());
        QCOMPARE(label->property("text").toString(), QStringLiteral("Finish & Compute Pull"));
        QVERIFY(f.live().isLivePolling());

        bool sawRecording = false;
        for (int i = 0; i < 300 && f.dyno().dynoState().kind != KLDynoState::Kind::completed; ++i) {
            QVERIFY(nextRound());
            sawRecording = sawRecording || state->property("text").toString().startsWith(QStringLiteral("REC · "));
        }
        QVERIFY(sawRecording);
        QCOMPARE(f.dyno().dynoState(), KLDynoState::completed());
        QCOMPARE(state->property("text").toString(), QStringLiteral("COMPLETE"));
        QCOMPARE(label->property("text").toString(), QStringLiteral("Arm 3rd-Gear Pull"));

        // The run is on the list, with the peaks the card shows.
        QCOMPARE(f.dyno().savedDynoRuns().size(), 1);
        QVERIFY(kltest::waitUntil([&] { return saved->isVisible(); }, kltest::operationTimeoutMs));
        QQuickItem *runPeaks = find(saved, "runPeaks");
        QVERIFY(runPeaks);
        const KLDynoRun &run = f.dyno().savedDynoRuns().first();
        QVERIFY(runPeaks->property("text").toString().startsWith(klFormat("%.0f CV", run.peakHp)));
        QQuickItem *header = find(saved, "trailing");
        QVERIFY(header);
        QCOMPARE(header->property("text").toString(), QStringLiteral("1 runs"));
    }
};

QTEST_MAIN(TestDynoFlow)
#include "tst_dynoflow.moc"
