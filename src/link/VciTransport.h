#pragma once
#include "link/DiscoveredDevice.h"
#include "link/Pending.h"
#include "link/TransportKind.h"
#include "link/VciError.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QCoroTask>

#include <deque>
#include <functional>

class KLLink;

// The one link object between the application and an ELM327/STN adapter.
//
// Everything runs on the owning thread's event loop. Connects and command exchanges wait their
// turn in one FIFO queue, so at most one exchange is on the wire at a time; the user's
// disconnect does not queue: it tears the link down at once and wakes the exchange in flight.
class KLVciTransport : public QObject
{
    Q_OBJECT
public:
    // Bytes kept between exchanges (and per answer); older bytes are dropped first.
    static constexpr qsizetype rxBufferLimit = 64 * 1024;

    explicit KLVciTransport(QObject *parent = nullptr);
    ~KLVciTransport() override;

    bool isConnected() const;
    KLTransportKind transportKind() const { return m_transportKind; }
    QString connectedDeviceName() const { return m_connectedDeviceName; }
    QString adapterBanner() const { return m_adapterBanner; }
    QString stnVersion() const { return m_stnVersion; }
    QString bleStateText() const { return m_bleStateText; }
    bool isScanning() const { return m_isScanning; }
    // Bytes received and not yet taken by an exchange.
    qsizetype pendingReceiveBytes() const { return m_rxBuffer.size(); }

    // Sends one command and returns the cleaned answer ("" when nothing came or no link exists).
    // The timeout counts from the moment the command has left.
    QCoro::Task<QString> sendCommand(QString command, double timeoutSeconds, bool logTraffic);

    // Connects a Wi-Fi adapter; any earlier link is dropped silently first.
    QCoro::Task<KLConnectResult> connectWifi(QString host, quint16 port);

    // The user's disconnect: reports "Disconnected by user" when a link existed.
    void disconnect();

    // Callbacks; each may be left empty. They are called directly, never re-entrantly waited on.
    std::function<void(const QList<KLDiscoveredDevice> &)> onDevicesUpdated;
    std::function<void(const QString &stateText, bool isPoweredOn)> onBluetoothStateChanged;
    std::function<void(const QString &reason)> onDisconnected;
    std::function<void(const QString &direction, const QString &text)> onLog;

    static constexpr int wifiConnectTimeoutMs = 6000;
    static constexpr int wifiConnectWaitMs = 7000;
    static constexpr int sendWaitMs = 2000;

private:
    struct Job {
        enum class Kind { exchange, connect } kind;
        std::function<void()> start;
        std::function<void()> abandon; // ends the job unrun: "" or a cancelled connect
    };
    struct Exchange {
        QString command;
        int timeoutMs = 0;
        bool logTraffic = false;
        bool awaitingAnswer = false; // false while the write is still leaving
        QByteArray answer;
        KLPending<QString> result;
    };
    struct Connect {
        QString target; // "host:port"
        KLPending<KLConnectResult> result;
    };

    void enqueue(Job job);
    void pump();

    void startExchange(const std::shared_ptr<Exchange> &exchange);
    void beginAnswerWait();
    void takeReceivedBytes();
    void completeExchange();

    void startWifiConnect(const std::shared_ptr<Connect> &attempt, const QString &host, quint16 port);
    void failConnect(const QString &text);
    void completeConnect(KLConnectResult result);
    static KLConnectResult cancelledConnect();

    void adoptLink(KLLink *link);
    void dropLink();
    void disconnectInternal(bool notify, const QString &reason);
    void log(const QString &direction, const QString &text) const;

    static void appendBounded(QByteArray &buffer, const QByteArray &bytes);

    KLTransportKind m_transportKind = KLTransportKind::none;
    QString m_connectedDeviceName;
    QString m_adapterBanner;
    QString m_stnVersion;
    QString m_bleStateText = QStringLiteral("Initializing Bluetooth...");
    bool m_isScanning = false;

    QPointer<KLLink> m_link;
    QByteArray m_rxBuffer;

    std::deque<Job> m_jobs;
    bool m_busy = false;
    bool m_pumping = false;
    bool m_destroying = false;
    std::shared_ptr<Exchange> m_exchange;
    std::shared_ptr<Connect> m_connect;
    QTimer m_deadline;
    QTimer m_sendWait;
    QTimer m_connectWait;
};
