#pragma once
#include <functional>
#include <memory>
#include <utility>

// Counts the operations of one kind that are running, so that overlapping operations keep a
// busy flag set until the last one ends. A hold outliving the counter ends silently.
class KLBusyCounter
{
    struct State {
        int count = 0;
        std::function<void()> changed; // called when the counter turns busy or idle
    };

public:
    class Hold
    {
    public:
        Hold() = default;
        explicit Hold(std::weak_ptr<State> state) : m_state(std::move(state)) {}
        Hold(Hold &&other) noexcept : m_state(std::exchange(other.m_state, {})) {}
        Hold &operator=(Hold &&other) noexcept
        {
            if (this != &other) {
                release();
                m_state = std::exchange(other.m_state, {});
            }
            return *this;
        }
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
        ~Hold() { release(); }

        void release()
        {
            if (auto state = std::exchange(m_state, {}).lock())
                if (--state->count == 0 && state->changed)
                    state->changed();
        }

    private:
        std::weak_ptr<State> m_state;
    };

    explicit KLBusyCounter(std::function<void()> changed) : m_state(std::make_shared<State>())
    {
        m_state->changed = std::move(changed);
    }

    bool isBusy() const { return m_state->count > 0; }

    [[nodiscard]] Hold hold()
    {
        if (m_state->count++ == 0 && m_state->changed)
            m_state->changed();
        return Hold(m_state);
    }

private:
    std::shared_ptr<State> m_state;
};
