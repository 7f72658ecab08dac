#pragma once
#include "link/Pending.h"

#include <QCoroTask>

#include <deque>
#include <functional>
#include <memory>

// The adapter's one-owner-at-a-time lease for command sequences that must not interleave
// (map read and switch, the immobilizer live check, fault scan and clear). Waiters are served
// in the order they asked.
class KLAdapterLease
{
    struct State;

public:
    // Holding one owns the adapter; dropping it (or release()) hands it to the next waiter.
    class Guard
    {
    public:
        Guard() = default;
        explicit Guard(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        Guard(Guard &&other) noexcept : m_state(std::exchange(other.m_state, nullptr)) {}
        Guard &operator=(Guard &&other) noexcept
        {
            if (this != &other) {
                release();
                m_state = std::exchange(other.m_state, nullptr);
            }
            return *this;
        }
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
        ~Guard() { release(); }

        void release()
        {
            if (auto state = std::exchange(m_state, nullptr))
                KLAdapterLease::handOn(state);
        }

    private:
        std::shared_ptr<State> m_state;
    };

    KLAdapterLease();
    ~KLAdapterLease();

    QCoro::Task<Guard> acquire();
    // Held, or asked for by someone still waiting.
    bool isBusy() const { return m_state->held || !m_state->waiters.empty(); }
    // Called whenever isBusy() may have changed.
    void setOnChanged(std::function<void()> fn) { m_state->onChanged = std::move(fn); }

private:
    struct State {
        bool held = false;
        std::deque<KLPending<bool>> waiters;
        std::function<void()> onChanged;
        void changed() const
        {
            if (onChanged)
                onChanged();
        }
    };
    static void handOn(const std::shared_ptr<State> &state);

    std::shared_ptr<State> m_state;
};
