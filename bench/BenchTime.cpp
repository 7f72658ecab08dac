/*
 * Timing helpers for the benches: CPU time from getrusage, a monotonic wall clock, and waits that
 * keep the Qt event loop running so queued signals and timers still fire. waitFor checks its
 * condition every 5 ms through spin.
 */
#include "BenchTime.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>

namespace klbench {

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitFor(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < ms)
        spin(5);
    // Checks once more after the loop, so a condition met during the last spin still counts as
    // success.
    return condition();
}

} // namespace klbench
