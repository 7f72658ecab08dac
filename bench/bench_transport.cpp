// Command round trips through KLVciTransport against the simulated adapter (run as its own
// process), next to a plain blocking POSIX client doing the same exchanges against the same
// adapter. Also: the CPU time the process spends connected and idle.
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
#include <unistd.h>

#include <cstdio>
#include <map>
#include <optional>

namespace {
quint16 g_port = 0;
KLVciTransport *g_transport = nullptr;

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

    std::string exchange(const std::string &command)
    {
        const std::string wire = command + "\r";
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

void BM_Transport_RoundTrip(benchmark::State &state)
{
    for (auto _ : state) {
        QString answer = runTask(g_transport->sendCommand(QStringLiteral("010C"), 2.0, false));
        benchmark::DoNotOptimize(answer);
        if (answer.isEmpty())
            state.SkipWithError("no answer");
    }
}

void BM_PosixBlocking_RoundTrip(benchmark::State &state)
{
    PosixClient client(g_port);
    client.exchange("ATE0");
    for (auto _ : state) {
        std::string answer = client.exchange("010C");
        benchmark::DoNotOptimize(answer);
        if (answer.empty())
            state.SkipWithError("no answer");
    }
}

BENCHMARK(BM_PosixBlocking_RoundTrip)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Transport_RoundTrip)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// Keeps the medians so that the ratio can be printed at the end.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

double cpuSeconds()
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
    const KLConnectResult linked = runTask(transport.connectWifi(QStringLiteral("127.0.0.1"), g_port));
    if (!linked.ok()) {
        std::fprintf(stderr, "bench: connect failed: %s\n", qPrintable(linked.error->description));
        return 1;
    }
    runTask(transport.sendCommand(QStringLiteral("ATE0"), 2.0, false));

    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double posix = reporter.medians["BM_PosixBlocking_RoundTrip"];
    const double ours = reporter.medians["BM_Transport_RoundTrip"];
    std::printf("\nround trip median: transport %.1f us, blocking POSIX %.1f us, ratio %.2f (goal <= 1.5)\n", ours,
                posix, posix > 0 ? ours / posix : 0.0);

    // Connected and idle: nothing should poll.
    const double before = cpuSeconds();
    QEventLoop idle;
    QTimer::singleShot(10000, &idle, &QEventLoop::quit);
    idle.exec();
    std::printf("CPU time while connected and idle for 10 s: %.4f s\n", cpuSeconds() - before);

    transport.disconnect();
    sim.terminate();
    sim.waitForFinished(2000);
    return 0;
}
