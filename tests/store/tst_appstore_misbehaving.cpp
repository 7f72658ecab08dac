// The store against adapters that misbehave as cheap ELM327 clones do: a message of the adapter's
// own ("ACT ALERT") before every answer, answers that come after their deadline, answers with line
// breaks where none belong. What the store shows must still be what the car does.
#include "StoreFixture.h"
#include "link/VciTransport.h"

#include <QRegularExpression>
#include <QTest>

using Tone = KLToastMessage::Tone;

namespace {
constexpr int slowScanTimeoutMs = 60000;

// A stalled link: the answer to `command` comes this long after the request, past its deadline
// and the wait for the prompt it owes, so that it arrives while the next request is on the wire.
void makeLate(KLSimAdapter &sim, const QString &command, int ms = 2500)
{
    KLSimReply late;
    late.delayMs = ms;
    late.stall = true;
    sim.script(command, late);
}
enum class Misbehaviour { alert, lateAnswers, latency450, latency650, lateRescan };
} // namespace
Q_DECLARE_METATYPE(Misbehaviour)

class TestAppStoreMisbehaving : public QObject
{
    Q_OBJECT

    KLStoreFixture f;
    KLAppStore *store = nullptr;
    KLSimAdapter *sim = nullptr;

    void run(QCoro::Task<> task) { QVERIFY(f.finish(std::move(task))); }
    // Only these modules stay selected, from all of them.
    void selectOnly(const QList<int> &dests)
    {
        for (const KLVagModuleSpec &m : KLVagModuleSpec::coreModules())
            if (!dests.contains(m.dest))
                store->toggleModuleSelection(m.dest);
    }
    QStringList faultRows() const
    {
        QStringList out;
        for (const KLFaultCode &c : store->faults()->faultCodes())
            out << c.moduleCode + QLatin1Char(' ') + c.code + QLatin1Char(' ') + c.sourceText();
        return out;
    }
    QStringList moduleRows() const
    {
        QStringList out;
        for (const KLModuleScanResult &r : store->faults()->moduleResults())
            out << r.moduleCode + QLatin1Char(' ') + r.protoText();
        return out;
    }

private slots:
    void init()
    {
        QVERIFY(f.start());
        store = f.store.get();
        sim = f.sim.get();
        f.ecu().rpm = 1650;
        f.ecu().speedKmh = 48;
    }
    void cleanup() { f.stop(); }

    // With the alert before every answer (the set-up's too) and with the poll's rpm answer late
    // every time: the adapter's identity comes out whole, a switch to MAP 2 while polling ends
    // confirmed on MAP 2 (the ECU's map), and the poll shows the car's values or none.
    void switchWhilePolling_data()
    {
        QTest::addColumn<bool>("alert");
        QTest::newRow("ACT ALERT before every answer") << true;
        QTest::newRow("the rpm answer late") << false;
    }
    void switchWhilePolling()
    {
        QFETCH(bool, alert);
        if (alert)
            sim->unsolicitedBeforeAnswers = QStringLiteral("ACT ALERT");
        QVERIFY(f.connectAndSetUp());
        QCOMPARE(f.connection().adapterBanner(), QStringLiteral("ELM327 v1.5"));
        QCOMPARE(f.connection().stnFirmware(), QStringLiteral("STN2120 v5.6.19"));
        QCOMPARE(f.live().batteryVolts(), 12.6);
        QCOMPARE(f.connection().ecuPartNumber(), QStringLiteral("03L906018JL"));
        QCOMPARE(f.connection().vehicleVin(), QStringLiteral("WVWZZZ1KZ8W000001"));
        QCOMPARE(f.map().appliedMapSlot(), std::optional<int>(1));
        if (!alert)
            makeLate(*sim, QStringLiteral("010C"));

        store->startLivePolling();
        QVERIFY(f.nextRound());
        QVERIFY(f.nextRound());
        run(store->selectMap(KLMapSlot::map2));
        QCOMPARE(f.ecu().plexmap.activeMap, 2);
        QCOMPARE(f.map().appliedMapSlot(), std::optional<int>(2));
        QCOMPARE(f.toastTitle(), QStringLiteral("Map Switch Confirmed"));
        QCOMPARE(f.map().mapStatusText(), QStringLiteral("Requested MAP 2 · Applied MAP 2"));

        QVERIFY(f.nextRound());
        QVERIFY(f.nextRound());
        QCOMPARE(f.live().speedKmh(), 48.0);
        QCOMPARE(f.live().mapKpa(), double(f.ecu().mapKpa));
        if (alert)
            QCOMPARE(f.live().rpm(), 1650.0);
        else
            QVERIFY(f.live().rpm() == 0 || f.live().rpm() == 1650.0);
        store->stopLivePolling();
    }

    // The alert before every answer does not flood the console: it stays one line whose count
    // grows in place, the poll's unlogged requests count in it without lines of their own, and
    // the set-up's exchanges are still there long after.
    void setAsideLinesDoNotFloodTheConsole()
    {
        sim->unsolicitedBeforeAnswers = QStringLiteral("ACT ALERT");
        QVERIFY(f.connectAndSetUp());
        auto asideLines = [this] {
            QStringList out;
            for (const KLConsoleEntry &e : f.connection().consoleLog())
                if (e.text.startsWith(QLatin1String("Set aside")))
                    out << e.text;
            return out;
        };
        QCOMPARE(asideLines().size(), 1);
        const QString firstLineId = f.connection().consoleLog().first().idText();

        store->startLivePolling();
        // Three consoles' worth of set-aside messages.
        const qsizetype enough = 3 * KLConnectionFeature::consoleLimit;
        QVERIFY(kltest::waitUntil([&] {
            f.passSleep(100);
            const QStringList lines = asideLines();
            return lines.size() == 1 && lines.first().startsWith(QStringLiteral("Set aside \u00D7")) &&
                   lines.first().section(QLatin1Char(':'), 0, 0).section(QStringLiteral("\u00D7"), 1).toInt() > enough;
        }, kltest::operationTimeoutMs * 4));
        store->stopLivePolling();
        QCOMPARE(asideLines(), QStringList{asideLines().first()});
        QVERIFY(asideLines().first().endsWith(QLatin1String(": ACT ALERT")));
        QCOMPARE(f.connection().consoleLog().first().idText(), firstLineId);
        bool setUpShown = false;
        for (const KLConsoleEntry &e : f.connection().consoleLog())
            setUpShown = setUpShown || (e.direction == QLatin1String("TX") && e.text == QLatin1String("ATZ"));
        QVERIFY(setUpShown);
    }

    // A fault scan gives the quiet adapter's result with the alert before every answer; with some
    // answers late it may miss what it could not read, but never lists a fault the car does not
    // have or a module where none answered.
    //
    // A slow adapter whose every answer comes after the raw-mode settings' deadlines is slow, not
    // dead: its late prompts keep the scan going, with the same result. One slower still than the
    // raw CAN deadlines allows gives the engine's faults and says it is too slow for the rest.
    void faultScan_data()
    {
        QTest::addColumn<Misbehaviour>("how");
        QTest::newRow("ACT ALERT before every answer") << Misbehaviour::alert;
        QTest::newRow("late answers") << Misbehaviour::lateAnswers;
        QTest::newRow("every answer 450 ms late") << Misbehaviour::latency450;
        QTest::newRow("every answer 650 ms late") << Misbehaviour::latency650;
    }
    void faultScan()
    {
        QFETCH(Misbehaviour, how);
        f.ecu().rpm = 0;
        f.ecu().speedKmh = 0;
        klSimBuildDefaultCar(*sim);
        QVERIFY(f.connectAndSetUp());
        // The engine with its three passes, a TP 2.0 unit, a UDS-only unit and one not fitted.
        selectOnly({0x01, 0x03, 0x08, 0x17});
        run(store->readFaultCodes());
        const QStringList quietFaults = faultRows();
        const QStringList quietModules = moduleRows();
        const QString quietToast = f.toastTitle();
        QVERIFY(!quietFaults.isEmpty());

        switch (how) {
        case Misbehaviour::alert:
            sim->unsolicitedBeforeAnswers = QStringLiteral("ACT ALERT");
            break;
        case Misbehaviour::lateAnswers:
            // One late answer in each of the engine's OBD-II, TP 2.0 and UDS passes.
            makeLate(*sim, QStringLiteral("03"));
            makeLate(*sim, QStringLiteral("A00F8AFF32FF"), 1500);
            makeLate(*sim, QStringLiteral("1003"));
            break;
        case Misbehaviour::latency450:
            sim->latencyMs = 450;
            break;
        case Misbehaviour::latency650:
            sim->latencyMs = 650;
            break;
        }
        // Every late answer costs its request's deadline and the wait for the owed prompt.
        QVERIFY(kltest::finish(store->readFaultCodes(), slowScanTimeoutMs));
        if (how == Misbehaviour::alert || how == Misbehaviour::latency450) {
            QCOMPARE(faultRows(), quietFaults);
            QCOMPARE(moduleRows(), quietModules);
            QCOMPARE(f.toastTitle(), quietToast);
            // Its channel's reply came before the prompt the slow adapter gave late: read whole.
            QVERIFY(!store->faults()->moduleResults().first().incomplete);
        } else if (how == Misbehaviour::latency650) {
            // The engine's OBD-II and UDS codes; its TP 2.0 channel and the other modules' need
            // answers sooner than this adapter gives them, and the verdict names them.
            QStringList engine;
            for (const QString &row : quietFaults)
                if (row.startsWith(QLatin1String("01 ")) && !row.endsWith(QLatin1String("TP 2.0")))
                    engine << row;
            QCOMPARE(faultRows(), engine);
            QCOMPARE(moduleRows(), QStringList{"01 UDS"});
            QCOMPARE(f.toastTitle(), QStringLiteral("Adapter Too Slow"));
            // Its TP 2.0 channel did not open in time: its own records there were never read.
            QVERIFY(store->faults()->moduleResults().first().incomplete);
            QVERIFY(store->faults()->lastFaultScanSummary().endsWith(
                QStringLiteral("01 answered too late · not reached: 03 · 08 · 17")));
            QCOMPARE(store->faults()->unreadModules(), (QStringList{"01 Engine", "03 ABS", "08 Climate", "17 Cluster"}));
        } else {
            for (const QString &row : faultRows())
                QVERIFY2(quietFaults.contains(row), qPrintable(row));
            for (const QString &row : moduleRows())
                QVERIFY2(quietModules.contains(row) || row.endsWith(QLatin1String("OFFLINE")), qPrintable(row));
        }
        QVERIFY(kltest::waitUntil([this] { return !store->faults()->isScanningFaults(); }, kltest::operationTimeoutMs));
        // The engine's set-up is back: the poll reads the car again.
        sim->latencyMs = 0;
        sim->clearScripts();
        sim->unsolicitedBeforeAnswers.clear();
        f.ecu().rpm = 900;
        store->startLivePolling();
        QVERIFY(f.nextRound());
        QCOMPARE(f.live().rpm(), 900.0);
        store->stopLivePolling();
    }

    // A clear whose answer for a module comes too late tells it apart: that module is not read,
    // never offline or failed, the toast counts it as not cleared and names it, and a module the
    // clear did clear stops listing its old faults (the re-scan lists what it holds now). A module
    // the re-scan cannot read either stays named, and keeps the faults the clear left listed for
    // it: ABS's 00283 is still there as far as anyone knows, so it stays in the list, the count and
    // the verdict. A re-scan that stops leaves a module it did not reach as the clear left it.
    void clearUnderLateAnswers_data()
    {
        QTest::addColumn<Misbehaviour>("how");
        QTest::addColumn<QList<int>>("modules");
        QTest::addColumn<QStringList>("clearRows"); // when the clear ends
        QTest::addColumn<QStringList>("clearFaults");
        QTest::addColumn<QString>("clearToast");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QStringList>("unread");
        QTest::addColumn<QStringList>("rowsAfter"); // when the re-scan ends
        QTest::addColumn<QStringList>("faultsAfter");
        QTest::addColumn<QString>("summary"); // without its time
        QTest::newRow("ABS's channel set-up late") << Misbehaviour::lateAnswers << QList<int>{0x03, 0x08, 0x17}
            << QStringList{"03 OFFLINE incomplete", "08 OFFLINE", "17 TP 2.0 Cleared"}
            << QStringList{"03 00283 TP 2.0"}
            << "Cleared 1/2 Modules | 03 answered too late · Re-scanning all modules to verify 0 faults..."
            << "1 Fault(s) Found | 03 ABS(1) · 03 answered too late" << QStringList{"03 ABS"}
            << QStringList{"03 OFFLINE incomplete", "08 OFFLINE", "17 UDS Cleared"} << QStringList{"03 00283 TP 2.0"}
            << "1/3 modules online · 1 fault(s) · 1 incomplete";
        QTest::newRow("every answer 650 ms late") << Misbehaviour::latency650 << QList<int>{0x01, 0x03}
            << QStringList{"01 TP 2.0 Cleared", "03 OFFLINE incomplete"}
            << QStringList{"03 00283 TP 2.0"}
            << "Cleared 1/2 Modules | 03 answered too late · Re-scanning all modules to verify 0 faults..."
            << "Adapter Too Slow | Answers came after their deadlines · Move closer or use a faster adapter, then try again"
            << QStringList{"01 Engine", "03 ABS"}
            << QStringList{"01 UDS incomplete Cleared", "03 OFFLINE incomplete"} << QStringList{"03 00283 TP 2.0"}
            << "Scan stopped — adapter too slow · 01 answered too late · not reached: 03";
        // The engine turns: ABS refuses its clear in time, and only the re-scan reads it too late.
        QTest::newRow("ABS refused, then read too late") << Misbehaviour::lateRescan << QList<int>{0x03, 0x17}
            << QStringList{"03 TP 2.0 Failed", "17 TP 2.0 Cleared"} << QStringList{"03 00283 TP 2.0"}
            << "Cleared 1/2 Modules | Re-scanning all modules to verify 0 faults..."
            << "1 Fault(s) Found | 03 ABS(1) · 03 answered too late" << QStringList{"03 ABS"}
            << QStringList{"03 OFFLINE incomplete Failed", "17 UDS Cleared"} << QStringList{"03 00283 TP 2.0"}
            << "1/2 modules online · 1 fault(s) · 1 incomplete";
    }
    void clearUnderLateAnswers()
    {
        QFETCH(Misbehaviour, how);
        QFETCH(QList<int>, modules);
        klSimBuildDefaultCar(*sim);
        if (how != Misbehaviour::lateRescan)
            f.ecu().rpm = 0; // ABS clears only with the engine stopped
        QVERIFY(f.connectAndSetUp());
        selectOnly(modules);
        run(store->readFaultCodes());
        QVERIFY(faultRows().contains(QStringLiteral("03 00283 TP 2.0")));
        if (how == Misbehaviour::latency650)
            sim->latencyMs = 650;
        else if (how == Misbehaviour::lateAnswers)
            makeLate(*sim, QStringLiteral("03C00010000301"), 1500);

        const auto rows = [this] {
            QStringList out;
            for (const KLModuleScanResult &r : store->faults()->moduleResults())
                out << r.moduleCode + QLatin1Char(' ') + r.protoText() + (r.incomplete ? QStringLiteral(" incomplete") : QString()) +
                           (r.clearOutcomeText().isEmpty() ? QString() : QLatin1Char(' ') + r.clearOutcomeText());
            return out;
        };
        QStringList clearRows, clearFaults;
        connect(store->faults(), &KLFaultsFeature::isClearingFaultsChanged, this, [&] {
            if (store->faults()->isClearingFaults())
                return;
            clearRows = rows();
            clearFaults = faultRows();
            if (how == Misbehaviour::lateRescan)
                makeLate(*sim, QStringLiteral("03C00010000301"), 1500);
        });
        f.toasts.clear();
        f.haptics->fired.clear();
        QVERIFY(kltest::finish(store->clearAllModulesFaults(), slowScanTimeoutMs * 2));
        QTEST(clearRows, "clearRows");
        QTEST(clearFaults, "clearFaults");
        QFETCH(QString, clearToast);
        QCOMPARE(f.toasts.value(0), clearToast);
        // A module whose clear was not confirmed in time: no success haptic before the re-scan.
        QCOMPARE(f.haptics->fired.mid(0, 2),
                 (QList<KLHapticKind>{KLHapticKind::heavy, clearToast.contains(QLatin1String("too late"))
                                                               ? KLHapticKind::warning
                                                               : KLHapticKind::success}));
        QFETCH(QString, verdict);
        QCOMPARE(f.toasts.last(), verdict);
        QTEST(rows(), "rowsAfter");
        QTEST(faultRows(), "faultsAfter");
        QTEST(store->faults()->unreadModules(), "unread");
        QTEST(QString(store->faults()->lastFaultScanSummary()).remove(QRegularExpression(QStringLiteral(" \\(\\d\\d:\\d\\d:\\d\\d\\.\\d\\)"))),
              "summary");
        for (const KLModuleScanResult &r : store->faults()->moduleResults())
            QVERIFY2(r.online || r.incomplete || r.moduleCode == QLatin1String("08"), qPrintable(r.moduleCode));
    }

    // A clear that nothing confirms is not followed by a re-scan: a module the scan before could
    // not read stays named as not read, also when the clear did not cover it.
    void failedClearKeepsWhatTheScanLeftUnread()
    {
        klSimBuildDefaultCar(*sim);
        QVERIFY(f.connectAndSetUp());
        selectOnly({0x03, 0x17});
        makeLate(*sim, QStringLiteral("03C00010000301"), 1500);
        run(store->readFaultCodes());
        QCOMPARE(store->faults()->unreadModules(), QStringList{"03 ABS"});

        store->toggleModuleSelection(0x08); // the climate unit instead of ABS and the cluster
        store->toggleModuleSelection(0x03);
        store->toggleModuleSelection(0x17);
        QVERIFY(kltest::finish(store->clearAllModulesFaults(), slowScanTimeoutMs));
        QCOMPARE(f.toastTitle(), QStringLiteral("No Module Confirmed Clear"));
        // The climate unit is not fitted: with no module online, its memory is not known either.
        QCOMPARE(store->faults()->unreadModules(), (QStringList{"03 ABS", "08 Climate"}));
    }

    // A TP 2.0 module whose channel set-up is answered after its deadline, and whose UDS reads
    // then answer NO DATA, may well be fitted: its row says it was not read, not that it is
    // offline. A module that answered NO DATA in time to both stays offline.
    void lateChannelSetUpIsNoVerdict()
    {
        klSimBuildDefaultCar(*sim);
        QVERIFY(f.connectAndSetUp());
        selectOnly({0x03, 0x08});
        makeLate(*sim, QStringLiteral("03C00010000301"), 1500);

        QVERIFY(kltest::finish(store->readFaultCodes(), slowScanTimeoutMs));
        const QList<KLModuleScanResult> rows = store->faults()->moduleResults();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].moduleCode, QStringLiteral("03"));
        QVERIFY(!rows[0].online);
        QVERIFY(rows[0].incomplete);
        QCOMPARE(rows[1].moduleCode, QStringLiteral("08"));
        QVERIFY(!rows[1].online);
        QVERIFY(!rows[1].incomplete);
        QVERIFY(store->faults()->lastFaultScanSummary().startsWith(QStringLiteral("0/2 modules online · 0 fault(s) · 1 incomplete")));
        QCOMPARE(f.toasts.last(), QStringLiteral("Fault Read Incomplete | 03 answered too late"));
        QCOMPARE(f.haptics->fired.last(), KLHapticKind::warning);
    }

    // An adapter that stops giving its prompt, or stops speaking at all, after a good set-up: the
    // scan or clear stops after the set-up it got no prompt for, with a warning, and lets go of
    // the adapter, instead of waiting out every module's timeouts.
    void deadAdapterIsGivenUpOn_data()
    {
        QTest::addColumn<bool>("mute");
        QTest::addColumn<bool>("clear");
        QTest::addColumn<bool>("withEngine");
        QTest::newRow("no prompts, scan") << false << false << false;
        QTest::newRow("mute, scan with the engine") << true << false << true;
        QTest::newRow("mute, clear") << true << true << false;
    }
    void deadAdapterIsGivenUpOn()
    {
        QFETCH(bool, mute);
        QFETCH(bool, clear);
        QFETCH(bool, withEngine);
        klSimBuildDefaultCar(*sim);
        QVERIFY(f.connectAndSetUp());
        if (!withEngine)
            store->toggleModuleSelection(0x01);
        (mute ? sim->mute : sim->withholdPrompts) = true;

        QVERIFY(kltest::finish(clear ? store->clearAllModulesFaults() : store->readFaultCodes(), slowScanTimeoutMs));
        QCOMPARE(f.toasts.last(), QStringLiteral("Adapter Not Responding | No prompt to the raw CAN set-up · Check the "
                                                 "adapter and its link, then try again"));
        QCOMPARE(f.toastTone(), Tone::warn);
        QCOMPARE(f.haptics->fired.last(), KLHapticKind::warning);
        QVERIFY(store->faults()->lastFaultScanSummary().contains(QLatin1String("adapter not responding")));
        QVERIFY(!store->faults()->isScanningFaults());
        QVERIFY(!store->faults()->isClearingFaults());
        QVERIFY(store->faults()->faultProgressText().isEmpty());
        QVERIFY(!store->pausePollingForExclusiveCmd());
        // Nothing past the set-up that went unanswered, then two restore commands that went
        // unanswered too (a late prompt would have shown with the second).
        const QStringList sent = sim->commands();
        QVERIFY(!sent.contains(QStringLiteral("ATSH200")));
        QVERIFY(!sent.contains(QStringLiteral("03")));
        QCOMPARE(sent.mid(sent.size() - 2), (QStringList{"ATCAF1", "ATH1"}));
    }

    // What the store shows of an answer it could not decode is one printable line.
    void undecodedAnswersAreShownOnOneLine()
    {
        QVERIFY(f.connectAndSetUp());
        sim->script(QStringLiteral("22FD01"), KLSimReply::fixed(QStringLiteral("?\rL\n,W\t1")));
        sim->script(QStringLiteral("3101FD0200"), KLSimReply::fixed(QStringLiteral("?\r\r\rBUS\nBUSY")));
        run(store->readActiveMap(false));
        const QString status = f.map().mapStatusText();
        const QString frame = f.map().mapLastRawFrame();
        for (const QString &text : {status, frame, f.toastTitle(), f.toastDetail()}) {
            QVERIFY2(!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\t')),
                     qPrintable(text));
        }
        QVERIFY2(status.contains(QLatin1String("? | ")), qPrintable(status));
        for (const KLConsoleEntry &line : f.connection().consoleLog())
            QVERIFY2(!line.text.contains(QLatin1Char('\r')) && !line.text.contains(QLatin1Char('\n')), qPrintable(line.text));
    }
};

QTEST_MAIN(TestAppStoreMisbehaving)
#include "tst_appstore_misbehaving.moc"
