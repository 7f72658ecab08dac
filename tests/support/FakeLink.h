#pragma once
#include "link/Link.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// A link the test plays the adapter's side of: it records what the transport writes and delivers
// what the test says the adapter sent, at once (no event loop needed). Header only: the fuzzer's
// own build takes it without the rest of the test support.
class KLFakeLink : public KLLink
{
public:
    using KLLink::KLLink;

    bool isOpen() const override { return m_open; }
    bool write(const QByteArray &bytes) override
    {
        writes.append(bytes);
        if (onWrite)
            onWrite(bytes);
        return !holdWrites;
    }
    void close() override { m_open = false; }

    // What the adapter sends.
    void receive(const QByteArray &bytes) { emit bytesReceived(bytes); }
    // The writes held back (holdWrites) have left.
    void settleWrites() { emit writeSettled(); }
    // The far side or the platform ends the link.
    void drop(const QString &reason = QStringLiteral("Wi-Fi adapter disconnected"))
    {
        if (!m_open)
            return;
        m_open = false;
        emit lost(reason);
    }

    QList<QByteArray> writes;
    // Called with each write as it is made.
    std::function<void(const QByteArray &)> onWrite;
    // Writes do not leave at once: the transport waits for settleWrites() (or its send wait).
    bool holdWrites = false;

private:
    bool m_open = true;
};
