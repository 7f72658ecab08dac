#pragma once
#include "link/AnswerRule.h"
#include "link/FaultCode.h"
#include "link/VagModules.h"

#include <QList>
#include <QString>
#include <QCoroTask>

#include <functional>
#include <optional>

class KLVciTransport;

// The scanner's way to the adapter: one command with its timeout, log flag and the answer it waits
// for. It answers nothing once the work must stop (the link it started on ended, or its owner is
// gone); from then on every command is an empty answer and nothing more goes out.
class KLVagCommands
{
public:
    using Send = std::function<QCoro::Task<std::optional<KLAnswer>>(QString command, double timeoutSeconds,
                                                                    bool logTraffic, KLAnswerRule rule)>;
    // For a command function that only gives texts: every answer counts as ended by its prompt.
    using SendText = std::function<QCoro::Task<std::optional<QString>>(QString command, double timeoutSeconds, bool logTraffic)>;

    explicit KLVagCommands(Send send) : m_send(std::move(send)) {}
    explicit KLVagCommands(SendText send);
    // Straight to the transport, on the link it has now.
    static KLVagCommands onTransport(KLVciTransport &transport);

    // An adapter command or a service request: the answer the command's text implies.
    QCoro::Task<QString> send(QString command, double timeoutSeconds, bool logTraffic);
    // One raw CAN frame (TP 2.0): the answer holds frames from `fromCanId`, or none at all.
    QCoro::Task<QString> sendFrame(QString frame, double timeoutSeconds, bool logTraffic, int fromCanId);
    QCoro::Task<KLAnswer> requestFrame(QString frame, double timeoutSeconds, bool logTraffic, int fromCanId);
    // An adapter setting: whether the adapter gave its prompt (it is there and listening).
    QCoro::Task<bool> sendSetting(QString command, double timeoutSeconds, bool logTraffic);
    // A request whose whole answer matters: whether it came in time as well as its text.
    QCoro::Task<KLAnswer> request(QString command, double timeoutSeconds, bool logTraffic);
    bool stopped() const { return m_stopped; }

    // Prompts heard so far, those that came after their command's deadline included: a count that
    // grows proves the adapter alive, however slow.
    int promptsHeard() const { return m_promptsHeard; }
    // Commands so far that got no prompt by their deadline.
    int timeouts() const { return m_timeouts; }

private:
    QCoro::Task<KLAnswer> ask(QString command, double timeoutSeconds, bool logTraffic, KLAnswerRule rule);

    Send m_send;
    bool m_stopped = false;
    int m_promptsHeard = 0;
    int m_timeouts = 0;
};

// Fault read and clear of the VAG modules: TP 2.0 with KWP2000 first, UDS when no channel opens.
// Holds no state; every operation works through the commands it is given.
class KLVagMultiModuleScanner
{
public:
    KLVagMultiModuleScanner() = delete;

    using Bytes = QList<quint8>;

    struct Channel {
        QString testerTxHex; // the identifier the tester sends on, "%03X"
        int ecuRxId = 0;     // the identifier the module answers on
    };
    struct ModuleScan {
        KLModuleScanResult status;
        QList<KLFaultCode> faults;
        // A fault answer came (0x58 over TP 2.0, 0x59 over UDS): online without one is no proof
        // of a clean module.
        bool gotFaultAnswer = false;
        // A read that decides the module's faults (or, offline, that it is absent) got no prompt
        // by its deadline: the adapter is alive but slower than the deadlines, and what the scan
        // shows for the module may be incomplete.
        bool timedOut = false;
        // The TP 2.0 channel set-up got no prompt by its deadline: a module found offline over
        // UDS may still be fitted.
        bool channelTimedOut = false;
        // Nothing at all came back to the raw-mode set-up, not even late: nothing went further.
        bool adapterSilent = false;
        // The raw-mode set-up was answered, but every answer after its deadline.
        bool adapterSlow = false;
    };
    struct ModuleClear {
        bool online = false;
        bool cleared = false;
        QString detail;
        bool timedOut = false;      // the clear request got no prompt by its deadline
        bool adapterSilent = false; // as in ModuleScan
        bool adapterSlow = false;   // as in ModuleScan
    };
    enum class Restore {
        all,         // every command, whatever the adapter does
        untilSilent, // stops once two commands in a row bring nothing back, not even late
    };

    static QCoro::Task<ModuleScan> scanModule(KLVagCommands &commands, KLVagModuleSpec module);
    static QCoro::Task<ModuleClear> clearModule(KLVagCommands &commands, KLVagModuleSpec module);
    // Back to the engine's CAN set-up: formatting and headers on, 7E0 / 7E8. True when the adapter
    // was heard (a prompt, in time or late) during it.
    static QCoro::Task<bool> restoreEngineCanBus(KLVagCommands &commands, Restore mode = Restore::all);

    // Channel set-up on 0x200 + address, then the channel parameters; nothing when no module replied.
    // No channel when the module did not answer the set-up frame; `setUpTimedOut` tells whether
    // that was by the deadline (no verdict) rather than an answer.
    static QCoro::Task<std::optional<Channel>> openTp20Channel(KLVagCommands &commands, KLVagModuleSpec module,
                                                              bool *setUpTimedOut = nullptr);
    // One KWP2000 request over an open channel; the payload of the answer, empty when none came.
    // seq is the channel's sequence counter. lateAnswers, when given, counts the commands whose
    // answer the exchange reads that got no prompt by their deadline.
    static QCoro::Task<Bytes> tp20ExchangeKwp(KLVagCommands &commands, QString testerTxHex, int ecuRxId, int &seq,
                                              Bytes kwpReq, double timeout, int *lateAnswers = nullptr);

private:
    enum class Heard { nothing, late, inTime };
    // Whether the raw-mode set-up's commands were answered: in time (one at least), only after
    // their deadlines, or not at all.
    static QCoro::Task<Heard> rawModePreamble(KLVagCommands &commands);
    static QCoro::Task<> udsHeaders(KLVagCommands &commands, const KLVagModuleSpec &module);
};
