// The Drag screen against the simulated engine on a manual clock: taps choose the OBD speed and
// arm the timer, the drive's pull-away from a standstill is timed to 100 km/h, and the run lands
// on the screen as the card's final time and the first personal best.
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

class TestDragFlow : public QObject
{
    Q_OBJECT
    KLStoreFixture f;

    // A sleep of the poll loop is due (the toast's is longer).
    bool loopAsleep() const
    {
        const auto due = f.clock->nextDueInMs();
        return due && *due <= KLAppStore::pollPauseMs;
    }
    // Waits until the loop sleeps, lets 100 ms pass, and waits for the round that starts then.
    bool nextRound()
    {
        if (!kltest::waitUntil([this] { return loopAsleep(); }, kltest::operationTimeoutMs))
            return false;
        f.clock->advance(std::max<qint64>(100, *f.clock->nextDueInMs()));
        return kltest::waitUntil([this] { return loopAsleep(); }, kltest::operationTimeoutMs);
    }
    // By the visual tree: a loaded screen's items are not QObject children of the window's.
    static QQuickItem *find(QQuickItem *item, const QString &name)
    {
        if (item->objectName() == name)
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = find(child, name))
                return found;
        return nullptr;
    }
    static QQuickItem *find(QQuickWindow *window, const QString &name) { return find(window->contentItem(), name); }
    static void tap(QQuickWindow *window, QQuickItem *item)
    {
        QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene(item->boundingRect().center()).toPoint());
    }

private slots:
    void init() { QVERIFY(f.start()); }
    void cleanup() { f.stop(); }

    void obdZeroToHundredEndsWithARecord()
    {
        QVERIFY(f.connectAndSetUp());
        const QDateTime start = f.clock->now();
        const double offset = KLSimDrivePhases::pullAway - 2.0; // standing, then pulling away
        f.ecu().followDrive([&] { return offset + double(start.msecsTo(f.clock->now())) / 1000.0; });

        QQmlApplicationEngine engine;
        QVERIFY(klLoadContentView(engine, *f.store));
        engine.singletonInstance<KLUiSupport *>(qmlTypeId("Kylith.Ui", 1, 0, "Ui"))->setAnimationsEnabled(false);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        f.store->setSelectedTab(KLAppStore::Tab::drag);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(kltest::waitUntil([&] { return find(window, QStringLiteral("armButton")) != nullptr; },
                                  kltest::setUpTimeoutMs));

        tap(window, find(window, QStringLiteral("source_OBD 010D")));
        QCOMPARE(f.drag().dragSource(), KLDragSource::obd);
        QQuickItem *empty = find(window, QStringLiteral("emptyRecords"));
        QVERIFY(empty && empty->isVisible());
        tap(window, find(window, QStringLiteral("armButton")));
        QVERIFY(f.live().isLivePolling());
        QQuickItem *badge = find(window, QStringLiteral("stateBadge"));
        QQuickItem *time = find(window, QStringLiteral("timeText"));
        QVERIFY(badge && time);
        QCOMPARE(badge->property("text").toString(), QStringLiteral("ARMED"));

        for (int i = 0; i < 400 && f.drag().dragState().kind != KLDragState::Kind::finished; ++i)
            QVERIFY(nextRound());
        QCOMPARE(f.drag().dragState().kind, KLDragState::Kind::finished);
        QCOMPARE(badge->property("text").toString(), QStringLiteral("FINISHED"));
        const double elapsed = f.drag().dragElapsedSec();
        QVERIFY2(elapsed > 8 && elapsed < 25, qPrintable(QString::number(elapsed)));
        QCOMPARE(time->property("text").toString(), klFormat("%05.2f", elapsed));

        QVERIFY(!empty->isVisible());
        QQuickItem *row = find(window, QStringLiteral("record"));
        QVERIFY(row);
        QCOMPARE(find(row, QStringLiteral("recordTime"))->property("text").toString(), klFormat("%.2f s", elapsed));
        QVERIFY(find(row, QStringLiteral("recordDetail"))->property("text").toString().startsWith(QStringLiteral("OBD 010D · Peak ")));
        QCOMPARE(find(window, QStringLiteral("recordsHeader"))->property("trailing").toString(), QStringLiteral("1 saved"));
    }
};

QTEST_MAIN(TestDragFlow)
#include "tst_dragflow.moc"
