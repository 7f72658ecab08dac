// A full eight-module fault scan of the store, end to end (from the call to the end of its
// clean-up restore), as ratios:
//   dead    - after a good set-up the adapter stops answering (mute) or stops giving its prompt:
//             the scan gives up after the set-up that got no prompt. Total time over the sum of
//             the timeouts and owed-prompt bounds on that path, so 1.0 means the scan adds nothing
//             of its own.
//   present - every module answers, after the simulator's latency: total time over the sum of
//             the simulated adapter's own answer times (latency plus its listening time before
//             each prompt), so 1.0 means the scan waits for nothing but the adapter.
//   slow    - the simulated car behind an adapter whose every answer comes this late (0, 450 and
//             650 ms): the scan's time, what it found and its verdict.
//   late    - the simulated car behind a link that holds every fifth answer back 2.5 s (as
//             kylith-sim --late 2500), scanned three times: what each scan found and its verdict.
//   clear   - the whole flow a user runs: a scan, Clear All and its re-scan, three times behind
//             that late link, and once behind an adapter whose every answer comes 650 or 450 ms
//             late, one that sends ACT ALERT before every answer, and a link that drops as the
//             re-scan reaches ABS: each module's row (when the clear ends, and after its re-scan),
//             the faults listed, the summary line, every toast, and how many commands the adapter
//             lost to an interruption and the transport sent again.
//   garbage - an adapter that answers every command with the same garbage: the set-up's and the
//             scan's time over the sum of the deadlines of the requests that wait for an answer
//             of their own (the adapter's settings take any words), so 1.0 means each costs its
//             deadline and nothing more.
// Not a test: the figures depend on the machine. Run from a Release build.
#include "FakeBleCentral.h"
#include "FeatureTestAccess.h"
#include "SimAdapter.h"
#include "link/VciTransport.h"
#include "store/AppStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

std::unique_ptr<KLAppStore> makeStore()
{
    KLAppStoreEnvironment env;
    env.bleCentral = [] { return std::make_unique<KLFakeBleCentral>(); };
    return std::make_unique<KLAppStore>(env);
}

// Starts the scan and waits for its clean-up; the wall time in seconds, or -1.
double timeScan(KLAppStore &store)
{
    QElapsedTimer t;
    t.start();
    store.startReadFaultCodes();
    if (!waitFor([&] { return !store.faults()->isScanningFaults(); }, 600000))
        return -1;
    return double(t.nsecsElapsed()) / 1e9;
}

// The scan over an adapter that gives no prompt: the engine pass's set-up (eight commands), then
// the give-up's restore, which stops after two unanswered commands (a late prompt would show
// with the second). Each command waits out its timeout; a mute adapter costs one bound for the
// prompt it owes (then it counts as mute), one that answers without its prompt a bound before
// every command but the first.
double deadPathSeconds(bool answersWithoutPrompt, int *commands)
{
    constexpr double timeout = 0.6;
    constexpr double owedBound = KLVciTransport::owedPromptWaitMs / 1000.0;
    *commands = 8 + 2;
    return 0.14 + *commands * timeout + (answersWithoutPrompt ? *commands - 1 : 1) * owedBound;
}

int dead(bool answersWithoutPrompt)
{
    KLSimAdapter sim;
    if (!sim.listen())
        return 1;
    klSimBuildDefaultCar(sim);
    auto store = makeStore();
    store->connection()->setWifiHost(QStringLiteral("127.0.0.1"));
    store->connection()->setWifiPort(QString::number(sim.port()));
    store->connectWifi();
    if (!waitFor([&] { return store->connection()->isConnected() && !store->connection()->isConnecting(); }, 30000))
        return 1;
    waitFor([] { return false; }, 300); // the set-up's last exchanges settle
    // The adapter dies after a good set-up.
    (answersWithoutPrompt ? sim.withholdPrompts : sim.mute) = true;
    sim.clearLog();

    const double seconds = timeScan(*store);
    int expected = 0;
    const double mandated = deadPathSeconds(answersWithoutPrompt, &expected);
    std::printf("%s: %.2f s for %lld commands (path: %d), timeouts and bounds %.2f s, ratio %.3f\n",
                answersWithoutPrompt ? "adapter without prompts" : "mute adapter           ", seconds,
                static_cast<long long>(sim.commands().size()), expected, mandated, seconds / mandated);
    return 0;
}

int present(int latencyMs)
{
    KLSimAdapter sim;
    if (!sim.listen())
        return 1;
    klSimBuildDefaultCar(sim);
    // Every module answers: the climate unit is fitted too.
    sim.vag().add(0x08, 0x746, 0x7B0);
    sim.vag().latencyMs = latencyMs;

    auto store = makeStore();
    store->connection()->setWifiHost(QStringLiteral("127.0.0.1"));
    store->connection()->setWifiPort(QString::number(sim.port()));
    store->connectWifi();
    if (!waitFor([&] { return store->connection()->isConnected() && !store->connection()->isConnecting(); }, 30000))
        return 1;
    waitFor([] { return false; }, 300); // the set-up's last exchanges settle

    sim.clearLog();
    sim.resetScheduledAnswerMs();
    const double seconds = timeScan(*store);
    const double adapter = double(sim.scheduledAnswerMs()) / 1000.0;
    std::printf("modules present: latency %d ms, %.2f s for %lld commands, adapter answer time %.2f s, ratio %.3f"
                " (%d faults, %d interrupted)\n",
                latencyMs, seconds, static_cast<long long>(sim.commands().size()), adapter, seconds / adapter,
                int(store->faults()->faultCodes().size()), sim.interruptCount());
    return 0;
}
bool connectStore(KLAppStore &store, KLSimAdapter &sim)
{
    store.connection()->setWifiHost(QStringLiteral("127.0.0.1"));
    store.connection()->setWifiPort(QString::number(sim.port()));
    store.connectWifi();
    // The set-up ends with its toast.
    return waitFor([&] { return store.activeToast().has_value(); }, 120000);
}

// Runs a scan: its time, what it found and its verdict, as one line.
QString scanned(KLAppStore &store)
{
    QString toast; // the verdict, which may have gone before the clean-up ends
    const auto watch = QObject::connect(&store, &KLAppStore::activeToastChanged, [&] {
        if (store.activeToast())
            toast = store.activeToast()->title();
    });
    const double seconds = timeScan(store);
    QObject::disconnect(watch);
    QStringList rows;
    for (const KLModuleScanResult &r : store.faults()->moduleResults())
        rows << r.moduleCode + QLatin1Char(' ') + r.protoText() + (r.incomplete ? QStringLiteral(" (incomplete)") : QString());
    return QString::asprintf("%.1f s, %d faults, rows [%s], toast \"%s\"", seconds, int(store.faults()->faultCodes().size()),
                             qPrintable(rows.join(QStringLiteral(", "))), qPrintable(toast));
}

int slow(int latencyMs)
{
    KLSimAdapter sim;
    if (!sim.listen())
        return 1;
    klSimBuildDefaultCar(sim);
    auto store = makeStore();
    if (!connectStore(*store, sim))
        return 1;
    waitFor([] { return false; }, 300);
    sim.latencyMs = latencyMs;
    std::printf("slow adapter: latency %d ms, scan %s\n", latencyMs, qPrintable(scanned(*store)));
    return 0;
}

int late()
{
    KLSimAdapter sim;
    if (!sim.listen())
        return 1;
    klSimBuildDefaultCar(sim);
    sim.lateEvery = 5;
    sim.lateAnswerMs = 2500;
    auto store = makeStore();
    if (!connectStore(*store, sim))
        return 1;
    for (int i = 1; i <= 3; ++i)
        std::printf("late answers: scan %d, %s\n", i, qPrintable(scanned(*store)));
    return 0;
}

// Each module's row as its chip reads it, with the clear's outcome.
QString rows(KLAppStore &store)
{
    QStringList out;
    for (const KLModuleScanResult &r : store.faults()->moduleResults()) {
        QString row = r.moduleCode + QLatin1Char(' ') + r.protoText();
        if (r.online || r.faultCount > 0)
            row += QStringLiteral(" %1").arg(r.faultCount);
        if (r.incomplete)
            row += QStringLiteral(" INC");
        if (!r.clearOutcomeText().isEmpty())
            row += QLatin1Char(' ') + r.clearOutcomeText();
        out << row;
    }
    return out.join(QStringLiteral(", "));
}

// Runs one store operation to its end (flags down), printing every toast it raised and the rows.
bool step(KLAppStore &store, KLSimAdapter &sim, const char *name, const std::function<void()> &start)
{
    QStringList toasts;
    const auto watch = QObject::connect(&store, &KLAppStore::activeToastChanged, [&] {
        if (store.activeToast())
            toasts << store.activeToast()->title() + QStringLiteral(" | ") + store.activeToast()->detail();
    });
    QString clearRows; // the clear's own rows, before its re-scan replaces them
    const auto clearEnd = QObject::connect(store.faults(), &KLFaultsFeature::isClearingFaultsChanged, [&] {
        if (!store.faults()->isClearingFaults())
            clearRows = rows(store);
    });
    const int interruptsBefore = sim.interruptCount();
    const quint64 resentBefore = store.transport().resentCount();
    QElapsedTimer t;
    t.start();
    start();
    const bool done = waitFor([&] {
        return !store.faults()->isScanningFaults() && !store.faults()->isClearingFaults() && !store.pausePollingForExclusiveCmd();
    }, 900000);
    QObject::disconnect(watch);
    QObject::disconnect(clearEnd);
    if (!clearRows.isEmpty())
        std::printf("  the clear's rows [%s]\n", qPrintable(clearRows));
    QStringList faults;
    for (const KLFaultCode &f : store.faults()->faultCodes())
        faults << f.moduleCode + QLatin1Char(' ') + f.code + QLatin1Char(' ') + f.sourceText();
    std::printf("  %s: %.1f s, %d commands lost to an interruption, %d sent again\n    rows [%s]\n    faults [%s]\n"
                "    summary \"%s\"\n",
                name, double(t.nsecsElapsed()) / 1e9, sim.interruptCount() - interruptsBefore,
                int(store.transport().resentCount() - resentBefore), qPrintable(rows(store)),
                qPrintable(faults.join(QStringLiteral(", "))), qPrintable(store.faults()->lastFaultScanSummary()));
    for (const QString &toast : std::as_const(toasts))
        std::printf("    toast \"%s\"\n", qPrintable(toast));
    return done;
}

enum class Adapter { late, latency450, latency650, alert, dropInRescan };

int clearFlow(Adapter adapter)
{
    KLSimAdapter sim;
    if (!sim.listen())
        return 1;
    klSimBuildDefaultCar(sim);
    if (adapter == Adapter::late) {
        sim.lateEvery = 5;
        sim.lateAnswerMs = 2500;
    } else if (adapter == Adapter::alert) {
        sim.unsolicitedBeforeAnswers = QStringLiteral("ACT ALERT");
    }
    auto store = makeStore();
    if (!connectStore(*store, sim))
        return 1;
    bool cleared = false; // a clear has run: the scan now is its re-scan
    if (adapter == Adapter::dropInRescan) {
        QObject::connect(store->faults(), &KLFaultsFeature::isClearingFaultsChanged, &sim, [&] { cleared = true; });
        // ABS's channel set-up in the re-scan.
        QObject::connect(&sim, &KLSimAdapter::commandReceived, &sim, [&](const QString &cmd) {
            if (cmd == QLatin1String("03C00010000301") && cleared && store->faults()->isScanningFaults())
                sim.dropClients();
        });
    }
    waitFor([] { return false; }, 300);
    if (adapter == Adapter::latency450 || adapter == Adapter::latency650)
        sim.latencyMs = adapter == Adapter::latency450 ? 450 : 650;
    const char *name = adapter == Adapter::late         ? "late answers (every fifth 2.5 s)"
                       : adapter == Adapter::latency450 ? "every answer 450 ms late"
                       : adapter == Adapter::latency650 ? "every answer 650 ms late"
                       : adapter == Adapter::alert      ? "ACT ALERT before every answer"
                                                        : "the link drops as the re-scan reaches ABS";
    const int runs = adapter == Adapter::late ? 3 : 1;
    for (int i = 1; i <= runs; ++i) {
        std::printf("%s, run %d\n", name, i);
        klSimBuildDefaultCar(sim); // the faults back for each run
        if (!step(*store, sim, "scan", [&] { store->startReadFaultCodes(); }) ||
            !step(*store, sim, "Clear All and its re-scan", [&] { store->startClearAllModulesFaults(); }))
            return 1;
    }
    return 0;
}

int garbage()
{
    KLSimAdapter sim;
    if (!sim.listen())
        return 1;
    klSimBuildDefaultCar(sim);
    sim.garbageAnswers = QStringLiteral("#?&%ZZ");
    auto store = makeStore();
    QElapsedTimer t;
    t.start();
    if (!connectStore(*store, sim))
        return 1;
    const double setUp = double(t.nsecsElapsed()) / 1e9;
    // The set-up's requests that wait for their own answer, with their deadlines.
    const double setUpDeadlines = 2.0 /* 0100 */ + 1.0 /* 0133 */ + 0.9 /* 010B */ + 1.0 /* 0163 */ +
                                  1.2 + 1.2 + 1.5 + 1.5 /* 22F187, 22F189, 22F190, 0902 */ +
                                  1.6 + 1.6 /* 22FD01, 3101FD0200 */ + 0.9 + 0.9 /* 010C, 010D */;
    sim.clearLog();
    const double scan = timeScan(*store);
    std::printf("garbage adapter: set-up %.1f s over deadlines %.1f s, ratio %.2f; scan %.1f s for %lld commands, "
                "toast \"%s\"\n",
                setUp, setUpDeadlines, setUp / setUpDeadlines, scan, static_cast<long long>(sim.commands().size()),
                store->activeToast() ? qPrintable(store->activeToast()->title()) : "");
    return 0;
}
} // namespace

// bench_vagscan [present|dead|slow|late|garbage|clear]: those figures only; all without an argument.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    auto wanted = [&](const char *name) { return only.isEmpty() || only == QLatin1String(name); };
    int rc = 0;
    if (wanted("present"))
        rc |= present(20) | present(80);
    if (wanted("dead"))
        rc |= dead(false) | dead(true);
    if (wanted("slow"))
        for (int latency : {0, 450, 650})
            rc |= slow(latency);
    if (wanted("late"))
        rc |= late();
    if (wanted("garbage"))
        rc |= garbage();
    if (wanted("clear"))
        for (Adapter adapter : {Adapter::late, Adapter::latency650, Adapter::latency450, Adapter::alert, Adapter::dropInRescan})
            rc |= clearFlow(adapter);
    return rc;
}
