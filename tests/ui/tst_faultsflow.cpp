// The Faults screen against the simulated car: a tap on Scan lists the car's faults by module,
// and Clear, once confirmed, empties them (the engine stopped, so every module accepts).
#include "WindowFixture.h"

#include <QTest>

// Each test starts the window fixture in init and stops it in cleanup. The test loads the default
// car into the simulator, connects, stops the engine and opens the Faults tab. It taps Scan, waits
// for idle(), then reads the count, the module groups and the chip badges. Clear goes through the
// view's confirmation dialog, and the final wait covers the clear plus its re-scan.
class TestFaultsFlow : public QObject
{
    Q_OBJECT
    KLWindowFixture f;
    // Eight modules, each waiting out the adapter's listening time.
    static constexpr int scanTimeoutMs = 90000;


    // Both flags must be false, so a wait on this passes neither mid-scan nor mid-clear.
    bool idle() const { return !f.store->faults()->isScanningFaults() && !f.store->faults()->isClearingFaults(); }

private slots:
    void init() { QVERIFY(f.start()); }
    void cleanup() { f.stop(); }

    void scanListsTheCarsFaultsAndClearEmptiesThem()
    {
        // The car's modules and faults go onto the simulator before connecting, so the scan below
        // has them to read.
        klSimBuildDefaultCar(*f.sim);
        QVERIFY(f.connectAndSetUp());
        f.ecu().rpm = 0;

        QVERIFY(f.openWindow(KLAppStore::Tab::faults));
        QQuickItem *root = f.window->contentItem();
        QQuickItem *scan = f.find(root, QStringLiteral("scanButton"));
        QQuickItem *count = f.find(root, QStringLiteral("faultCount"));
        QVERIFY(scan && count);
        QCOMPARE(count->property("text").toString(), QStringLiteral("0"));

        f.tap(scan);
        // Checked straight after the tap with no wait, so starting the scan and disabling the
        // button must happen synchronously on the tap.
        QVERIFY(f.store->faults()->isScanningFaults());
        QVERIFY(!scan->isEnabled());
        QVERIFY(kltest::waitUntil([&] { return idle(); }, scanTimeoutMs));
        QCOMPARE(count->property("text").toString(), QStringLiteral("7"));
        for (const char *module : {"group_01", "group_03", "group_17"})
            QVERIFY2(f.find(root, QLatin1String(module)), module);
        QVERIFY(!f.find(root, QStringLiteral("group_02")));
        QCOMPARE(f.find(f.find(root, QStringLiteral("chip_08")), QStringLiteral("badge"))->property("text").toString(),
                 QStringLiteral("OFF"));
        QCOMPARE(f.find(f.find(root, QStringLiteral("chip_03")), QStringLiteral("badge"))->property("text").toString(),
                 QStringLiteral("⚠ 1"));

        f.tap(f.find(root, QStringLiteral("clearButton")));
        auto *view = f.find(root, QStringLiteral("faultsView"));
        QVERIFY(view && view->property("confirmClear").toBool());
        auto *alert = view->property("clearDialog").value<QObject *>();
        // The dialog opens asynchronously, so its action is looked up only once it reports opened.
        QVERIFY(kltest::waitUntil([&] { return alert->property("opened").toBool(); }, kltest::operationTimeoutMs));
        QQuickItem *confirm = f.find(alert->property("contentItem").value<QQuickItem *>(), QStringLiteral("alertAction"));
        QVERIFY(confirm);
        f.tap(confirm);
        // Waiting for clearing to start first keeps the idle() wait below from passing at once,
        // before the clear has begun.
        QVERIFY(kltest::waitUntil([&] { return f.store->faults()->isClearingFaults(); }, kltest::operationTimeoutMs));
        // The clear, then its re-scan.
        QVERIFY(kltest::waitUntil([&] { return idle() && f.store->faults()->faultProgressText().isEmpty()
                                               && count->property("text").toString() == QLatin1String("0"); },
                                  2 * scanTimeoutMs));
        QVERIFY(f.find(root, QStringLiteral("noFaults"))->isVisible());
        QCOMPARE(f.find(f.find(root, QStringLiteral("chip_03")), QStringLiteral("badge"))->property("text").toString(),
                 QStringLiteral("CLR ✓"));
    }
};

QTEST_MAIN(TestFaultsFlow)
#include "tst_faultsflow.moc"
