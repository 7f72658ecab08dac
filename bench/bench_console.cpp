// The adapter console under load, in two runs of its own:
//
//   bench_console flood [seconds, default 20]
//     The store on the simulated adapter (loopback) that sends an unsolicited "ACT ALERT" before
//     every answer: set up, then live polling for `seconds`. Prints the console's line count, its
//     set-aside lines with their text, how many lines were added while polling, and whether the
//     set-up's "TX ATZ" is still there (the console keeps its newest 120).
//
//   bench_console view [seconds, default 15] [lines per second, default 20]
//     The window on the Connect tab with the console open, offscreen, while the store gets
//     console lines at a steady rate (texts as an adapter's, some long enough to wrap). Prints the
//     process CPU seconds per wall second and per line, the same with no lines coming (the window
//     alone), the frames rendered per second and how many console rows the screen shows. The
//     console is full (120 lines) before the measurement starts, so every line also drops one.
//     First, without QML, the CPU per line of the store's path alone and of the store with the
//     console's newest-24 window model on its list.
//
// Run with QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software from a Release build. Not a test:
// the figures depend on the machine; compare builds within one run (console_before_after.sh).
#include "BenchTime.h"
#include "SimAdapter.h"
#include "StoreFixture.h"
#include "link/VciTransport.h"
#include "store/AppStore.h"
#include "ui/ContentViewLoader.h"
#include "ui/RowWindowModel.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <cstdlib>

Q_IMPORT_QML_PLUGIN(Kylith_UiPlugin)

namespace {

using klbench::processCpuSeconds;
using klbench::spin;
using klbench::waitFor;
using klbench::wallSeconds;

int flood(double seconds)
{
    KLSimAdapter sim;
    if (!sim.listen())
        return 1;
    sim.unsolicitedBeforeAnswers = QStringLiteral("ACT ALERT");
    sim.latencyMs = 10; // a real adapter's pace

    QTemporaryDir settings;
    KLAppStore store(kltest::offlineEnvironment(settings.filePath(QStringLiteral("settings.ini"))));
    store.connection()->setWifiHost(QStringLiteral("127.0.0.1"));
    store.connection()->setWifiPort(QString::number(sim.port()));
    store.connectWifi();
    // The set-up ends with its toast.
    if (!waitFor([&] { return store.connection()->isConnected() && store.activeToast().has_value(); }, 60000)) {
        std::fprintf(stderr, "bench: no connection\n");
        return 1;
    }
    spin(300); // the set-up's last exchanges

    const auto &log = store.connection()->consoleLog();
    const auto count = [&](const QString &direction, const QString &text) {
        return std::count_if(log.cbegin(), log.cend(), [&](const KLConsoleEntry &e) {
            return e.direction == direction && e.text == text;
        });
    };
    std::printf("after the set-up: %lld console lines, TX ATZ there: %s\n", static_cast<long long>(log.size()),
                count(QStringLiteral("TX"), QStringLiteral("ATZ")) ? "yes" : "no");

    int added = 0;
    int rounds = 0;
    QObject::connect(store.connection()->consoleLogModel(), &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex &, int first, int last) { added += last - first + 1; });
    QObject::connect(store.live(), &KLLiveFeature::lastValidRpmTimeChanged, [&] { ++rounds; });
    const double wall0 = wallSeconds();
    store.startLivePolling();
    spin(int(seconds * 1000));
    store.stopLivePolling();
    const double wall = wallSeconds() - wall0;
    spin(200);

    std::printf("after %.1f s of polling (%d rpm readings, %d commands answered with ACT ALERT before them): "
                "%lld console lines, %d added while polling (%.1f a second)\n",
                wall, rounds, int(sim.commands().size()), static_cast<long long>(log.size()), added, added / wall);
    int setAside = 0;
    for (const KLConsoleEntry &e : log)
        if (e.text.startsWith(QStringLiteral("Set aside")))
            ++setAside;
    std::printf("set-aside lines: %d\n", setAside);
    // Their texts, each distinct text once with how often it is there.
    QStringList shown;
    for (const KLConsoleEntry &e : log)
        if (e.text.startsWith(QStringLiteral("Set aside")) && !shown.contains(e.text)) {
            shown << e.text;
            std::printf("  %lldx %s %s\n", static_cast<long long>(count(e.direction, e.text)), qPrintable(e.direction),
                        qPrintable(e.text));
        }
    std::printf("TX ATZ still there: %s\n", count(QStringLiteral("TX"), QStringLiteral("ATZ")) ? "yes" : "no");
    return 0;
}

// Lines as an adapter's console shows them while it polls and reads; a few wrap on the phone's width.
const char *const lineTexts[][2] = {
    {"TX", "010C"},
    {"RX", "41 0C 0B B8"},
    {"TX", "0100"},
    {"RX", "7E8 06 41 00 BE 3F A8 13 | 7E9 06 41 00 98 18 80 11"},
    {"TX", "22FD01"},
    {"RX", "7E8 05 62 FD 01 03 01"},
    {"TX", "0902"},
    {"RX", "7E8 10 14 49 02 01 57 56 57 | 7E8 21 5A 5A 5A 31 4B 5A 38 | 7E8 22 57 30 30 30 30 30 31"},
    {"SYS", "Set aside (no answer to 010D): ACT ALERT"},
    {"TX", "ATRV"},
    {"RX", "12.6V"},
    {"SYS", "Wi-Fi link to 127.0.0.1:35000: the adapter took longer than 1.6 s to answer 0105"},
};
constexpr int lineTextCount = int(sizeof lineTexts / sizeof lineTexts[0]);

int countItems(QQuickItem *item, const QString &name)
{
    int n = item->objectName() == name && item->isVisible() ? 1 : 0;
    for (QQuickItem *child : item->childItems())
        n += countItems(child, name);
    return n;
}

// The store's and the console window model's part of a line, without QML: CPU us per line
// through the store alone and through the store with the newest-24 window on its list.
void modelPath()
{
    constexpr int lines = 20000;
    double perLine[2] = {};
    for (const bool withWindow : {false, true}) {
        QTemporaryDir settings;
        KLAppStore store(kltest::offlineEnvironment(settings.filePath(QStringLiteral("settings.ini"))));
        KLRowWindowModel newest;
        if (withWindow) {
            newest.setModel(store.connection()->consoleLogModel());
            newest.setLimit(24);
            newest.setNewestFirst(true);
        }
        int added = 0;
        QObject::connect(store.connection()->consoleLogModel(), &QAbstractItemModel::rowsInserted, [&] { ++added; });
        const double cpu0 = processCpuSeconds();
        for (int i = 0; i < lines; ++i)
            emit store.transport().logged(QString::fromLatin1(lineTexts[i % lineTextCount][0]),
                                          QString::fromLatin1(lineTexts[i % lineTextCount][1]));
        waitFor([&] { return added == lines; }, 60000);
        perLine[withWindow] = (processCpuSeconds() - cpu0) / lines * 1e6;
        if (withWindow && (newest.rowCount() != 24 ||
                           newest.index(0, 0).data(Qt::UserRole).value<KLConsoleEntry>() !=
                               store.connection()->consoleLog().last()))
            std::fprintf(stderr, "bench: the window does not show the newest 24 lines\n");
    }
    std::printf("model path: %.1f us per line through the store, %.1f us with the newest-24 window on it\n",
                perLine[0], perLine[1]);
}

int view(double seconds, double linesPerSecond)
{
    modelPath();
    QTemporaryDir settings;
    KLAppStore store(kltest::offlineEnvironment(settings.filePath(QStringLiteral("settings.ini"))));
    QQmlApplicationEngine engine;
    if (!klLoadContentView(engine, store)) {
        std::fprintf(stderr, "bench: the window did not open\n");
        return 1;
    }
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    store.setSelectedTab(KLAppStore::Tab::connect);
    auto *screen = window->property("screen").value<QQuickItem *>()->property("item").value<QQuickItem *>();
    if (!screen) {
        std::fprintf(stderr, "bench: no Connect screen\n");
        return 1;
    }
    screen->setProperty("showConsole", true);

    int next = 0;
    const auto addLine = [&] {
        const auto &line = lineTexts[next++ % lineTextCount];
        emit store.transport().logged(QString::fromLatin1(line[0]), QString::fromLatin1(line[1]));
    };
    // A full console, so that each new line also pushes the oldest out.
    for (int i = 0; i < KLConnectionFeature::consoleLimit; ++i)
        addLine();
    spin(1500); // the lines arrive (queued), the console opens and the tab fades in
    auto *flick = screen->property("flickable").value<QQuickItem *>();
    flick->setProperty("contentY", flick->property("contentHeight").toDouble() - flick->height());
    spin(500);

    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, [&] { ++frames; });

    // The window alone, nothing coming.
    double cpu0 = processCpuSeconds();
    double wall0 = wallSeconds();
    spin(3000);
    const double idleCpu = processCpuSeconds() - cpu0;
    const double idleWall = wallSeconds() - wall0;
    const int idleFrames = frames;

    frames = 0;
    int lines = 0;
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    feed.setInterval(int(1000 / linesPerSecond));
    QObject::connect(&feed, &QTimer::timeout, [&] {
        addLine();
        ++lines;
    });
    cpu0 = processCpuSeconds();
    wall0 = wallSeconds();
    feed.start();
    spin(int(seconds * 1000));
    feed.stop();
    const double cpu = processCpuSeconds() - cpu0;
    const double wall = wallSeconds() - wall0;

    std::printf("view: %d lines in %.1f s (%.1f a second), %.3f CPU s per wall s, %.0f us per line; "
                "%.1f frames a second; the window alone %.4f CPU s per wall s, %.1f frames a second; "
                "console rows shown %d of %lld lines\n",
                lines, wall, lines / wall, cpu / wall, cpu / lines * 1e6, frames / wall, idleCpu / idleWall,
                idleFrames / idleWall, countItems(window->contentItem(), QStringLiteral("consoleLine")),
                static_cast<long long>(store.connection()->consoleLog().size()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    if (mode == QLatin1String("flood"))
        return flood(argc > 2 ? std::atof(argv[2]) : 20);
    if (mode == QLatin1String("view"))
        return view(argc > 2 ? std::atof(argv[2]) : 15, argc > 3 ? std::atof(argv[3]) : 20);
    std::fprintf(stderr, "usage: bench_console flood [seconds] | view [seconds] [lines per second]\n");
    return 2;
}
