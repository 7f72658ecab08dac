// The Dadu screen against the simulated engine on a manual clock: a tap on Start polls the engine
// through a full-throttle pull, and the screen's read-outs climb with it.
#include "DriveProfile.h"
#include "StoreFixture.h"
#include "ui/ContentViewLoader.h"
#include "ui/UiSupport.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Kylith_UiPlugin)

class TestDaduFlow : public QObject
{
    Q_OBJECT
    KLStoreFixture f;

    // A sleep of the poll loop is due (the toast's is longer).
    bool loopAsleep() const
    {
        const auto due = f.clock->nextDueInMs();
        return due && *due <= KLAppStore::pollPauseMs;
    }
    bool passSleep(qint64 ms)
    {
        if (!kltest::waitUntil([this] { return loopAsleep(); }, kltest::operationTimeoutMs))
            return false;
        f.clock->advance(std::max(ms, *f.clock->nextDueInMs()));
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

private slots:
    void init() { QVERIFY(f.start()); }
    void cleanup() { f.stop(); }

    void startPollsAndTheReadoutsClimb()
    {
        QVERIFY(f.connectAndSetUp());
        const QDateTime start = f.clock->now();
        const double offset = KLSimDrivePhases::pull;
        f.ecu().followDrive([&] { return offset + double(start.msecsTo(f.clock->now())) / 1000.0; });

        QQmlApplicationEngine engine;
        QVERIFY(klLoadContentView(engine, *f.store));
        engine.singletonInstance<KLUiSupport *>(qmlTypeId("Kylith.Ui", 1, 0, "Ui"))->setAnimationsEnabled(false);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        f.store->setSelectedTab(KLAppStore::Tab::live);
        QVERIFY(QTest::qWaitForWindowExposed(window));

        QQuickItem *button = find(window, "pollButton");
        QQuickItem *tacho = find(window, "tachometer");
        QQuickItem *line = find(window, "pollingLine");
        QVERIFY(button && tacho && line);
        QCOMPARE(line->property("text").toString(), QStringLiteral("Polling Paused · Tap Start"));
        QTest::mouseClick(window, Qt::LeftButton, {}, button->mapToScene(button->boundingRect().center()).toPoint());
        QVERIFY(f.live().isLivePolling());

        // One second into the pull, then two more: the gauge follows the store and climbs.
        for (int i = 0; i < 10; ++i)
            QVERIFY(passSleep(100));
        QVERIFY(kltest::waitUntil([&] { return loopAsleep(); }, kltest::operationTimeoutMs));
        const double early = tacho->property("rpm").toDouble();
        QCOMPARE(early, f.live().rpm());
        QVERIFY2(early > 1000, qPrintable(QString::number(early)));
        for (int i = 0; i < 20; ++i)
            QVERIFY(passSleep(100));
        QVERIFY(kltest::waitUntil([&] { return loopAsleep(); }, kltest::operationTimeoutMs));
        const double later = tacho->property("rpm").toDouble();
        QVERIFY2(later > early + 300, qPrintable(QStringLiteral("%1 -> %2").arg(early).arg(later)));
        QVERIFY(line->property("text").toString().startsWith(QStringLiteral("Polling 0x7E0 @ ")));

        // Pause stops it.
        QTest::mouseClick(window, Qt::LeftButton, {}, button->mapToScene(button->boundingRect().center()).toPoint());
        QVERIFY(kltest::waitUntil([&] { return !f.live().isLivePolling(); }, kltest::operationTimeoutMs));
        QCOMPARE(line->property("text").toString(), QStringLiteral("Polling Paused · Tap Start"));
    }
};

QTEST_MAIN(TestDaduFlow)
#include "tst_daduflow.moc"
