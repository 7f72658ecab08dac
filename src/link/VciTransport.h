#pragma once
#include "link/AnswerRule.h"
#include "link/BleCentral.h"
#include "link/DiscoveredDevice.h"
#include "link/Pending.h"
#include "link/TimeSource.h"
#include "link/TransportKind.h"
#include "link/VciError.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoroTask>

#include <array>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class KLLink;

// What the adapter initialisation learnt.
struct KLAdapterInitResult {
    QString banner;
    QString stn;
    std::optional<double> voltage;
    bool busOk = false;
};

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

    // Takes the BLE central to use (it must have no parent); none means the platform's own. Time
    // is the system's unless another source is given.
    explicit KLVciTransport(std::unique_ptr<KLBleCentral> central = nullptr, QObject *parent = nullptr,
                            std::shared_ptr<KLTimeSource> time = nullptr);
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
    // Every byte the links have delivered so far, taken or not.
    quint64 receivedByteCount() const { return m_receivedByteCount; }
    // True while the next command waits for the prompt of an exchange that ended at its deadline.
    bool isPromptOwed() const { return !m_owed.empty() && !m_adapterMute; }
    // Exchanges that ended at their deadline and whose prompt has not come yet (a late answer is
    // still theirs).
    qsizetype owedPromptCount() const { return qsizetype(m_owed.size()); }
    // Commands sent again because they had reached a busy adapter.
    quint64 resentCount() const { return m_resentCount; }

    // Sends one command and returns its answer ("" when nothing came or no link exists). The
    // timeout counts from the moment the command has left. With onLink, the command goes out only
    // on that link (a linkGeneration() value): once it has ended the answer is "", unsent.
    // Only an answer the rule accepts (by default the one the command's text implies) ends the
    // exchange; anything else the adapter sends meanwhile is logged as set aside, and the wait
    // goes on within the same deadline.
    QCoro::Task<KLAnswer> exchange(QString command, double timeoutSeconds, bool logTraffic,
                                   std::optional<quint64> onLink = std::nullopt,
                                   std::optional<KLAnswerRule> rule = std::nullopt);
    // The answer's text alone.
    QCoro::Task<QString> sendCommand(QString command, double timeoutSeconds, bool logTraffic,
                                     std::optional<quint64> onLink = std::nullopt);

    // Connects a Wi-Fi adapter; any earlier link is dropped silently first.
    QCoro::Task<KLConnectResult> connectWifi(QString host, quint16 port);

    // Starts a BLE scan when Bluetooth is powered on: the device list starts empty again.
    void startBleScan();
    // Stops the scan; devices seen so far stay connectable.
    void stopBleScan();

    // Connects a BLE adapter seen by the scan (stopping the scan); any earlier link is dropped
    // silently first. Success names the adapter and the GATT profile found on it.
    QCoro::Task<KLConnectResult> connectBle(QUuid deviceId);
    // How long a BLE connect may take before it fails with bleConnectTimeout.
    void setBleConnectWaitMs(int ms) { m_bleConnectWaitMs = ms; }

    // Tests and the fuzzer: connects over a link of theirs that is open already (taken for a
    // Wi-Fi adapter's), in its turn like any connect; the transport owns it from here.
    QCoro::Task<KLConnectResult> connectLinkForTesting(std::unique_ptr<KLLink> link);

    // The user's disconnect: reports "Disconnected by user" when a link existed.
    void disconnect();
    // What a connect that a disconnect undid before it linked gives.
    static KLConnectResult cancelledConnect(KLTransportKind kind);

    // Puts a freshly linked adapter into the mode the application speaks (see AdapterInit.cpp).
    QCoro::Task<KLAdapterInitResult> runAdapterInitSequence();

    // Changes whenever a link is adopted or dropped: work that spans many exchanges compares it
    // to notice that the link it started on has ended.
    quint64 linkGeneration() const { return m_linkGeneration; }

    static constexpr int wifiConnectTimeoutMs = 6000;
    static constexpr int wifiConnectWaitMs = 7000;
    static constexpr int sendWaitMs = 2000;
    static constexpr int bleConnectWaitMs = 12000;
    // An adapter must not get a command before its prompt: a character arriving while it works
    // interrupts it, and that command is lost. When an exchange ends at its deadline, the next
    // write first waits this long at most for the late prompt.
    static constexpr int owedPromptWaitMs = 1000;
    // How long after its deadline an exchange is still taken to owe its prompt. The adapter
    // answers in order, so each prompt closes the oldest exchange still waiting for one: a late
    // answer, status lines included, goes to its own request, never to the next one. Past this,
    // a prompt is taken as lost.
    static constexpr int latePromptHorizonMs = 5000;
    // A command that reached a busy adapter (STOPPED) lost its first character, and the adapter
    // answered what was left. Once that answer's prompt shows the adapter ready, the command goes
    // again in its own turn (as its rule allows), this many times at most.
    static constexpr int maxResends = 2;

signals:
    // The current scan's adapters, best first.
    void devicesUpdated(const QList<KLDiscoveredDevice> &devices);
    void bluetoothStateChanged(const QString &stateText, bool isPoweredOn);
    // An established link ended: dropped by the far side or the platform, or the user's disconnect.
    // `linkGeneration` is the ended link's (what linkGeneration() gave while it lasted), so that a
    // listener that hears of the end late can tell it from the end of a newer link.
    void disconnected(const QString &reason, quint64 linkGeneration);
    // One console line: "SYS" for link events, "TX" / "RX" for logged exchanges.
    void logged(const QString &direction, const QString &text);
    // Something the adapter sent that no exchange took (its own message, a late answer, an answer
    // that is not the command's), as one line. `command` is the exchange it came during, or the
    // one whose late answer it is; `commandLogged` whether that exchange's traffic is logged.
    void setAside(const QString &text, const QString &command, bool late, bool commandLogged);

private:
    struct Exchange;
    struct Job {
        enum class Kind { exchange, connect } kind;
        std::shared_ptr<Exchange> exchange; // an exchange runs without the two functions below
        std::function<void()> start;
        std::function<void()> abandon; // ends the job unrun: "" or a cancelled connect
    };
    // One command exchange; the sendCommand() coroutine awaits it directly.
    struct Exchange {
        enum class Phase {
            queued,
            settling, // waits for the prompt the adapter still owes, before writing
            writing,  // the command is still leaving
            awaiting, // the deadline runs
        };
        Exchange(QString cmd, QString wireLine, KLAnswerRule answerRule)
            : command(std::move(cmd)), line(std::move(wireLine)), rule(std::move(answerRule))
        {
        }

        QString command; // as the caller gave it, for the console
        QString line;    // as it goes on the wire, before its carriage return
        KLAnswerRule rule;
        int timeoutMs = 0;
        bool logTraffic = false;
        std::optional<quint64> onLink; // sent only on this link
        Phase phase = Phase::queued;
        bool gotPrompt = false; // its prompt came (what came with it may have been set aside)
        // A STOPPED came while it was on the wire: its write stopped the adapter, which lost the
        // command's first character.
        bool interrupted = false;
        int resends = 0;
        QByteArray answer;      // what came since the last prompt
        // The last answer it would have taken that went to an earlier exchange still owing its
        // prompt. When nothing follows before the deadline, that earlier prompt was lost and this
        // answer was its own after all.
        std::optional<QString> claimedByOwed;
        // Its answer is one claimed that way: another command's output, with another's prompt.
        bool claimed = false;

        // Resolved once; the waiting coroutine resumes inside resolve().
        void resolve(KLAnswer answer);
        std::optional<KLAnswer> result;
        std::coroutine_handle<> waiter;

        // What sendCommand() co_awaits. It only points here: QCoro's promise may hand co_await a
        // copy of an awaitable, and a copy would keep the waiter to itself.
        struct Awaiter {
            Exchange *exchange;
            bool await_ready() const noexcept { return exchange->result.has_value(); }
            void await_suspend(std::coroutine_handle<> h) const noexcept { exchange->waiter = h; }
            KLAnswer await_resume() const { return std::move(*exchange->result); }
        };
    };
    struct Connect {
        KLTransportKind kind = KLTransportKind::wifi;
        QString target; // "host:port"
        KLPending<KLConnectResult> result;
    };

    void enqueue(Job job);
    void pump();
    void startJob(Job &job);
    static void abandon(Job &job);

    // An exchange that ended at its deadline before its prompt came.
    struct Owed {
        QString command;
        KLAnswerRule rule;
        qint64 expiresAt = 0; // on m_time
        bool logTraffic = false;
        // Its write stopped the adapter (a STOPPED closed the answer before it, or its own): what
        // was left of it is answered, with a prompt of its own, so the next answer is surely its.
        bool stoppedAdapter = false;
    };

    // A command's wire line and the rule its own text implies, kept for the last few commands: a
    // poll loop sends the same few over and over, each in well under a millisecond.
    struct Prepared {
        QString command;
        QString line;
        KLAnswerRule rule;
    };
    const Prepared &prepare(const QString &command);

    std::shared_ptr<Exchange> newExchange(QString command, double timeoutSeconds, bool logTraffic,
                                          std::optional<quint64> onLink, const KLAnswerRule *rule);
    void startExchange(const std::shared_ptr<Exchange> &exchange);
    void writeCommand();
    void beginAnswerWait();
    void onBytes(const QByteArray &bytes);
    void takeReceivedBytes();
    void onDeadline();
    void completeExchange(std::optional<QString> accepted = std::nullopt);
    // Whether an exchange that reached a busy adapter goes again, given the answer it got.
    bool mayResend(const Exchange &exchange, const QString &answer) const;
    // One answer up to its prompt: the exchange's own, a late one of an earlier exchange, or the
    // adapter's own message. False when the transport must stop reading (the exchange ended, or a
    // receiver called directly tore the link down).
    bool takeSegment(QByteArrayView bytes);
    // A STOPPED was seen: marks the write that caused it, whatever `current` is doing.
    void markStopped(Exchange *current);
    void forgetExpiredOwed();
    void reportSetAside(const QString &text, const QString &command, bool logged, bool late = false);
    // An answer as one console line: its lines joined by " | ".
    static QString consoleLine(const QString &text);

    void startWifiConnect(const std::shared_ptr<Connect> &attempt, const QString &host, quint16 port);
    void startBleConnect(const std::shared_ptr<Connect> &attempt, const QUuid &deviceId);
    void failConnect(int code, const QString &text);
    void completeConnect(KLConnectResult result);

    void onBleState(KLBleCentral::State state);
    void onAdvertisement(const KLBleAdvert &advert);
    void emitDevices();

    void adoptLink(KLLink *link);
    void dropLink();
    void disconnectInternal(bool notify, const QString &reason);
    void log(const QString &direction, const QString &text);

    static void appendBounded(QByteArray &buffer, const QByteArray &bytes);

    KLTransportKind m_transportKind = KLTransportKind::none;
    QString m_connectedDeviceName;
    QString m_adapterBanner;
    QString m_stnVersion;
    QString m_bleStateText = QStringLiteral("Initializing Bluetooth...");
    bool m_isScanning = false;

    KLBleCentral *m_central = nullptr; // owned
    int m_bleConnectWaitMs = bleConnectWaitMs;
    // The current scan's peripherals: their last report and their list entry, in order seen.
    QHash<QUuid, KLBleAdvert> m_peripherals;
    QHash<QUuid, KLDiscoveredDevice> m_deviceMap;
    QList<QUuid> m_deviceOrder;

    QPointer<KLLink> m_link;
    quint64 m_linkGeneration = 0;
    QByteArray m_rxBuffer;
    QByteArray m_wire; // the command line being written, kept to reuse its buffer
    std::array<std::optional<Prepared>, 8> m_prepared;
    size_t m_nextPrepared = 0;
    quint64 m_receivedByteCount = 0;
    std::deque<Owed> m_owed; // oldest first
    int m_latePrompts = 0;   // owed prompts that came, not yet told to an exchange
    quint64 m_resentCount = 0;
    // The adapter let an owed prompt's bound pass and has sent nothing since: the next commands do
    // not wait for prompts until it speaks again. A mute adapter costs one bound, not one per
    // command.
    bool m_adapterMute = false;

    std::deque<Job> m_jobs;
    bool m_busy = false;
    bool m_pumping = false;
    bool m_destroying = false;
    std::shared_ptr<Exchange> m_exchange;
    std::shared_ptr<Connect> m_connect;
    // The deadline timer is left running between exchanges and only moved earlier when needed:
    // when it fires it checks the exchange's own deadline and re-arms for what is left.
    std::shared_ptr<KLTimeSource> m_time;
    std::unique_ptr<KLTimeSource::Timer> m_deadline;
    qint64 m_deadlineAt = 0;      // the exchange's deadline on m_time
    qint64 m_deadlineTimerAt = 0; // when m_deadline fires, on m_time
    std::unique_ptr<KLTimeSource::Timer> m_sendWait;
    std::unique_ptr<KLTimeSource::Timer> m_promptWait;
    std::unique_ptr<KLTimeSource::Timer> m_connectWait;
};
