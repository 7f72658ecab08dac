// Fault scan and clear over the simulated car: the engine pass, the modules in order, merged
// lists, summary, toasts, the clear's outcomes and re-scan, and who may use the adapter meanwhile.
#include "FeatureTestAccess.h"
#include "StoreFixture.h"
#include "link/VciTransport.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using Tone = KLToastMessage::Tone;
using H = KLHapticKind;

namespace {
enum class Car { engineOnlyOverObd, engineOnlyOverObdClean, pendingReadTimesOut };
} // namespace
Q_DECLARE_METATYPE(Car)

class TestAppStoreFaults : public QObject
{
    Q_OBJECT

    KLStoreFixture f;
    KLAppStore *store = nullptr;
    KLSimAdapter *sim = nullptr;
    KLFaultsFeature *faults = nullptr;

    void connectTheCar()
    {
        klSimBuildDefaultCar(*sim);
        QVERIFY(f.connectAndSetUp());
    }
    void select(const QList<int> &dests)
    {
        for (const KLVagModuleSpec &m : KLVagModuleSpec::coreModules())
            if (!dests.contains(m.dest))
                store->toggleModuleSelection(m.dest);
        QCOMPARE(faults->selectedModuleDests(), dests);
        f.haptics->fired.clear();
    }
    // The scan's own task ends before its clean-up: wait for that too.
    static constexpr int scanTimeoutMs = 90000; // eight modules, each waiting out the adapter's listening time
    void run(QCoro::Task<> task)
    {
        QVERIFY(kltest::finish(std::move(task), scanTimeoutMs));
        QVERIFY(kltest::waitUntil([this] { return !faults->isScanningFaults() && !faults->isClearingFaults(); },
                                  scanTimeoutMs));
    }
    void verifyEngineSetUp()
    {
        QVERIFY(sim->autoFormatting());
        QCOMPARE(sim->headerId(), 0x7E0u);
        QCOMPARE(sim->listenMs(), 200);
        QCOMPARE(sim->interruptCount(), 0);
        QVERIFY(!store->pausePollingForExclusiveCmd());
        QCOMPARE(faults->faultProgressText(), QString());
    }
    QStringList rows() const
    {
        QStringList out;
        for (const KLModuleScanResult &r : faults->moduleResults())
            out << r.moduleCode + QLatin1Char(' ') + r.protoText() + QLatin1Char(' ') + QString::number(r.faultCount) +
                       (r.clearOutcome != KLModuleScanResult::ClearOutcome::none || !r.clearDetail.isEmpty()
                            ? QLatin1Char(' ') + r.clearOutcomeText() + QLatin1Char('/') + r.clearDetail
                            : QString()) +
                       (r.incomplete ? QStringLiteral(" incomplete") : QString());
        return out;
    }
    void emptyTheCar()
    {
        f.ecu().storedDtcs.clear();
        f.ecu().pendingDtcs.clear();
        sim->vag().engineUdsDtcs.clear();
        for (quint8 dest : {0x01, 0x03})
            sim->vag().module(dest)->faults.clear();
        sim->vag().module(0x17)->udsDtcs.clear();
    }
    // An adapter that reaches no unit: no module on the bus, the engine's requests refused.
    void muteTheCar()
    {
        sim->vag().clear();
        for (const char *cmd : {"0100", "03", "07", "0A", "1003", "1902FF", "190209", "22FD01", "3101FD0200", "010C", "010D"})
            sim->script(QString::fromLatin1(cmd), KLSimReply::fixed(QStringLiteral("CAN ERROR")));
    }

private slots:
    void init()
    {
        QVERIFY(f.start());
        store = f.store.get();
        sim = f.sim.get();
        faults = store->faults();
    }
    void cleanup() { f.stop(); }

    void selection()
    {
        QCOMPARE(faults->selectedModuleDests(), (QList<int>{0x01, 0x02, 0x03, 0x08, 0x09, 0x17, 0x19, 0x53}));
        QCOMPARE(faults->lastFaultScanSummary(), QStringLiteral("Ready for Full VAG TP 2.0 + UDS Multi-Module Scan"));
        select({0x17});
        store->toggleModuleSelection(0x17); // the last one stays
        QCOMPARE(faults->selectedModuleDests(), QList<int>{0x17});
        store->toggleModuleSelection(0x01);
        QCOMPARE(faults->selectedModuleDests(), (QList<int>{0x01, 0x17})); // in scan order
        QCOMPARE(f.haptics->fired, (QList<H>{H::tap, H::tap}));
        QVERIFY(faults->isModuleSelected(0x01));
        QCOMPARE(faults->property("coreModules").toList().size(), 8);
    }

    void offline()
    {
        run(store->readFaultCodes());
        run(store->clearAllModulesFaults());
        QCOMPARE(f.toasts, QStringList(2, "Adapter Offline | Connect vLinker MC+ or ELM327 first"));
        QVERIFY(f.haptics->fired.isEmpty());
    }

    void scanWithFaultsInThreeModules()
    {
        connectTheCar();
        QStringList progress;
        connect(faults, &KLFaultsFeature::faultProgressTextChanged, this,
                [&] { progress << faults->faultProgressText(); });
        QMetaObject::invokeMethod(store, "startReadFaultCodes"); // as the Faults screen does
        QVERIFY(faults->isScanningFaults());
        QVERIFY(store->pausePollingForExclusiveCmd());
        QVERIFY(kltest::waitUntil([this] { return !faults->isScanningFaults(); }, scanTimeoutMs));

        QCOMPARE(progress, (QStringList{"Scanning 01 Engine OBD-II + UDS (0x7E0)...", "Scanning 01 Engine... (1/8)",
                                        "Scanning 02 Transmission... (2/8)", "Scanning 03 ABS / ESP... (3/8)",
                                        "Scanning 08 Climate / AC... (4/8)", "Scanning 09 Central Electronics... (5/8)",
                                        "Scanning 17 Dashboard / Cluster... (6/8)", "Scanning 19 CAN Gateway... (7/8)",
                                        "Scanning 53 Parking Brake (EPB)... (8/8)", ""}));
        QCOMPARE(rows(), (QStringList{"01 TP 2.0 5", "02 TP 2.0 0", "03 TP 2.0 1", "08 OFFLINE 0", "09 TP 2.0 0",
                                      "17 UDS 1", "19 TP 2.0 0", "53 TP 2.0 0"}));
        QStringList ids;
        for (const KLFaultCode &fault : faults->faultCodes())
            ids << fault.id;
        // Stored and UDS P0087 are both kept (other sources); the engine's OBD pass comes first.
        QCOMPARE(ids, (QStringList{"STORED-P0087", "PENDING-P0299", "UDS-01-P0087-00", "TP20-01-18055-A0",
                                   "TP20-01-17978-23", "TP20-03-00283-23", "UDS-17-U0121-00"}));
        QVERIFY(QRegularExpression(QStringLiteral("^7/8 modules online · 7 fault\\(s\\) \\(\\d\\d:\\d\\d:\\d\\d\\.\\d\\)$"))
                    .match(faults->lastFaultScanSummary())
                    .hasMatch());
        QCOMPARE(f.toasts, QStringList{"7 Fault(s) Found | 01 Engine(5) · 03 ABS(1) · 17 Cluster(1)"});
        QCOMPARE(f.toastTone(), Tone::warn);
        QCOMPARE(f.haptics->fired, (QList<H>{H::detent, H::warning}));
        verifyEngineSetUp();

        // The scan's logged traffic is in the console and in the debug log.
        const QList<KLConsoleEntry> &log = faults->faultDebugLog();
        QVERIFY(!log.isEmpty() && log.size() <= KLFaultsFeature::debugLogLimit);
        QVERIFY(std::any_of(log.begin(), log.end(), [](const KLConsoleEntry &e) {
            return e.direction == QLatin1String("TX") && e.text == QLatin1String("03");
        }));
        QCOMPARE(log.last().text, f.connection().consoleLog().last().text);
        // The restores are not logged.
        for (const KLConsoleEntry &e : log)
            QVERIFY(!e.text.startsWith(QLatin1String("AT")));
    }

    void cleanAndIncompleteScans_data()
    {
        QTest::addColumn<QString>("refusingUnit"); // a module whose two fault reads are refused, or ""
        QTest::addColumn<QString>("toast");
        QTest::addColumn<H>("haptic");
        QTest::addColumn<QStringList>("unread"); // what the empty fault list does not cover
        QTest::newRow("all clean") << "" << "All 4 Modules Clean | 0 faults across scanned TP 2.0 + UDS modules"
                                   << H::success << QStringList{};
        QTest::newRow("a TP 2.0 unit without fault answer") << "19" << "Fault Read Incomplete | 19 gave no fault answer"
                                                             << H::warning << QStringList{"19 Gateway"};
        QTest::newRow("a UDS unit without fault answer") << "17" << "Fault Read Incomplete | 17 gave no fault answer"
                                                          << H::warning << QStringList{"17 Cluster"};
    }
    void cleanAndIncompleteScans()
    {
        QFETCH(QString, refusingUnit);
        connectTheCar();
        emptyTheCar();
        select({0x01, 0x03, 0x17, 0x19});
        if (refusingUnit == QLatin1String("19")) {
            auto &scripts = sim->vag().module(0x19)->kwpScripts;
            scripts.insert(QByteArray::fromHex("1802FF00"), QByteArray::fromHex("7F1812"));
            scripts.insert(QByteArray::fromHex("1800FF00"), QByteArray::fromHex("7F1812"));
        } else if (refusingUnit == QLatin1String("17")) {
            auto &scripts = sim->vag().module(0x17)->udsScripts;
            scripts.insert(QByteArray::fromHex("1902FF"), QByteArray::fromHex("7F1912"));
            scripts.insert(QByteArray::fromHex("190209"), QByteArray::fromHex("7F1912"));
        }
        run(store->readFaultCodes());
        QCOMPARE(rows(), (QStringList{"01 TP 2.0 0", "03 TP 2.0 0", "17 UDS 0", "19 TP 2.0 0"}));
        QFETCH(QString, toast);
        QCOMPARE(f.toasts, QStringList{toast});
        QFETCH(H, haptic);
        QCOMPARE(f.haptics->fired, (QList<H>{H::detent, haptic}));
        QTEST(faults->unreadModules(), "unread");
        verifyEngineSetUp();
    }

    void engineFallsBackTo190209AndToObdOnly()
    {
        connectTheCar();
        select({0x01});
        sim->vag().engineAnswersUds = false; // 19 02 FF refused with 7F 19 11
        sim->vag().module(0x01)->tp20 = false;
        sim->script(QStringLiteral("1003"), KLSimReply::fixed(QStringLiteral("NO DATA")));
        run(store->readFaultCodes());
        const QStringList sent = sim->commands();
        QVERIFY(sent.contains("190209"));
        QVERIFY(sent.indexOf("190209") == sent.indexOf("1902FF") + 1);
        // No channel and no UDS answer: online through its OBD-II pass, as the set-up saw the ECU.
        QVERIFY(f.connection().canBusVerified());
        QCOMPARE(rows(), QStringList{"01 OBD/UDS 2"});
        QCOMPARE(f.toasts, QStringList{"2 Fault(s) Found | 01 Engine(2)"});
    }

    // Nothing answers, neither over TP 2.0 nor UDS nor the engine's OBD-II: no green verdict.
    void scanThatNoModuleAnswers()
    {
        klSimBuildDefaultCar(*sim);
        muteTheCar(); // the set-up does not see the ECU either
        QVERIFY(f.connectAndSetUp());
        QVERIFY(!f.connection().canBusVerified());
        run(store->readFaultCodes());
        QCOMPARE(rows(), (QStringList{"01 OFFLINE 0", "02 OFFLINE 0", "03 OFFLINE 0", "08 OFFLINE 0", "09 OFFLINE 0",
                                      "17 OFFLINE 0", "19 OFFLINE 0", "53 OFFLINE 0"}));
        QVERIFY(faults->lastFaultScanSummary().startsWith(QStringLiteral("0/8 modules online · 0 fault(s) (")));
        QCOMPARE(f.toasts, QStringList{"No Module Answered | 0/8 modules online · Check ignition ON and the Raw Debug Log"});
        QCOMPARE(f.toastTone(), Tone::warn);
        // Nothing was read: the empty fault list is no clean car.
        QCOMPARE(faults->unreadModules().size(), 8);
        QCOMPARE(f.haptics->fired, (QList<H>{H::detent, H::warning}));
        verifyEngineSetUp();
    }

    // A verdict claims only what was read: an engine that answers its reads is online whatever the
    // set-up's 0100 check said, a read that got no answer in time marks its module incomplete, and
    // green means every counted module answered every read.
    void verdictsClaimOnlyWhatWasRead_data()
    {
        QTest::addColumn<Car>("car");
        QTest::addColumn<QStringList>("expectedRows");
        QTest::addColumn<QString>("toast");
        QTest::newRow("engine over OBD-II, its 0100 check unanswered")
            << Car::engineOnlyOverObd << QStringList{"01 OBD/UDS 2"} << "2 Fault(s) Found | 01 Engine(2)";
        QTest::newRow("the same, nothing stored") << Car::engineOnlyOverObdClean << QStringList{"01 OBD/UDS 0"}
                                                  << "All 1 Modules Clean | 0 faults across scanned TP 2.0 + UDS modules";
        QTest::newRow("the pending read times out")
            << Car::pendingReadTimesOut << QStringList{"01 TP 2.0 4 incomplete"}
            << "4 Fault(s) Found | 01 Engine(4) · 01 answered too late";
    }
    void verdictsClaimOnlyWhatWasRead()
    {
        QFETCH(Car, car);
        klSimBuildDefaultCar(*sim);
        if (car == Car::pendingReadTimesOut) {
            sim->script(QStringLiteral("07"), KLSimReply::silence());
        } else {
            sim->script(QStringLiteral("0100"), KLSimReply::fixed(QStringLiteral("NO DATA")));
            // Neither TP 2.0 nor UDS: only the engine pass's OBD-II reads answer.
            sim->vag().engineAnswersUds = false;
            sim->vag().module(0x01)->tp20 = false;
            sim->script(QStringLiteral("1003"), KLSimReply::fixed(QStringLiteral("7E8 03 7F 10 11")));
            if (car == Car::engineOnlyOverObdClean) {
                f.ecu().storedDtcs.clear();
                f.ecu().pendingDtcs.clear();
            }
        }
        QVERIFY(f.connectAndSetUp());
        select({0x01});
        run(store->readFaultCodes());
        QFETCH(QStringList, expectedRows);
        QCOMPARE(rows(), expectedRows);
        QFETCH(QString, toast);
        QCOMPARE(f.toasts, QStringList{toast});
        QCOMPARE(f.toastTone(), toast.startsWith(QLatin1String("All")) ? Tone::ok : Tone::warn);
    }

    // The clear is confirmed, then the car goes quiet: the re-scan says so instead of "All 0 Modules Clean".
    void rescanThatNoModuleAnswers()
    {
        connectTheCar();
        select({0x17});
        connect(store, &KLAppStore::activeToastChanged, this, [this] {
            if (f.toastTitle().startsWith(QLatin1String("Cleared")))
                muteTheCar();
        });
        run(store->clearAllModulesFaults());
        QCOMPARE(f.toasts, (QStringList{"Cleared 1/1 Modules | Re-scanning all modules to verify 0 faults...",
                                        "No Module Answered | 0/1 modules online · Check ignition ON and the Raw Debug Log"}));
        QCOMPARE(rows(), QStringList{"17 OFFLINE 0 Cleared/UDS 54 OK"});
        QCOMPARE(f.haptics->fired, (QList<H>{H::heavy, H::success, H::detent, H::warning}));
    }

    // An engine without TP 2.0 answers the module pass's 19 02 with the records the engine pass
    // read already: each fault of one module, code and source is listed once.
    void engineOverUdsListsEachFaultOnce()
    {
        connectTheCar();
        select({0x01});
        f.ecu().pendingDtcs.clear(); // one stored P0087, also in the UDS memory
        sim->vag().module(0x01)->tp20 = false;
        run(store->readFaultCodes());
        QCOMPARE(rows(), QStringList{"01 UDS 2"});
        QStringList ids;
        for (const KLFaultCode &fault : faults->faultCodes())
            ids << fault.id;
        QCOMPARE(ids, (QStringList{"STORED-P0087", "UDS-01-P0087-00"}));
        QCOMPARE(f.toasts, QStringList{"2 Fault(s) Found | 01 Engine(2)"});
    }

    void engineDeselected()
    {
        connectTheCar();
        select({0x02, 0x17});
        run(store->readFaultCodes());
        run(store->clearAllModulesFaults());
        const QStringList engineRequests{"03", "07", "0A", "04", "1902FF", "190209", "14FFFFFF"};
        // 1003 goes only to the cluster, on its own header.
        QStringList sent = sim->commands();
        for (const QString &cmd : engineRequests)
            QVERIFY2(!sent.contains(cmd) || cmd == QLatin1String("1902FF") || cmd == QLatin1String("14FFFFFF"),
                     qPrintable(cmd));
        // The cluster's UDS requests follow its own header, never 7E0.
        QString header;
        for (const QString &cmd : sent) {
            if (cmd.startsWith(QLatin1String("ATSH")))
                header = cmd.mid(4);
            else if (engineRequests.contains(cmd) || cmd == QLatin1String("1003"))
                QCOMPARE(header, QStringLiteral("714"));
        }
        QCOMPARE(rows(), (QStringList{"02 TP 2.0 0 Cleared/TP 2.0 54 OK", "17 UDS 0 Cleared/UDS 54 OK"}));
    }

    void clearOutcomesAndRescan()
    {
        connectTheCar(); // the engine turns: ABS refuses, and the engine unit refuses its TP 2.0 clear
        auto &engineScripts = sim->vag().module(0x01)->kwpScripts;
        engineScripts.insert(QByteArray::fromHex("14FF00"), QByteArray::fromHex("7F1422"));
        engineScripts.insert(QByteArray::fromHex("14FFFF"), QByteArray::fromHex("7F1422"));
        select({0x01, 0x03, 0x08, 0x17});
        QStringList progress;
        connect(faults, &KLFaultsFeature::faultProgressTextChanged, this,
                [&] { progress << faults->faultProgressText(); });
        QSignalSpy clearing(faults, &KLFaultsFeature::isClearingFaultsChanged);
        QVERIFY(kltest::finish(store->clearAllModulesFaults(), scanTimeoutMs));
        QCOMPARE(clearing.count(), 2);
        QCOMPARE(progress.mid(0, 6), (QStringList{"Clearing 01 Engine (OBD 04 + UDS 10 03 / 14 FF FF FF)...",
                                                  "Clearing 01 Engine... (1/4)", "Clearing 03 ABS / ESP... (2/4)",
                                                  "Clearing 08 Climate / AC... (3/4)",
                                                  "Clearing 17 Dashboard / Cluster... (4/4)", ""}));
        QCOMPARE(f.toasts.value(0), QStringLiteral("Cleared 2/3 Modules | Re-scanning all modules to verify 0 faults..."));
        QVERIFY(kltest::waitUntil([this] { return !faults->isScanningFaults(); }, scanTimeoutMs));
        // The re-scan's rows, each with its module's clear outcome. 04 emptied the engine's
        // memories, so the engine counts as cleared by OBD/UDS although its unit refused.
        QCOMPARE(rows(), (QStringList{"01 TP 2.0 0 Cleared/OBD/UDS 54 OK", "03 TP 2.0 1 Failed/TP 2.0 NRC 0x22",
                                      "08 OFFLINE 0 /Offline", "17 UDS 0 Cleared/UDS 54 OK"}));
        QCOMPARE(f.toasts.value(1), QStringLiteral("1 Fault(s) Found | 03 ABS(1)"));
        QCOMPARE(f.haptics->fired, (QList<H>{H::heavy, H::success, H::detent, H::warning}));
        verifyEngineSetUp();
    }

    void clearThatNoModuleConfirms()
    {
        connectTheCar();
        select({0x08});
        const QString before = faults->lastFaultScanSummary();
        run(store->clearAllModulesFaults());
        QCOMPARE(faults->lastFaultScanSummary(),
                 QStringLiteral("Clear failed on 0 responding module(s) — verify ignition ON (engine off)"));
        QVERIFY(faults->lastFaultScanSummary() != before);
        QCOMPARE(f.toasts, QStringList{"No Module Confirmed Clear | Check Raw Debug Log · Ignition ON (engine off) required for some VAG modules"});
        QCOMPARE(f.haptics->fired, (QList<H>{H::heavy, H::warning}));
        QVERIFY(!sim->commands().contains("1902FF")); // no re-scan
        verifyEngineSetUp();
    }

    // The scan holds the adapter from its first command to the end of its clean-up restore.
    void mapSwitchStartedDuringAScanWaits()
    {
        connectTheCar();
        select({0x03, 0x17});
        store->startReadFaultCodes();
        QVERIFY(kltest::waitUntil([this] { return sim->commands().contains("ATCAF0"); }, kltest::operationTimeoutMs));
        store->startSelectMap(3);
        QVERIFY(store->map()->isSwitchingMap());
        QVERIFY(kltest::waitUntil([this] { return !store->map()->isSwitchingMap(); }, scanTimeoutMs));
        QVERIFY(!faults->isScanningFaults());
        const QStringList sent = sim->commands();
        const qsizetype mapAt = sent.indexOf("3101FD03");
        QVERIFY(mapAt > 0);
        // Two restores after the modules (the scan's and its clean-up's), then the map request.
        QCOMPARE(sent.mid(mapAt - 16, 17),
                 (QStringList{"ATCAF1", "ATH1", "ATAL", "ATST32", "ATSP6", "ATSH7E0", "ATCRA7E8", "STFAC",
                              "ATCAF1", "ATH1", "ATAL", "ATST32", "ATSP6", "ATSH7E0", "ATCRA7E8", "STFAC", "3101FD03"}));
        QCOMPARE(store->map()->appliedMapSlot(), std::optional<int>(3));
        QCOMPARE(sim->interruptCount(), 0);
    }

    // The poll loop runs on through a scan, but none of its requests reaches the adapter from the
    // scan's first command to the end of its clean-up: a "010C" there would go out as a raw frame.
    void noPollRequestWhileTheScanOwnsTheAdapter()
    {
        connectTheCar();
        select({0x03, 0x17});
        const auto isPoll = [](const QString &cmd) {
            static const QRegularExpression mode01(QStringLiteral("^01[0-9A-F]{2}$"));
            return mode01.match(cmd).hasMatch();
        };
        const auto scanDone = [this] {
            return !faults->isScanningFaults() && !faults->isClearingFaults() && !store->pausePollingForExclusiveCmd();
        };
        // The scan starts in the middle of a full round, which at this latency outlasts the
        // scan's settling wait: the rest of that round must not follow the scan's first command.
        sim->latencyMs = 40;
        const qsizetype pollStart = sim->commands().size();
        bool started = false;
        connect(sim, &KLSimAdapter::commandReceived, this, [&](const QString &cmd) {
            if (cmd == QLatin1String("010B") && !started) {
                started = true;
                QTimer::singleShot(0, store, [this] { store->startReadFaultCodes(); });
            }
        });
        store->startLivePolling();
        QVERIFY(kltest::waitUntil([&] { return started && faults->isScanningFaults(); }, kltest::operationTimeoutMs));
        // Keep waking the loop (it sleeps on the test clock) until the scan has cleaned up.
        int wakes = 0;
        QVERIFY(kltest::waitUntil(
            [&] {
                if (const auto due = f.clock->nextDueInMs(); due && *due <= KLAppStore::pollPauseMs) {
                    f.clock->advance(*due);
                    ++wakes;
                }
                return scanDone();
            },
            scanTimeoutMs));
        QVERIFY(wakes > 2); // the loop did look while the scan ran
        QVERIFY(f.live().isLivePolling());

        const QStringList sent = sim->commands().mid(pollStart);
        qsizetype first = -1, last = -1;
        for (qsizetype i = 0; i < sent.size(); ++i)
            if (!isPoll(sent[i]) && sent[i] != QLatin1String("ATRV")) {
                if (first < 0)
                    first = i;
                last = i;
            }
        QVERIFY(first >= 0);
        QCOMPARE(sent.at(last), QStringLiteral("STFAC")); // the clean-up's restore ends the scan
        for (qsizetype i = first; i <= last; ++i)
            QVERIFY2(!isPoll(sent[i]), qPrintable(sent[i] + QStringLiteral(" sent during the scan")));

        // Afterwards the loop polls again.
        QVERIFY(kltest::waitUntil(
            [&] {
                if (const auto due = f.clock->nextDueInMs(); due && *due <= KLAppStore::pollPauseMs)
                    f.clock->advance(*due);
                return sim->commands().size() > pollStart + last + 1 && isPoll(sim->commands().last());
            },
            kltest::operationTimeoutMs));
        store->stopLivePolling();
        sim->latencyMs = 0;
    }

    // A link that ends under a scan or a clear, dropped or by the user's Disconnect, stops it there:
    // what was done stays, no verdict, and the summary says how far it got and what it did not reach.
    void linkEndsMidWork_data()
    {
        QTest::addColumn<bool>("clear");
        QTest::addColumn<QString>("stopAt"); // the progress line on which the link ends
        QTest::addColumn<bool>("byUser");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("expectedRows");
        QTest::addColumn<QStringList>("unread");
        const QString dropped = QStringLiteral("Adapter Disconnected | Wi-Fi adapter disconnected");
        const QString scanStopped =
            QStringLiteral("Scan stopped — link ended · 1/8 modules read · not reached: 02 · 03 · 08 · 09 · 17 · 19 · 53");
        const QStringList afterEngine{"02 Trans", "03 ABS", "08 Climate", "09 Central", "17 Cluster", "19 Gateway", "53 EPB"};
        QTest::newRow("scan, dropped") << false << "Scanning 02" << false << dropped << scanStopped
                                       << QStringList{"01 TP 2.0 5"} << afterEngine;
        QTest::newRow("scan, Disconnect") << false << "Scanning 02" << true
                                          << "Adapter Disconnected | Disconnected by user" << scanStopped
                                          << QStringList{"01 TP 2.0 5"} << afterEngine;
        // The engine turns: ABS refused its clear, which counts as done no more than a module not
        // reached does.
        QTest::newRow("clear, dropped after ABS refused")
            << true << "Clearing 08" << false << dropped
            << "Clear stopped — link ended · 2/8 modules cleared · not reached: 08 · 09 · 17 · 19 · 53"
            << QStringList{"01 TP 2.0 0 Cleared/TP 2.0 54 OK", "02 TP 2.0 0 Cleared/TP 2.0 54 OK",
                           "03 TP 2.0 0 Failed/TP 2.0 NRC 0x22"}
            << QStringList{"08 Climate", "09 Central", "17 Cluster", "19 Gateway", "53 EPB"};
    }
    void linkEndsMidWork()
    {
        QFETCH(bool, clear);
        QFETCH(QString, stopAt);
        QFETCH(bool, byUser);
        QFETCH(QString, toast);
        connectTheCar();
        connect(faults, &KLFaultsFeature::faultProgressTextChanged, this, [&] {
            if (!faults->faultProgressText().startsWith(stopAt))
                return;
            if (byUser)
                QTimer::singleShot(0, store, [this] { store->disconnectAdapter(); });
            else
                sim->dropClients();
        });
        if (clear)
            store->startClearAllModulesFaults();
        else
            store->startReadFaultCodes();
        // The work may see the link end before the store hears of the disconnect, and the report of
        // the user's Disconnect reaches the toast after the link shows ended: wait for all of it.
        QVERIFY(kltest::waitUntil([this] { return !faults->isScanningFaults() && !faults->isClearingFaults() &&
                                                  !f.connection().isConnected() && !f.toasts.isEmpty(); },
                                  scanTimeoutMs));
        QVERIFY(!store->pausePollingForExclusiveCmd());
        QCOMPARE(faults->faultProgressText(), QString());
        QCOMPARE(f.toasts, QStringList{toast});
        QVERIFY(!f.haptics->fired.contains(H::warning) && !f.haptics->fired.contains(H::success)); // no verdict
        QTEST(faults->lastFaultScanSummary(), "summary");
        QTEST(rows(), "expectedRows"); // what was done before the link ended
        QTEST(faults->unreadModules(), "unread");
    }

    // The re-scan after a clear stops when the link drops as it reaches ABS: the modules it read
    // show what they hold now; those it did not reach keep the clear's rows, ABS its fault, since
    // its clear failed; the summary says where the re-scan stopped.
    void rescanThatStopsKeepsWhatTheClearKnew()
    {
        connectTheCar(); // the engine turns: ABS refuses to clear
        run(store->readFaultCodes());
        QCOMPARE(faults->faultCodes().count(), 7);
        connect(sim, &KLSimAdapter::commandReceived, this, [this](const QString &cmd) {
            if (cmd == QLatin1String("03C00010000301") && faults->isScanningFaults())
                sim->dropClients();
        });
        f.toasts.clear();
        QVERIFY(kltest::finish(store->clearAllModulesFaults(), scanTimeoutMs * 2));
        QVERIFY(kltest::waitUntil([this] { return !faults->isScanningFaults() && !f.connection().isConnected(); },
                                  scanTimeoutMs));
        QCOMPARE(f.toasts, (QStringList{"Cleared 6/7 Modules | Re-scanning all modules to verify 0 faults...",
                                        "Adapter Disconnected | Wi-Fi adapter disconnected"}));
        QCOMPARE(rows(), (QStringList{"01 TP 2.0 0 Cleared/TP 2.0 54 OK", "02 TP 2.0 0 Cleared/TP 2.0 54 OK",
                                      "03 TP 2.0 0 Failed/TP 2.0 NRC 0x22", "08 OFFLINE 0 /Offline",
                                      "09 TP 2.0 0 Cleared/TP 2.0 54 OK", "17 TP 2.0 0 Cleared/UDS 54 OK",
                                      "19 TP 2.0 0 Cleared/TP 2.0 54 OK", "53 TP 2.0 0 Cleared/TP 2.0 54 OK"}));
        QStringList listed;
        for (const KLFaultCode &c : faults->faultCodes())
            listed << c.moduleCode + QLatin1Char(' ') + c.code;
        QCOMPARE(listed, QStringList{"03 00283"});
        QCOMPARE(faults->lastFaultScanSummary(),
                 QStringLiteral("Scan stopped — link ended · 2/8 modules read · not reached: 03 · 08 · 09 · 17 · 19 · 53"));
        QCOMPARE(faults->unreadModules(),
                 (QStringList{"03 ABS", "08 Climate", "09 Central", "17 Cluster", "19 Gateway", "53 EPB"}));
    }
};

QTEST_MAIN(TestAppStoreFaults)
#include "tst_appstore_faults.moc"
