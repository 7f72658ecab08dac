#include "store/AdapterLease.h"

KLAdapterLease::KLAdapterLease() : m_state(std::make_shared<State>()) {}

KLAdapterLease::~KLAdapterLease()
{
    // Waiters wake with the lease given up; their owner is going away and they end at once.
    m_state->onChanged = nullptr;
    auto waiters = std::exchange(m_state->waiters, {});
    m_state->held = true; // nobody takes it any more
    for (auto &w : waiters)
        w.resolve(false);
}

QCoro::Task<KLAdapterLease::Guard> KLAdapterLease::acquire()
{
    const auto state = m_state;
    if (!state->held && state->waiters.empty()) {
        state->held = true;
        state->changed();
        co_return Guard(state);
    }
    KLPending<bool> turn;
    state->waiters.push_back(turn);
    state->changed();
    const bool granted = co_await turn;
    co_return granted ? Guard(state) : Guard();
}

void KLAdapterLease::handOn(const std::shared_ptr<State> &state)
{
    if (state->waiters.empty()) {
        state->held = false;
        state->changed();
        return;
    }
    // Stays held: the next waiter owns it now.
    KLPending<bool> next = state->waiters.front();
    state->waiters.pop_front();
    next.resolve(true);
}
