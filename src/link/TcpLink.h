#pragma once
#include "link/Link.h"

#include <QTcpSocket>
#include <QTimer>

// Wi-Fi adapters: a plain TCP socket with Nagle off so each short command leaves at once.
class KLTcpLink : public KLLink
{
    Q_OBJECT
public:
    explicit KLTcpLink(QObject *parent = nullptr);
    ~KLTcpLink() override;

    // Starts the connection; exactly one of connected() / connectFailed() follows unless
    // close() comes first. connectFailed() with an empty reason means the attempt timed out.
    void connectToHost(const QString &host, quint16 port, int timeoutMs);

    bool isOpen() const override;
    bool write(const QByteArray &bytes) override;
    void close() override;

signals:
    void connected();
    void connectFailed(const QString &reason);

private:
    // Most answers are a few dozen bytes; a longer one takes more reads.
    static constexpr int readChunk = 4096;

    void onError(QAbstractSocket::SocketError error);
    void drain();
    void reportLost(const QString &reason);

    QTcpSocket *m_socket;
    QByteArray m_readBuffer;
    QTimer m_connectTimer;
    enum class Phase { idle, connecting, ready, ended } m_phase = Phase::idle;
};
