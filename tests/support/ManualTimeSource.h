#pragma once
#include "link/TimeSource.h"

#include <QtGlobal>

#include <algorithm>
#include <optional>
#include <vector>

// Link time that only moves when the test (or the fuzzer) says so. Header only: the fuzzer's own
// build takes it without the rest of the test support.
class KLManualTimeSource : public KLTimeSource
{
public:
    qint64 elapsedMs() const override { return m_now; }

    std::unique_ptr<Timer> createTimer(std::function<void()> onTimeout) override
    {
        return std::make_unique<ManualTimer>(this, std::move(onTimeout));
    }

    // Moves time forward, firing every timer that falls due on the way, in time order (in start
    // order at the same time), each at its own time.
    void advance(qint64 ms)
    {
        const qint64 target = m_now + std::max<qint64>(ms, 0);
        while (ManualTimer *next = nextDue()) {
            if (next->m_due > target)
                break;
            m_now = std::max(m_now, next->m_due);
            next->m_active = false;
            next->m_onTimeout();
        }
        m_now = target;
    }

    // How far ahead the next timer falls due (0 when one is due now); nothing when none runs.
    std::optional<qint64> nextDueInMs() const
    {
        const ManualTimer *next = const_cast<KLManualTimeSource *>(this)->nextDue();
        if (!next)
            return std::nullopt;
        return std::max<qint64>(next->m_due - m_now, 0);
    }

private:
    class ManualTimer : public Timer
    {
    public:
        ManualTimer(KLManualTimeSource *source, std::function<void()> onTimeout)
            : m_source(source), m_onTimeout(std::move(onTimeout))
        {
            m_source->m_timers.push_back(this);
        }
        ~ManualTimer() override { std::erase(m_source->m_timers, this); }
        void start(int ms) override
        {
            m_due = m_source->m_now + std::max(ms, 0);
            m_order = ++m_source->m_starts;
            m_active = true;
        }
        void stop() override { m_active = false; }
        bool isActive() const override { return m_active; }

    private:
        friend class KLManualTimeSource;
        KLManualTimeSource *m_source;
        std::function<void()> m_onTimeout;
        qint64 m_due = 0;
        quint64 m_order = 0;
        bool m_active = false;
    };

    ManualTimer *nextDue()
    {
        ManualTimer *next = nullptr;
        for (ManualTimer *t : m_timers)
            if (t->m_active && (!next || t->m_due < next->m_due || (t->m_due == next->m_due && t->m_order < next->m_order)))
                next = t;
        return next;
    }

    qint64 m_now = 0;
    quint64 m_starts = 0;
    std::vector<ManualTimer *> m_timers;
};
