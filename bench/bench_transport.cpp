// Command round trips through KLVciTransport next to a plain blocking POSIX client, both against
// the simulated adapter running as its own process, so the adapter's CPU is not the client's.
//
// Each repetition runs one batch of exchanges with each client, alternating which goes first, so
// that both see the same machine state (turbo, caches, other load). Per exchange it reports the
// client thread's CPU time and the wall time; the ratio of the client CPU medians is the figure
// to watch. The transport logs its traffic the way the application does (a queued receiver that
// keeps the newest console lines). Also: the CPU time the process spends connected and idle.
#include "link/VciTransport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>

namespace {
constexpr int exchangesPerBatch = 2000;
constexpr int repetitions = 15;
const QString command = QStringLiteral("010C");

quint16 g_port = 0;
KLVciTransport *g_transport = nullptr;
int g_pairsRun = 0;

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

// The console the application keeps: the newest lines, each reached through a queued call.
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

class PosixClient
{
public:
    explicit PosixClient(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
            std::perror("connect");
    }
    ~PosixClient() { ::close(m_fd); }

    std::string exchange(const std::string &cmd)
    {
        const std::string wire = cmd + "\r";
        if (::write(m_fd, wire.data(), wire.size()) < 0)
            return {};
        std::string answer;
        char buf[2048];
        while (answer.find('>') == std::string::npos) {
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0)
                break;
            answer.append(buf, size_t(n));
        }
        return answer;
    }

private:
    int m_fd = -1;
};

struct Batch {
    double cpuUs = 0;    // client thread CPU per exchange
    double systemUs = 0; // of which in the kernel
    double wallUs = 0;   // wall time per exchange
    bool ok = true;
};

Batch runPosix(PosixClient &client)
{
    Batch b;
    const std::string cmd = command.toStdString();
    const double cpu0 = threadCpuSeconds(), sys0 = threadSystemSeconds(), wall0 = wallSeconds();
    for (int i = 0; i < exchangesPerBatch; ++i) {
        std::string answer = client.exchange(cmd);
        benchmark::DoNotOptimize(answer);
        b.ok = b.ok && !answer.empty();
    }
    b.cpuUs = (threadCpuSeconds() - cpu0) * 1e6 / exchangesPerBatch;
    b.systemUs = (threadSystemSeconds() - sys0) * 1e6 / exchangesPerBatch;
    b.wallUs = (wallSeconds() - wall0) * 1e6 / exchangesPerBatch;
    return b;
}

// One caller awaiting its exchanges one after the other, as the application's poll loop does.
QCoro::Task<bool> transportBatch()
{
    bool ok = true;
    for (int i = 0; i < exchangesPerBatch; ++i) {
        const QString answer = co_await g_transport->sendCommand(command, 2.0, true);
        ok = ok && !answer.isEmpty();
    }
    co_return ok;
}

Batch runTransport()
{
    Batch b;
    const double cpu0 = threadCpuSeconds(), sys0 = threadSystemSeconds(), wall0 = wallSeconds();
    b.ok = runTask(transportBatch());
    // The queued console lines are part of the exchanges' cost.
    QCoreApplication::processEvents();
    b.cpuUs = (threadCpuSeconds() - cpu0) * 1e6 / exchangesPerBatch;
    b.systemUs = (threadSystemSeconds() - sys0) * 1e6 / exchangesPerBatch;
    b.wallUs = (wallSeconds() - wall0) * 1e6 / exchangesPerBatch;
    return b;
}

void BM_PairedRoundTrip(benchmark::State &state)
{
    static PosixClient posixClient(g_port);
    static const bool echoOff = !posixClient.exchange("ATE0").empty();
    benchmark::DoNotOptimize(echoOff);
    for (auto _ : state) {
        Batch posix, transport;
        if (g_pairsRun++ % 2 == 0) {
            posix = runPosix(posixClient);
            transport = runTransport();
        } else {
            transport = runTransport();
            posix = runPosix(posixClient);
        }
        if (!posix.ok || !transport.ok)
            state.SkipWithError("no answer");
        state.SetIterationTime(transport.wallUs / 1e6);
        state.counters["posix_cpu_us"] = posix.cpuUs;
        state.counters["transport_cpu_us"] = transport.cpuUs;
        state.counters["cpu_ratio"] = posix.cpuUs > 0 ? transport.cpuUs / posix.cpuUs : 0.0;
        state.counters["posix_sys_us"] = posix.systemUs;
        state.counters["transport_sys_us"] = transport.systemUs;
        state.counters["posix_wall_us"] = posix.wallUs;
        state.counters["transport_wall_us"] = transport.wallUs;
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

    KLVciTransport transport;
    g_transport = &transport;
    ConsoleSink console;
    QObject::connect(&transport, &KLVciTransport::logged, &console, &ConsoleSink::append, Qt::QueuedConnection);
    const KLConnectResult linked = runTask(transport.connectWifi(QStringLiteral("127.0.0.1"), g_port));
    if (!linked.ok()) {
        std::fprintf(stderr, "bench: connect failed: %s\n", qPrintable(linked.error->description));
        return 1;
    }
    runTask(transport.sendCommand(QStringLiteral("ATE0"), 2.0, false));

    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    auto median = [&](const char *name) { return reporter.medians[name]; };
    std::printf("\nper exchange, median of %d paired batches of %d:\n", repetitions, exchangesPerBatch);
    std::printf("  client CPU: transport %.1f us, blocking POSIX %.1f us, ratio %.2f (goal <= 1.5); "
                "median of per-pair ratios %.2f\n",
                median("transport_cpu_us"), median("posix_cpu_us"),
                median("posix_cpu_us") > 0 ? median("transport_cpu_us") / median("posix_cpu_us") : 0.0,
                median("cpu_ratio"));
    std::printf("  of which in the kernel: transport %.1f us, blocking POSIX %.1f us\n", median("transport_sys_us"),
                median("posix_sys_us"));
    std::printf("  wall time:  transport %.1f us, blocking POSIX %.1f us (mostly the simulator's own work)\n",
                median("transport_wall_us"), median("posix_wall_us"));

    // Connected and idle: nothing should poll.
    const double before = processCpuSeconds();
    QEventLoop idle;
    QTimer::singleShot(10000, &idle, &QEventLoop::quit);
    idle.exec();
    std::printf("CPU time while connected and idle for 10 s: %.4f s\n", processCpuSeconds() - before);

    transport.disconnect();
    sim.terminate();
    sim.waitForFinished(2000);
    return 0;
}
