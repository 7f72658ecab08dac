/*
 * Binds one command sequence to the link generation it started on and to the store's lifetime
 * guard, and checks both before and after each transport exchange, so a link that ends mid-command
 * yields nothing. The lease guard and busy holds stay until end(), which runs on move-assignment
 * and on destruction.
 */
#include "store/AdapterSession.h"

#include "link/VciTransport.h"

KLAdapterSession::KLAdapterSession(KLVciTransport *transport, KLLifetime::Guard store, quint64 linkGeneration,
                                   KLAdapterLease::Guard lease)
    : m_transport(transport), m_store(std::move(store)), m_generation(linkGeneration), m_lease(std::move(lease))
{
}

KLAdapterSession &KLAdapterSession::operator=(KLAdapterSession &&other) noexcept
{
    // Ends this session first, so its own lease is handed on before it takes over the other
    // session's.
    if (this != &other) {
        end();
        m_transport = std::exchange(other.m_transport, nullptr);
        m_store = std::move(other.m_store);
        m_generation = other.m_generation;
        m_lease = std::move(other.m_lease);
        m_holds = std::move(other.m_holds);
    }
    return *this;
}

KLAdapterSession::~KLAdapterSession()
{
    end();
}

bool KLAdapterSession::isLive() const
{
    return m_store && m_transport && m_transport->linkGeneration() == m_generation;
}

QCoro::Task<std::optional<QString>> KLAdapterSession::ask(QString command, double timeoutSeconds, bool logTraffic)
{
    std::optional<KLAnswer> answer = co_await exchange(std::move(command), timeoutSeconds, logTraffic);
    if (!answer)
        co_return std::nullopt;
    co_return std::move(answer->text);
}

QCoro::Task<std::optional<KLAnswer>> KLAdapterSession::exchange(QString command, double timeoutSeconds, bool logTraffic,
                                                                std::optional<KLAnswerRule> rule)
{
    if (!isLive())
        co_return std::nullopt;
    // Passing m_generation as onLink keeps the command off any newer link.
    KLAnswer answer = co_await m_transport->exchange(std::move(command), timeoutSeconds, logTraffic, m_generation, rule);
    // The link may have ended, or the store gone, while the exchange was awaited; such an answer
    // is dropped.
    if (!isLive())
        co_return std::nullopt;
    co_return answer;
}

void KLAdapterSession::end()
{
    // The next sequence may start inside this release; the busy flags clear after it.
    m_lease.release();
    m_holds.clear();
}
