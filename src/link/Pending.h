#pragma once
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

// A single-shot result slot that one coroutine can co_await. Whoever owns the work resolves it
// exactly once; later resolves are ignored. The waiting coroutine resumes inside resolve().
template<typename T>
class KLPending
{
public:
    KLPending() : m_state(std::make_shared<State>()) {}

    bool isResolved() const { return m_state->value.has_value(); }

    void resolve(T value) const
    {
        if (m_state->value)
            return;
        m_state->value = std::move(value);
        if (auto waiter = std::exchange(m_state->waiter, {}))
            waiter.resume();
    }

    bool await_ready() const noexcept { return m_state->value.has_value(); }
    void await_suspend(std::coroutine_handle<> h) const noexcept { m_state->waiter = h; }
    T await_resume() const { return std::move(*m_state->value); }

private:
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };
    std::shared_ptr<State> m_state;
};
