#include "store/Clock.h"

#include "link/Pending.h"

#include <QTimer>

#include <algorithm>
#include <limits>

KLClock::~KLClock() = default;

QDateTime KLSystemClock::now() const
{
    // UTC: the local-time form asks the C library for the zone on every call (a stat of
    // /etc/localtime each time), several times per poll round. Screens convert where they show it.
    return QDateTime::currentDateTimeUtc();
}

quint64 KLSystemClock::schedule(qint64 ms, std::function<void()> fn)
{
    const quint64 id = ++m_nextId;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, this, [this, id, fn = std::move(fn)] {
        if (QTimer *t = m_timers.take(id))
            t->deleteLater();
        fn();
    });
    m_timers.insert(id, timer);
    timer->start(int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
    return id;
}

void KLSystemClock::cancel(quint64 id)
{
    if (QTimer *t = m_timers.take(id)) {
        t->stop();
        t->deleteLater();
    }
}

QCoro::Task<bool> klSleep(KLClock &clock, qint64 ms, KLCancelToken token)
{
    if (token.isCancelled())
        co_return false;
    KLPending<bool> done;
    const quint64 timer = clock.schedule(ms, [done] { done.resolve(true); });
    KLClock *c = &clock;
    const int sub = token.subscribe([done, c, timer] {
        c->cancel(timer);
        done.resolve(false);
    });
    const bool elapsed = co_await done;
    token.unsubscribe(sub);
    co_return elapsed;
}
