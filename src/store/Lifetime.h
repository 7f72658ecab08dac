#pragma once
#include <memory>
#include <utility>

// Whether the object that started a coroutine still exists when the coroutine resumes. This is
// the store's one liveness check after a co_await: take a guard before the first co_await, while
// `this` is certainly valid, and test it after every one before touching the object again:
//
//     const auto guard = m_lifetime.guard();
//     co_await klSleep(*m_clock, ms, token);
//     if (!guard)
//         co_return; // the store is gone: nothing of it may be touched
//
// The owner ends its lifetime first thing in its destructor, so that tasks its teardown wakes see
// it gone. An adapter session holds the store's guard too: its answers are nothing once the store
// is gone, so `if (!answer) co_return;` covers a resumption after a session's request.
class KLLifetime
{
public:
    class Guard
    {
    public:
        Guard() = default; // guards nothing: always ended
        explicit operator bool() const { return m_alive && *m_alive; }

    private:
        friend class KLLifetime;
        explicit Guard(std::shared_ptr<const bool> alive) : m_alive(std::move(alive)) {}
        std::shared_ptr<const bool> m_alive;
    };

    KLLifetime() = default;
    KLLifetime(const KLLifetime &) = delete;
    KLLifetime &operator=(const KLLifetime &) = delete;
    ~KLLifetime() { end(); }

    [[nodiscard]] Guard guard() const { return Guard(m_alive); }
    void end() { *m_alive = false; }

private:
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
