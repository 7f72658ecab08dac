#include "link/TcpLink.h"

KLTcpLink::KLTcpLink(QObject *parent) : KLLink(parent), m_socket(new QTcpSocket(this))
{
    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        if (m_phase != Phase::connecting)
            return;
        m_phase = Phase::ended;
        m_socket->abort();
        emit connectFailed(QString());
    });
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        if (m_phase != Phase::connecting)
            return;
        m_connectTimer.stop();
        m_phase = Phase::ready;
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        emit connected();
    });
    connect(m_socket, &QTcpSocket::readyRead, this, &KLTcpLink::drain);
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_socket->bytesToWrite() == 0)
            emit writeSettled();
    });
    connect(m_socket, &QTcpSocket::errorOccurred, this, &KLTcpLink::onError);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        if (m_phase == Phase::ready)
            reportLost(QStringLiteral("Wi-Fi adapter disconnected"));
    });
}

KLTcpLink::~KLTcpLink()
{
    m_socket->disconnect(this);
}

void KLTcpLink::connectToHost(const QString &host, quint16 port, int timeoutMs)
{
    m_phase = Phase::connecting;
    m_connectTimer.start(timeoutMs);
    // Unbuffered: a write goes to the socket at once, and reads come straight from it, so an
    // exchange does not switch the socket's notifiers on and off (each switch wakes the event loop).
    m_socket->connectToHost(host, port, QIODevice::ReadWrite | QIODevice::Unbuffered);
}

bool KLTcpLink::isOpen() const
{
    return m_phase == Phase::ready && m_socket->state() == QAbstractSocket::ConnectedState;
}

bool KLTcpLink::write(const QByteArray &bytes)
{
    if (!isOpen())
        return true;
    // Unbuffered: what the socket did not take at once waits in its buffer for the write notifier.
    m_socket->write(bytes);
    return m_socket->bytesToWrite() == 0;
}

void KLTcpLink::close()
{
    m_phase = Phase::ended;
    m_connectTimer.stop();
    m_socket->disconnect(this);
    m_socket->abort();
}

void KLTcpLink::onError(QAbstractSocket::SocketError error)
{
    switch (m_phase) {
    case Phase::connecting:
        m_connectTimer.stop();
        m_phase = Phase::ended;
        emit connectFailed(m_socket->errorString());
        break;
    case Phase::ready:
        drain();
        if (error == QAbstractSocket::RemoteHostClosedError)
            reportLost(QStringLiteral("Wi-Fi adapter disconnected"));
        else
            reportLost(QStringLiteral("Wi-Fi TCP closed: ") + m_socket->errorString());
        break;
    default:
        break;
    }
}

void KLTcpLink::drain()
{
    if (m_phase != Phase::ready)
        return;
    // Read into a kept buffer: once the receiver has let go of the last piece, the next one
    // needs no allocation.
    m_readBuffer.resize(readChunk);
    const qint64 n = m_socket->read(m_readBuffer.data(), readChunk);
    m_readBuffer.resize(qMax<qint64>(n, 0));
    if (n > 0) {
        emit bytesReceived(m_readBuffer);
    } else if (n < 0) {
        // Unbuffered, the far side closing (or a socket error) shows only as a failed read.
        if (m_socket->error() == QAbstractSocket::RemoteHostClosedError)
            reportLost(QStringLiteral("Wi-Fi adapter disconnected"));
        else
            reportLost(QStringLiteral("Wi-Fi TCP closed: ") + m_socket->errorString());
    }
}

void KLTcpLink::reportLost(const QString &reason)
{
    if (m_phase != Phase::ready)
        return;
    m_phase = Phase::ended;
    emit lost(reason);
}
