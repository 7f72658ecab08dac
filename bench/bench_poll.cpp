// The live poll loop against the simulated adapter running as its own process.
//
// Rate: rounds per second of the real loop, divided by the bound the adapter sets. A round's
// bound is the sum of its exchanges' answer times plus the loop's 25 ms sleep, the answer times
// measured with a plain blocking socket client sending the same requests in the same run. Goal:
// at least 0.95, at --latency 10 (a real adapter's pace) and at 0.
//
// CPU: the process CPU time over a stretch of polling divided by the rounds, and as a share of
// one core. bench_poll_window does the same with the application window open (run it with
// QT_QPA_PLATFORM=offscreen). Goal: the loop costs well under 1 % of a core at real adapter rates.
//
//     bench_poll [rate seconds per latency, default 20] [cpu seconds, default 60]
#include "BenchTime.h"
#include "BlockingClient.h"
#include "StoreFixture.h"
#include "store/AppStore.h"

#ifdef KL_BENCH_WINDOW
#include "ui/ContentViewLoader.h"
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>
Q_IMPORT_QML_PLUGIN(Kylith_UiPlugin)
#endif

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using klbench::processCpuSeconds;
using klbench::spin;
using klbench::waitFor;
using klbench::wallSeconds;

// The requests of round n on the simulated engine (PID 49 and PID 62 answer there).
std::vector<std::string> roundRequests(int n)
{
    std::vector<std::string> r{"010C", "010D", "010B", "0110", "0104", "0123", "0149", "0162"};
    if (n % 4 == 0)
        r.insert(r.end(), {"0105", "010F"});
    if (n % 12 == 0)
        r.insert(r.end(), {"ATRV", "0133", "22FD01"});
    return r;
}

struct Sim {
    QProcess process;
    quint16 port = 0;

    bool start(int latencyMs)
    {
        const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/../sim/kylith-sim");
        process.start(path, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--quiet"),
                             QStringLiteral("--latency"), QString::number(latencyMs)});
        if (!process.waitForReadyRead(5000)) {
            std::fprintf(stderr, "bench: cannot start %s\n", qPrintable(path));
            return false;
        }
        const auto match = QRegularExpression(QStringLiteral(":(\\d+)")).match(QString::fromLatin1(process.readAll()));
        port = quint16(match.captured(1).toUInt());
        return port != 0;
    }
    ~Sim()
    {
        process.terminate();
        process.waitForFinished(2000);
    }
};

struct Polled {
    int rounds = 0;
    double wall = 0;
    double cpu = 0;
};

// Connects a store to the simulator, polls for `seconds` and counts the rounds (one rpm reading each).
Polled poll(quint16 port, double seconds)
{
    QTemporaryDir settings;
    KLAppStore store(kltest::offlineEnvironment(settings.filePath(QStringLiteral("settings.ini"))));
#ifdef KL_BENCH_WINDOW
    QQmlApplicationEngine engine;
    if (!klLoadContentView(engine, store))
        std::fprintf(stderr, "bench: the window did not open\n");
    store.setSelectedTab(KLAppStore::Tab::live);
#endif
    store.connection()->setWifiHost(QStringLiteral("127.0.0.1"));
    store.connection()->setWifiPort(QString::number(port));
    store.connectWifi();
    if (!waitFor([&] { return store.connection()->isConnected() && !store.map()->isSwitchingMap() && store.activeToast(); }, 20000)) {
        std::fprintf(stderr, "bench: no connection\n");
        return {};
    }
    spin(300); // the set-up's last exchanges

    Polled out;
    QObject::connect(store.live(), &KLLiveFeature::lastValidRpmTimeChanged, [&out] { ++out.rounds; });
    const double cpu0 = processCpuSeconds();
    const double wall0 = wallSeconds();
    store.startLivePolling();
    spin(int(seconds * 1000));
    out.cpu = processCpuSeconds() - cpu0;
    out.wall = wallSeconds() - wall0;
    store.stopLivePolling();
    spin(100);
    return out;
}

struct Bound {
    double rate = 0;         // rounds per second
    double cpuPerRound = 0;  // the plain client's CPU for one round's exchanges, s
};

// The rounds per second the adapter allows for `rounds` rounds of the loop's request mix, and
// what the same exchanges cost a plain blocking client.
Bound boundRate(quint16 port, int rounds)
{
    KLBlockingClient client(port);
    client.exchange("ATE0");
    // Mean answer time per request over a sample of whole rounds.
    std::map<std::string, std::pair<double, int>> times;
    const int sample = std::min(rounds, 120);
    const double cpu0 = processCpuSeconds();
    for (int n = 0; n < sample; ++n)
        for (const std::string &cmd : roundRequests(n)) {
            auto &[sum, count] = times[cmd];
            const double start = wallSeconds(); // from the write to the prompt
            client.exchange(cmd);
            sum += wallSeconds() - start;
            ++count;
        }
    const double cpuPerRound = (processCpuSeconds() - cpu0) / sample;
    double total = 0;
    for (int n = 0; n < rounds; ++n) {
        for (const std::string &cmd : roundRequests(n))
            total += times[cmd].first / times[cmd].second;
        total += double(KLAppStore::pollSleepMs) / 1000.0;
    }
    return {rounds / total, cpuPerRound};
}

} // namespace

int main(int argc, char **argv)
{
#ifdef KL_BENCH_WINDOW
    QGuiApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    const double rateSeconds = argc > 1 ? std::atof(argv[1]) : 20;
    const double cpuSeconds = argc > 2 ? std::atof(argv[2]) : 60;

    for (int latency : {10, 0}) {
        Sim sim;
        if (!sim.start(latency))
            return 1;
        const Polled run = poll(sim.port, rateSeconds);
        if (run.rounds == 0)
            return 1;
        const double rate = run.rounds / run.wall;
        const Bound bound = boundRate(sim.port, run.rounds);
        std::printf("latency %2d ms: %d rounds in %.1f s = %.2f rounds/s; adapter bound %.2f rounds/s; "
                    "ratio %.3f (goal >= 0.95)\n",
                    latency, run.rounds, run.wall, rate, bound.rate, rate / bound.rate);
        std::printf("               CPU per round %.0f us; a plain blocking client's for the same exchanges "
                    "%.0f us; ratio %.2f\n",
                    run.cpu / run.rounds * 1e6, bound.cpuPerRound * 1e6, run.cpu / run.rounds / bound.cpuPerRound);
    }

    Sim sim;
    if (!sim.start(10))
        return 1;
    const Polled run = poll(sim.port, cpuSeconds);
    if (run.rounds == 0)
        return 1;
    std::printf("CPU over %.0f s of polling at latency 10 ms%s: %.1f us per round, %.3f %% of a core "
                "(%d rounds)\n",
                run.wall,
#ifdef KL_BENCH_WINDOW
                ", window open",
#else
                "",
#endif
                run.cpu / run.rounds * 1e6, run.cpu / run.wall * 100, run.rounds);
    return 0;
}
