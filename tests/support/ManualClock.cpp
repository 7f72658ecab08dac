/*
 * A test clock whose time moves only in advance(): schedule() files callbacks in a multimap keyed
 * by the elapsed milliseconds at which they fall due, and advance() fires them in key order with
 * now() set to each one's due time. The kltest waits run a local Qt event loop.
 */
#include "ManualClock.h"

KLManualClock::KLManualClock() : m_now(QDate(2026, 3, 14), QTime(14, 3, 27, 400)) {}

quint64 KLManualClock::schedule(qint64 ms, std::function<void()> fn)
{
    const quint64 id = ++m_nextId;
    // A negative delay counts as zero, and equal due times fire in the order they were scheduled.
    m_due.emplace(m_elapsedMs + qMax<qint64>(0, ms), Entry{id, std::move(fn)});
    return id;
}

void KLManualClock::cancel(quint64 id)
{
    for (auto it = m_due.begin(); it != m_due.end(); ++it)
        if (it->second.id == id) {
            m_due.erase(it);
            return;
        }
}

void KLManualClock::advance(qint64 ms)
{
    const qint64 target = m_elapsedMs + ms;
    while (!m_due.empty() && m_due.begin()->first <= target) {
        // The node is taken out before its callback runs, so the callback may schedule or cancel
        // other callbacks freely.
        auto node = m_due.extract(m_due.begin());
        m_now = m_now.addMSecs(node.key() - m_elapsedMs);
        m_elapsedMs = node.key();
        node.mapped().fn();
    }
    m_now = m_now.addMSecs(target - m_elapsedMs);
    m_elapsedMs = target;
}

namespace kltest {
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    if (condition())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    check.start(5);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return condition();
}
} // namespace kltest
