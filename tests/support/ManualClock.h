#pragma once
#include "store/Clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>

// A clock that only moves when the test says so.
class KLManualClock : public KLClock
{
public:
    KLManualClock();

    QDateTime now() const override { return m_now; }
    quint64 schedule(qint64 ms, std::function<void()> fn) override;
    void cancel(quint64 id) override;

    // Moves time forward, firing every callback that falls due, in time order.
    void advance(qint64 ms);
    int pendingCount() const { return int(m_due.size()); }
    // How far ahead the next callback falls due; nothing when none waits.
    std::optional<qint64> nextDueInMs() const
    {
        if (m_due.empty())
            return std::nullopt;
        return m_due.begin()->first - m_elapsedMs;
    }

private:
    struct Entry {
        quint64 id;
        std::function<void()> fn;
    };
    QDateTime m_now;
    qint64 m_elapsedMs = 0;
    quint64 m_nextId = 0;
    std::multimap<qint64, Entry> m_due;
};

namespace kltest {
// The waits below may give up before their task ends. The task then runs on by itself: it keeps
// its result slot alive, and finds the wait's event loop gone (the pointer is null by then).
template<typename T>
QCoro::Task<> collect(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out, QPointer<QEventLoop> loop)
{
    *out = co_await std::move(task);
    if (loop)
        loop->quit();
}

// Runs the event loop until the task ends (or the time-out passes: then std::nullopt).
template<typename T>
std::optional<T> run(QCoro::Task<T> task, int timeoutMs = 15000)
{
    auto out = std::make_shared<std::optional<T>>();
    QEventLoop loop;
    auto running = collect(std::move(task), out, &loop);
    if (!out->has_value()) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return std::move(*out);
}

inline QCoro::Task<> finishTask(QCoro::Task<> task, std::shared_ptr<bool> done, QPointer<QEventLoop> loop)
{
    co_await std::move(task);
    *done = true;
    if (loop)
        loop->quit();
}

// Runs the event loop until a task without result ends; false when the time-out passed first.
inline bool finish(QCoro::Task<> task, int timeoutMs = 15000)
{
    auto done = std::make_shared<bool>(false);
    QEventLoop loop;
    auto running = finishTask(std::move(task), done, &loop);
    if (!*done) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return *done;
}

// Lets queued calls and socket events run for a moment.
void spin(int ms = 50);

// Runs the event loop until the condition holds (true) or the time-out passes (false). Unlike
// QTest::qWaitFor it sleeps in the event loop, so each socket event is handled as it comes.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs);
} // namespace kltest
