// Command round trips through KLVciTransport next to a plain blocking POSIX client, all against
// the simulated adapter running as its own process, so the adapter's CPU is not the client's.
//
// Each repetition runs one batch of exchanges with every client, in a rotating order, so that all
// see the same machine state (turbo, caches, other load). Per exchange it reports the client
// thread's CPU time (and the part spent in the kernel) and the wall time; the ratios of the client
// CPU medians to the blocking client's are the figures to watch. The transport runs three ways:
//   console   - exchanges logged, the log reaching a receiver through a queued connection and
//               kept as the newest console lines: what the application's store does;
//   direct    - the same receiver called directly;
//   unlogged  - no console lines: what the application's poll loop sends.
// Also: the CPU time the process spends connected and idle. bench/compare_transport holds these
// figures against a build of an earlier commit.
#include "BlockingClient.h"
#include "link/VciTransport.h"

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace {
constexpr int exchangesPerBatch = 2000;
constexpr int repetitions = 15;
const QString command = QStringLiteral("010C");

quint16 g_port = 0;
int g_repetitionsRun = 0;

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The client thread's CPU time spent in the kernel (system calls, the loopback TCP stack).
double threadSystemSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

template<typename T>
QCoro::Task<> collect(QCoro::Task<T> task, std::optional<T> *out, QEventLoop *loop)
{
    *out = co_await std::move(task);
    loop->quit();
}

template<typename T>
T runTask(QCoro::Task<T> task)
{
    std::optional<T> out;
    QEventLoop loop;
    auto running = collect(std::move(task), &out, &loop);
    if (!out)
        loop.exec();
    return *out;
}

// The console the application keeps: the newest lines.
class ConsoleSink : public QObject
{
public:
    static constexpr qsizetype limit = 120;
    void append(const QString &direction, const QString &text)
    {
        lines.append({direction, text});
        if (lines.size() > limit)
            lines.removeFirst();
    }
    QList<std::pair<QString, QString>> lines;
};

struct Batch {
    double cpuUs = 0;    // client thread CPU per exchange
    double systemUs = 0; // of which in the kernel
    double wallUs = 0;   // wall time per exchange
    bool ok = true;
};

Batch measure(const std::function<bool()> &run)
{
    Batch b;
    const double cpu0 = threadCpuSeconds(), sys0 = threadSystemSeconds(), wall0 = wallSeconds();
    b.ok = run();
    b.cpuUs = (threadCpuSeconds() - cpu0) * 1e6 / exchangesPerBatch;
    b.systemUs = (threadSystemSeconds() - sys0) * 1e6 / exchangesPerBatch;
    b.wallUs = (wallSeconds() - wall0) * 1e6 / exchangesPerBatch;
    return b;
}

// One caller awaiting its exchanges one after the other, as the application's operations do.
QCoro::Task<bool> transportBatch(KLVciTransport *transport, bool logTraffic)
{
    bool ok = true;
    for (int i = 0; i < exchangesPerBatch; ++i) {
        const QString answer = co_await transport->sendCommand(command, 2.0, logTraffic);
        ok = ok && !answer.isEmpty();
    }
    co_return ok;
}

struct TransportClient {
    TransportClient(const char *n, bool log, std::optional<Qt::ConnectionType> c)
        : name(n), logTraffic(log), console(c)
    {
    }
    const char *name;
    bool logTraffic;
    std::optional<Qt::ConnectionType> console; // how the console receiver is connected
    std::unique_ptr<KLVciTransport> transport = std::make_unique<KLVciTransport>();
    ConsoleSink sink;

    bool connect()
    {
        if (console)
            QObject::connect(transport.get(), &KLVciTransport::logged, &sink, &ConsoleSink::append, *console);
        const KLConnectResult linked = runTask(transport->connectWifi(QStringLiteral("127.0.0.1"), g_port));
        if (!linked.ok()) {
            std::fprintf(stderr, "bench: connect failed: %s\n", qPrintable(linked.error->description));
            return false;
        }
        runTask(transport->sendCommand(QStringLiteral("ATE0"), 2.0, false));
        return true;
    }
    bool run()
    {
        const bool ok = runTask(transportBatch(transport.get(), logTraffic));
        // Queued console lines still waiting are part of the exchanges' cost.
        QCoreApplication::processEvents();
        return ok;
    }
};

std::vector<std::unique_ptr<TransportClient>> g_clients; // made once the application exists

void BM_PairedRoundTrip(benchmark::State &state)
{
    static KLBlockingClient posixClient(g_port);
    static const bool echoOff = !posixClient.exchange("ATE0").empty();
    benchmark::DoNotOptimize(echoOff);
    const std::string cmd = command.toStdString();
    for (auto _ : state) {
        // Slot 0 is the blocking client; the order rotates with each repetition.
        std::vector<Batch> batches(1 + g_clients.size());
        const int first = g_repetitionsRun++;
        for (size_t k = 0; k < batches.size(); ++k) {
            const size_t slot = (size_t(first) + k) % batches.size();
            if (slot == 0) {
                batches[0] = measure([&] {
                    bool ok = true;
                    for (int i = 0; i < exchangesPerBatch; ++i) {
                        std::string answer = posixClient.exchange(cmd);
                        benchmark::DoNotOptimize(answer);
                        ok = ok && !answer.empty();
                    }
                    return ok;
                });
            } else {
                batches[slot] = measure([&] { return g_clients[slot - 1]->run(); });
            }
        }
        for (const Batch &b : batches)
            if (!b.ok)
                state.SkipWithError("no answer");
        state.SetIterationTime(batches[1].wallUs / 1e6);
        auto record = [&](const std::string &name, const Batch &b) {
            state.counters[name + "_cpu_us"] = b.cpuUs;
            state.counters[name + "_sys_us"] = b.systemUs;
            state.counters[name + "_wall_us"] = b.wallUs;
        };
        record("posix", batches[0]);
        for (size_t i = 0; i < g_clients.size(); ++i) {
            record(g_clients[i]->name, batches[i + 1]);
            state.counters[std::string(g_clients[i]->name) + "_ratio"] =
                batches[0].cpuUs > 0 ? batches[i + 1].cpuUs / batches[0].cpuUs : 0.0;
        }
    }
}
BENCHMARK(BM_PairedRoundTrip)
    ->Iterations(1)
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Keeps the median counters so that the summary can be printed at the end.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.aggregate_name == "median")
                for (const auto &[name, counter] : run.counters)
                    medians[name] = counter.value;
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    QProcess sim;
    const QString simPath = QCoreApplication::applicationDirPath() + QStringLiteral("/../sim/kylith-sim");
    sim.start(simPath, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--quiet")});
    if (!sim.waitForReadyRead(5000)) {
        std::fprintf(stderr, "bench: cannot start %s\n", qPrintable(simPath));
        return 1;
    }
    const auto match = QRegularExpression(QStringLiteral(":(\\d+)")).match(QString::fromLatin1(sim.readAll()));
    g_port = quint16(match.captured(1).toUInt());

    g_clients.push_back(std::make_unique<TransportClient>("console", true, Qt::QueuedConnection));
    g_clients.push_back(std::make_unique<TransportClient>("direct", true, Qt::DirectConnection));
    g_clients.push_back(std::make_unique<TransportClient>("unlogged", false, std::nullopt));
    for (const auto &client : g_clients)
        if (!client->connect())
            return 1;

    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    auto median = [&](const std::string &name) { return reporter.medians[name]; };
    const double posix = median("posix_cpu_us");
    // Qt on Linux runs its event loop on GLib unless QT_NO_GLIB is set; the figures depend on it.
    std::printf("\nevent dispatcher: %s\n", QAbstractEventDispatcher::instance()->metaObject()->className());
    std::printf("per exchange, medians of %d repetitions of %d exchanges per client:\n", repetitions,
                exchangesPerBatch);
    std::printf("  blocking POSIX client: CPU %.1f us (kernel %.1f), wall %.1f us\n", posix,
                median("posix_sys_us"), median("posix_wall_us"));
    for (const auto &client : g_clients) {
        const std::string n = client->name;
        std::printf("  transport, %-8s:   CPU %.1f us (kernel %.1f), wall %.1f us; CPU ratio %.2f, "
                    "median of per-repetition ratios %.2f (goal <= 1.5)\n",
                    client->name, median(n + "_cpu_us"), median(n + "_sys_us"), median(n + "_wall_us"),
                    posix > 0 ? median(n + "_cpu_us") / posix : 0.0, median(n + "_ratio"));
    }

    // Connected and idle: nothing should poll.
    const double before = processCpuSeconds();
    QEventLoop idle;
    QTimer::singleShot(10000, &idle, &QEventLoop::quit);
    idle.exec();
    std::printf("CPU time while connected and idle for 10 s: %.4f s\n", processCpuSeconds() - before);

    g_clients.clear();
    sim.terminate();
    sim.waitForFinished(2000);
    return 0;
}
