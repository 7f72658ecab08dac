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

    // Whether a setting the work needs must be confirmed: the STN's extra ones a plain ELM327
    // refuses need not.
    enum class Setting { required, optional };

    // An adapter command or a service request: the answer the command's text implies.
    QCoro::Task<QString> send(QString command, double timeoutSeconds, bool logTraffic);
    // One raw CAN frame (TP 2.0): the answer holds frames from `fromCanId`, or none at all. A frame
    // that changes what a module keeps says so (`resend`), as a request's text does by itself.
    QCoro::Task<QString> sendFrame(QString frame, double timeoutSeconds, bool logTraffic, int fromCanId,
                                   KLAnswerRule::Resend resend = KLAnswerRule::Resend::ifNotCarriedOut);
    QCoro::Task<KLAnswer> requestFrame(QString frame, double timeoutSeconds, bool logTraffic, int fromCanId,
                                       KLAnswerRule::Resend resend = KLAnswerRule::Resend::ifNotCarriedOut);
    // An adapter setting: whether the adapter gave its prompt in time (it is there and listening).
    // One it did not confirm (no prompt in time, lost to a busy adapter, refused) is counted.
    QCoro::Task<bool> sendSetting(QString command, double timeoutSeconds, bool logTraffic,
                                  Setting setting = Setting::required);
    // A request whose whole answer matters: whether it came in time as well as its text.
    QCoro::Task<KLAnswer> request(QString command, double timeoutSeconds, bool logTraffic);
    bool stopped() const { return m_stopped; }

    // Prompts heard so far, those that came after their command's deadline included: a count that
    // grows proves the adapter alive, however slow.
    int promptsHeard() const { return m_promptsHeard; }
    // Commands so far whose answer is no verdict: no prompt by their deadline, or the command was
    // lost to a busy adapter and not carried out again (its answer counts as not come in time).
    int timeouts() const { return m_timeouts; }
    // Required settings so far the adapter did not confirm: what was read under them proves nothing.
    int unconfirmedSettings() const { return m_unconfirmedSettings; }

private:
    QCoro::Task<KLAnswer> ask(QString command, double timeoutSeconds, bool logTraffic, KLAnswerRule rule);

    Send m_send;
    bool m_stopped = false;
    int m_promptsHeard = 0;
    int m_timeouts = 0;
    int m_unconfirmedSettings = 0;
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
    // How far a module's answers decide anything: answers after their deadlines, or under settings
    // the adapter did not confirm, show an adapter slower than the work, not a module's state.
    struct Timing {
        // The answer that decides the module (its faults, its clear, or, offline, its absence)
        // did not come in time.
        bool timedOut = false;
        // No TP 2.0 channel opened, and its set-up got no answer in time: a module found offline
        // over UDS may still be fitted.
        bool channelTimedOut = false;
        // A setting the module was reached under was not confirmed.
        bool settingsUnconfirmed = false;
        // Nothing at all came back to the raw-mode set-up, not even late: nothing went further.
        bool adapterSilent = false;
        // The raw-mode set-up was answered, but every answer after its deadline.
        bool adapterSlow = false;

        // Whether the module's row must say it was not read: offline only when every answer that
        // decided it came in time under confirmed settings, and no verdict from a late answer.
        bool leavesUnread(bool online) const
        {
            return timedOut || (!online && (channelTimedOut || settingsUnconfirmed));
        }
        // Whether a scan or a clear cannot go on past the module: the adapter fell silent, or it
        // answers too slowly for a module to be reached at all (`online`: this one was, somehow).
        bool stopsRun(bool online) const { return adapterSilent || (!online && timedOut && adapterSlow); }
    };
    struct ModuleScan : Timing {
        KLModuleScanResult status;
        QList<KLFaultCode> faults;
        // A fault answer came (0x58 over TP 2.0, 0x59 over UDS): online without one is no proof
        // of a clean module.
        bool gotFaultAnswer = false;
    };
    struct ModuleClear : Timing {
        bool online = false;
        bool cleared = false;
        QString detail;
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
    // answer the exchange reads that got no prompt by their deadline. `resend` is the request's
    // own frames' (a clear goes again only when the adapter refused it).
    static QCoro::Task<Bytes> tp20ExchangeKwp(KLVagCommands &commands, QString testerTxHex, int ecuRxId, int &seq,
                                              Bytes kwpReq, double timeout, int *lateAnswers = nullptr,
                                              KLAnswerRule::Resend resend = KLAnswerRule::Resend::ifNotCarriedOut);

private:
    enum class Heard { nothing, late, inTime };
    // Whether the raw-mode set-up's commands were answered: in time (one at least), only after
    // their deadlines, or not at all.
    static QCoro::Task<Heard> rawModePreamble(KLVagCommands &commands);
    static QCoro::Task<> udsHeaders(KLVagCommands &commands, const KLVagModuleSpec &module);
};
