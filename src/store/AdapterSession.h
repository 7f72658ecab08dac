#pragma once
#include "link/AnswerRule.h"
#include "store/AdapterLease.h"
#include "store/BusyCounter.h"
#include "store/Lifetime.h"

#include <QString>
#include <QCoroTask>

#include <optional>
#include <vector>

class KLVciTransport;

// One command sequence's hold on the adapter: the lease (for sequences that must not interleave
// with others), the busy flags it counts in, the store's lifetime guard and the link it started on.
//
//     auto session = co_await adapterSession(Exclusive::yes);
//     const auto answer = co_await session.ask(cmd, 1.2, true);
//     if (!answer)
//         co_return; // the store is gone or the link ended: nothing more goes out
//
// Ending the session (or dropping it) hands the adapter to the next sequence.
class KLAdapterSession
{
public:
    KLAdapterSession() = default; // an ended session
    KLAdapterSession(KLVciTransport *transport, KLLifetime::Guard store, quint64 linkGeneration,
                     KLAdapterLease::Guard lease = {});
    KLAdapterSession(KLAdapterSession &&) noexcept = default;
    KLAdapterSession &operator=(KLAdapterSession &&) noexcept;
    ~KLAdapterSession();

    // The store still exists and the link the session started on has not ended.
    bool isLive() const;

    // Sends one command and returns its answer (possibly empty). Returns nothing, and sends
    // nothing, once the store is gone or the session's link has ended, also when it ended while
    // the command was under way.
    QCoro::Task<std::optional<QString>> ask(QString command, double timeoutSeconds, bool logTraffic);
    // The same, with the whole answer, waiting for the answer `rule` accepts (by default the one the
    // command's text implies).
    QCoro::Task<std::optional<KLAnswer>> exchange(QString command, double timeoutSeconds, bool logTraffic,
                                                  std::optional<KLAnswerRule> rule = std::nullopt);

    // Keeps a busy flag set until the session ends.
    void countIn(KLBusyCounter::Hold hold) { m_holds.push_back(std::move(hold)); }

private:
    // Hands the adapter on and clears the busy flags; the session is ended afterwards.
    void end();

    KLVciTransport *m_transport = nullptr; // owned by the store: valid while it lives
    KLLifetime::Guard m_store;
    quint64 m_generation = 0;
    KLAdapterLease::Guard m_lease;
    std::vector<KLBusyCounter::Hold> m_holds;
};
