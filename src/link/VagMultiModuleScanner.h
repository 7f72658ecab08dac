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
    // An adapter setting: whether the adapter gave its prompt (it is there and listening).
    QCoro::Task<bool> sendSetting(QString command, double timeoutSeconds, bool logTraffic);
    bool stopped() const { return m_stopped; }

private:
    QCoro::Task<KLAnswer> ask(QString command, double timeoutSeconds, bool logTraffic, KLAnswerRule rule);

    Send m_send;
    bool m_stopped = false;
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
        // None of the raw-mode set-up's commands got the adapter's prompt: nothing went further.
        bool adapterSilent = false;
    };
    struct ModuleClear {
        bool online = false;
        bool cleared = false;
        QString detail;
        bool adapterSilent = false; // as in ModuleScan
    };
    enum class Restore {
        all,         // every command, whatever the adapter does
        untilSilent, // stops at the first command the adapter gives no prompt for
    };

    static QCoro::Task<ModuleScan> scanModule(KLVagCommands &commands, KLVagModuleSpec module);
    static QCoro::Task<ModuleClear> clearModule(KLVagCommands &commands, KLVagModuleSpec module);
    // Back to the engine's CAN set-up: formatting and headers on, 7E0 / 7E8. True when the adapter
    // gave its prompt for at least one of the commands.
    static QCoro::Task<bool> restoreEngineCanBus(KLVagCommands &commands, Restore mode = Restore::all);

    // Channel set-up on 0x200 + address, then the channel parameters; nothing when no module replied.
    static QCoro::Task<std::optional<Channel>> openTp20Channel(KLVagCommands &commands, KLVagModuleSpec module);
    // One KWP2000 request over an open channel; the payload of the answer, empty when none came.
    // seq is the channel's sequence counter.
    static QCoro::Task<Bytes> tp20ExchangeKwp(KLVagCommands &commands, QString testerTxHex, int ecuRxId, int &seq,
                                              Bytes kwpReq, double timeout);

private:
    // False when none of its commands got the adapter's prompt.
    static QCoro::Task<bool> rawModePreamble(KLVagCommands &commands);
    static QCoro::Task<> udsHeaders(KLVagCommands &commands, const KLVagModuleSpec &module);
};
