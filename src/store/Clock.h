#pragma once
#include "store/CancelToken.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QCoroTask>

#include <functional>

class QTimer;

// Time as the store sees it: the current time and timed callbacks. Injected, so tests can
// stand at "12.0 s ago" exactly and let 3.6 s pass without waiting for them.
class KLClock
{
public:
    virtual ~KLClock();
    virtual QDateTime now() const = 0;
    // Calls fn once after ms milliseconds unless cancelled first; returns an id for cancel().
    virtual quint64 schedule(qint64 ms, std::function<void()> fn) = 0;
    virtual void cancel(quint64 id) = 0;
};

// Wall-clock time and Qt timers.
class KLSystemClock : public QObject, public KLClock
{
public:
    QDateTime now() const override;
    quint64 schedule(qint64 ms, std::function<void()> fn) override;
    void cancel(quint64 id) override;

private:
    QHash<quint64, QTimer *> m_timers;
    quint64 m_nextId = 0;
};

// Sleeps ms milliseconds on the clock. Returns true when the time passed, false when the token
// was (or becomes) cancelled first. The clock must outlive the sleep or cancel it first.
QCoro::Task<bool> klSleep(KLClock &clock, qint64 ms, KLCancelToken token = {});
