#pragma once
#include <functional>
#include <map>
#include <memory>
#include <utility>

// Cooperative cancellation for the store's long-running tasks (toast hide, poll loop):
// a task checks it after each sleep, and a sleep ends early when it is cancelled.
class KLCancelToken
{
public:
    KLCancelToken() : m_state(std::make_shared<State>()) {}

    bool isCancelled() const { return m_state->cancelled; }

    void cancel() const
    {
        if (m_state->cancelled)
            return;
        m_state->cancelled = true;
        auto waiters = std::exchange(m_state->waiters, {});
        for (auto &[id, fn] : waiters)
            fn();
    }

    // Runs fn once when the token is cancelled; returns an id for unsubscribe().
    int subscribe(std::function<void()> fn) const
    {
        const int id = ++m_state->nextId;
        m_state->waiters.emplace(id, std::move(fn));
        return id;
    }
    void unsubscribe(int id) const { m_state->waiters.erase(id); }

private:
    struct State {
        bool cancelled = false;
        int nextId = 0;
        std::map<int, std::function<void()>> waiters;
    };
    std::shared_ptr<State> m_state;
};
