// The Faults screen against the simulated car: a tap on Scan lists the car's faults by module,
// and Clear, once confirmed, empties them (the engine stopped, so every module accepts).
#include "StoreFixture.h"
#include "ui/ContentViewLoader.h"
#include "ui/UiSupport.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Kylith_UiPlugin)

class TestFaultsFlow : public QObject
{
    Q_OBJECT
    KLStoreFixture f;
    // Eight modules, each waiting out the adapter's listening time.
    static constexpr int scanTimeoutMs = 90000;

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
    static void tap(QQuickItem *item)
    {
        QTest::mouseClick(item->window(), Qt::LeftButton, {},
                          item->mapToScene(item->boundingRect().center()).toPoint());
    }
    bool idle() const { return !f.store->faults()->isScanningFaults() && !f.store->faults()->isClearingFaults(); }

private slots:
    void init() { QVERIFY(f.start()); }
    void cleanup() { f.stop(); }

    void scanListsTheCarsFaultsAndClearEmptiesThem()
    {
        klSimBuildDefaultCar(*f.sim);
        QVERIFY(f.connectAndSetUp());
        f.ecu().rpm = 0;

        QQmlApplicationEngine engine;
        QVERIFY(klLoadContentView(engine, *f.store));
        engine.singletonInstance<KLUiSupport *>(qmlTypeId("Kylith.Ui", 1, 0, "Ui"))->setAnimationsEnabled(false);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        f.store->setSelectedTab(KLAppStore::Tab::faults);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QQuickItem *root = window->contentItem();
        QQuickItem *scan = find(root, QStringLiteral("scanButton"));
        QQuickItem *count = find(root, QStringLiteral("faultCount"));
        QVERIFY(scan && count);
        QCOMPARE(count->property("text").toString(), QStringLiteral("0"));

        tap(scan);
        QVERIFY(f.store->faults()->isScanningFaults());
        QVERIFY(!scan->isEnabled());
        QVERIFY(kltest::waitUntil([&] { return idle(); }, scanTimeoutMs));
        QCOMPARE(count->property("text").toString(), QStringLiteral("7"));
        for (const char *module : {"group_01", "group_03", "group_17"})
            QVERIFY2(find(root, QLatin1String(module)), module);
        QVERIFY(!find(root, QStringLiteral("group_02")));
        QCOMPARE(find(find(root, QStringLiteral("chip_08")), QStringLiteral("badge"))->property("text").toString(),
                 QStringLiteral("OFF"));
        QCOMPARE(find(find(root, QStringLiteral("chip_03")), QStringLiteral("badge"))->property("text").toString(),
                 QStringLiteral("⚠ 1"));

        tap(find(root, QStringLiteral("clearButton")));
        auto *view = find(root, QStringLiteral("faultsView"));
        QVERIFY(view && view->property("confirmClear").toBool());
        auto *alert = view->property("clearDialog").value<QObject *>();
        QVERIFY(kltest::waitUntil([&] { return alert->property("opened").toBool(); }, kltest::operationTimeoutMs));
        QQuickItem *confirm = find(alert->property("contentItem").value<QQuickItem *>(), QStringLiteral("alertAction"));
        QVERIFY(confirm);
        tap(confirm);
        QVERIFY(kltest::waitUntil([&] { return f.store->faults()->isClearingFaults(); }, kltest::operationTimeoutMs));
        // The clear, then its re-scan.
        QVERIFY(kltest::waitUntil([&] { return idle() && f.store->faults()->faultProgressText().isEmpty()
                                               && count->property("text").toString() == QLatin1String("0"); },
                                  2 * scanTimeoutMs));
        QVERIFY(find(root, QStringLiteral("noFaults"))->isVisible());
        QCOMPARE(find(find(root, QStringLiteral("chip_03")), QStringLiteral("badge"))->property("text").toString(),
                 QStringLiteral("CLR ✓"));
    }
};

QTEST_MAIN(TestFaultsFlow)
#include "tst_faultsflow.moc"
