// A full eight-module fault scan of the store, end to end (from the call to the end of its
// clean-up restore), as ratios:
//   silent  - the adapter never answers anything: every command waits out its timeout. Total time
//             over the sum of the timeouts on that path, so 1.0 means the scan adds nothing of
//             its own (settling wait, owed prompts, scheduling).
//   present - every module answers, after the simulator's latency: total time over the sum of
//             the simulated adapter's own answer times (latency plus its listening time before
//             each prompt), so 1.0 means the scan waits for nothing but the adapter.
// Not a test: the figures depend on the machine. Run from a Release build.
#include "FakeBleCentral.h"
#include "FeatureTestAccess.h"
#include "SimAdapter.h"
#include "link/VciTransport.h"
#include "store/AppStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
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

// Timeouts of the scan over a mute adapter: settling wait, engine pass, each module's raw-mode
// preamble, channel set-up and UDS route, the restore after the modules and the clean-up's.
double silentPathSeconds(int modules, int *commands)
{
    const double restore = 8 * 0.6;
    const double engine = restore + 3 * 1.5 + 0.9 + 1.8 + 1.8;
    const double module = 4 * 0.4 + (0.4 + 0.4 + 0.55) + 3 * 0.4 + 0.55 + 0.95 + 0.95;
    *commands = (8 + 6) + modules * 13 + 2 * 8;
    return 0.14 + engine + modules * module + 2 * restore;
}

int silent()
{
    // An adapter that takes every byte and never answers.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return 1;
    int lines = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = server.nextPendingConnection())
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, &lines] { lines += int(s->readAll().count('\r')); });
    });
    auto store = makeStore();
    bool linked = false;
    [](KLAppStore &st, quint16 port, bool &ok) -> QCoro::Task<> {
        ok = (co_await st.transport().connectWifi(QStringLiteral("127.0.0.1"), port)).ok();
    }(*store, server.serverPort(), linked);
    if (!waitFor([&] { return linked; }, 10000))
        return 1;
    KLFeatureTestAccess::setIsConnected(*store->connection(), true);

    const double seconds = timeScan(*store);
    int expected = 0;
    const double mandated = silentPathSeconds(8, &expected);
    std::printf("silent adapter : %.2f s for %d commands (path: %d), timeouts %.2f s, ratio %.3f\n", seconds, lines,
                expected, mandated, seconds / mandated);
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
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rc = 0;
    rc |= present(20);
    rc |= present(80);
    rc |= silent();
    return rc;
}
