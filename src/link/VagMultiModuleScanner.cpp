/*
 * Drives fault reads and fault clears of VAG modules through an adapter that takes text commands.
 * KLVagCommands wraps a send function and counts prompts, timeouts and unconfirmed settings. It
 * stops for good once the send gives nothing. Every scanner step goes through one such object, so
 * its counters span a module's whole work, and each operation compares them before and after.
 * scanModule and clearModule both run the raw-mode preamble and then try a TP 2.0 channel with
 * KWP2000 exchanges. They fall back to UDS headers and requests when no channel opens.
 * restoreEngineCanBus puts the engine set-up back afterwards.
 */
#include "link/VagMultiModuleScanner.h"

#include "link/CFormat.h"
#include "link/ObdProtocol.h"
#include "link/VagTp20Protocol.h"
#include "link/VciTransport.h"

#include <QPointer>

namespace P = KLObdProtocol;
namespace T = KLVagTp20Protocol;
using Bytes = KLVagMultiModuleScanner::Bytes;

// ---- commands --------------------------------------------------------------------------------

KLVagCommands::KLVagCommands(SendText send)
    : m_send([send = std::move(send)](QString command, double timeout, bool log, KLAnswerRule)
                 -> QCoro::Task<std::optional<KLAnswer>> {
          // A missing text stops the commands. Any text is taken as ended by its prompt, so
          // commands on this path never add to the timeout count.
          const std::optional<QString> text = co_await send(std::move(command), timeout, log);
          if (!text)
              co_return std::nullopt;
          co_return KLAnswer{*text, true};
      })
{
}

KLVagCommands KLVagCommands::onTransport(KLVciTransport &transport)
{
    // The QPointer becomes null when the transport is destroyed. The captured generation ties
    // these commands to the link that exists now. A link that ends or is replaced makes every
    // later command give nullopt, and that stops the commands.
    QPointer<KLVciTransport> link(&transport);
    const quint64 generation = transport.linkGeneration();
    return KLVagCommands([link, generation](QString command, double timeout, bool log,
                                            KLAnswerRule rule) -> QCoro::Task<std::optional<KLAnswer>> {
        if (!link || link->linkGeneration() != generation)
            co_return std::nullopt;
        KLAnswer answer = co_await link->exchange(std::move(command), timeout, log, generation, rule);
        // This is checked again after the wait, because the link can end during the exchange. An
        // answer from an ended link is dropped rather than returned.
        if (!link || link->linkGeneration() != generation)
            co_return std::nullopt;
        co_return answer;
    });
}

QCoro::Task<KLAnswer> KLVagCommands::ask(QString command, double timeoutSeconds, bool logTraffic, KLAnswerRule rule)
{
    // Once stopped, a command is neither sent nor counted. It gives a default answer, and nothing
    // resets m_stopped.
    if (m_stopped)
        co_return KLAnswer{};
    std::optional<KLAnswer> answer = co_await m_send(std::move(command), timeoutSeconds, logTraffic, rule);
    if (!answer) {
        m_stopped = true;
        co_return KLAnswer{};
    }
    // Prompts that arrive late, belonging to earlier commands, come with this answer and are
    // counted too. For example, a prompted answer with one late prompt adds 2.
    m_promptsHeard += (answer->prompted ? 1 : 0) + answer->latePrompts;
    // Lost to a busy adapter and not carried out again: what came is no answer to the command.
    if (answer->interrupted)
        answer->prompted = false;
    if (!answer->prompted)
        ++m_timeouts;
    co_return std::move(*answer);
}

QCoro::Task<KLAnswer> KLVagCommands::request(QString command, double timeoutSeconds, bool logTraffic)
{
    // The rule is derived from the command's own text. Frames instead get a rule that accepts CAN
    // frames from one identifier.
    const KLAnswerRule rule = KLAnswerRule::forCommand(command);
    co_return co_await ask(std::move(command), timeoutSeconds, logTraffic, rule);
}

QCoro::Task<QString> KLVagCommands::send(QString command, double timeoutSeconds, bool logTraffic)
{
    co_return (co_await request(std::move(command), timeoutSeconds, logTraffic)).text;
}

QCoro::Task<QString> KLVagCommands::sendFrame(QString frame, double timeoutSeconds, bool logTraffic, int fromCanId,
                                              KLAnswerRule::Resend resend)
{
    co_return (co_await requestFrame(std::move(frame), timeoutSeconds, logTraffic, fromCanId, resend)).text;
}

QCoro::Task<KLAnswer> KLVagCommands::requestFrame(QString frame, double timeoutSeconds, bool logTraffic, int fromCanId,
                                                  KLAnswerRule::Resend resend)
{
    co_return co_await ask(std::move(frame), timeoutSeconds, logTraffic, KLAnswerRule::canFramesFrom(fromCanId).withResend(resend));
}

QCoro::Task<bool> KLVagCommands::sendSetting(QString command, double timeoutSeconds, bool logTraffic, Setting setting)
{
    const KLAnswerRule rule = KLAnswerRule::forCommand(command);
    const KLAnswer answer = co_await ask(std::move(command), timeoutSeconds, logTraffic, rule);
    // "OK" is the confirmation; an empty answer with its prompt passes, a status word does not.
    const bool refused = !answer.text.isEmpty() && !rule.showsCarriedOut(answer.text);
    // Only required settings are counted, and only while the commands still run, so a stop adds
    // nothing. The result is the prompt alone: a refused setting still shows the adapter is there.
    if (setting == Setting::required && !m_stopped && (!answer.prompted || refused))
        ++m_unconfirmedSettings;
    co_return answer.prompted;
}

// ---- TP 2.0 ----------------------------------------------------------------------------------

namespace {
QString frameCommand(const Bytes &frame)
{
    // The frame's bytes become one run of hex digits, the form the adapter takes as a raw frame.
    return P::bytesToHex(frame).remove(QLatin1Char(' '));
}

// KWP2000 requests. Named, not braced at the call: g++ 12 cannot keep an initializer list
// alive across a coroutine's suspension.
const Bytes kwpStartSession{0x10, 0x89};  // StartDiagnosticSession 0x89
const Bytes kwpReadDtcStored{0x18, 0x02, 0xFF, 0x00}; // ReadDTCByStatus, stored, group FF00
const Bytes kwpReadDtcAll{0x18, 0x00, 0xFF, 0x00};
const Bytes kwpClearGroup{0x14, 0xFF, 0x00}; // ClearDiagnosticInformation, group FF00
const Bytes kwpClearAll{0x14, 0xFF, 0xFF};

// TP 2.0 channel frames: our parameters (block size 15 and the timings), the channel test, the end.
constexpr QLatin1StringView tp20Parameters{"A00F8AFF32FF"};
constexpr QLatin1StringView tp20ChannelTest{"A3"};
constexpr QLatin1StringView tp20Disconnect{"A8"};

// An empty payload never matches, so a missing answer counts as negative.
bool startsWith(const Bytes &payload, quint8 sid)
{
    return !payload.isEmpty() && payload.first() == sid;
}
} // namespace

QCoro::Task<std::optional<KLVagMultiModuleScanner::Channel>>
KLVagMultiModuleScanner::openTp20Channel(KLVagCommands &commands, KLVagModuleSpec module, bool *setUpTimedOut)
{
    // The module answers the set-up on 0x200 plus its address. For example, the engine (0x01)
    // gives 0x201 and the filter "ATCRA201". The set-up frame itself starts with the address byte,
    // as in "01C00010000301".
    const int setupRx = 0x200 | module.dest;
    co_await commands.sendSetting(QString::fromLatin1("ATSH200"), 0.4, false);
    co_await commands.sendSetting(klFormat("ATCRA%03X", setupRx), 0.4, false);
    const KLAnswer reply = co_await commands.requestFrame(klFormat("%02XC00010000301", module.dest), 0.55, true, setupRx);
    // Only frames from setupRx are parsed, and nullopt means no module gave usable identifiers.
    const auto ids = T::parseChannelSetup(T::parseRawCanFrames(reply.text), setupRx);
    // A reply that came before its prompt opens the channel all the same.
    if (setUpTimedOut)
        *setUpTimedOut = !ids && !reply.prompted;
    if (!ids)
        co_return std::nullopt;
    // The identifiers the module assigned become the header and filter for the rest of the
    // channel's traffic.
    Channel channel{klFormat("%03X", ids->testerTxId), ids->ecuRxId};
    co_await commands.sendSetting(QString::fromLatin1("ATSH") + channel.testerTxHex, 0.4, false);
    co_await commands.sendSetting(klFormat("ATCRA%03X", channel.ecuRxId), 0.4, false);
    // The answer to the parameters is not checked: the channel is returned whatever came back.
    co_await commands.sendFrame(QString(tp20Parameters), 0.45, true, channel.ecuRxId);
    co_return channel;
}

QCoro::Task<Bytes> KLVagMultiModuleScanner::tp20ExchangeKwp(KLVagCommands &commands, QString testerTxHex,
                                                            int ecuRxId, int &seq, Bytes kwpReq, double timeout,
                                                            int *lateAnswers, KLAnswerRule::Resend resend)
{
    // The answers the exchange reads; an acknowledgement whose answer it drops does not count.
    using Resend = KLAnswerRule::Resend;
    // Every answer the exchange reads goes through here, so each unprompted read adds one to
    // lateAnswers.
    auto read = [&](QString frame, double seconds, Resend policy = Resend::ifNotCarriedOut) -> QCoro::Task<QString> {
        KLAnswer answer = co_await commands.requestFrame(std::move(frame), seconds, true, ecuRxId, policy);
        if (lateAnswers && !answer.prompted)
            ++*lateAnswers;
        co_return std::move(answer.text);
    };
    Q_UNUSED(testerTxHex) // the header was set when the channel opened
    Bytes payload;
    int expectedLength = -1;
    int lastSeq = -1;
    int rounds = 0;
    int previousRounds = 0;

    QString answer;
    // Only the last frame's answer is read. The earlier frames go out through sendFrame, and their
    // answers are dropped.
    const QList<Bytes> frames = T::buildTp20TxFrames(kwpReq, seq);
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const bool last = i == frames.size() - 1;
        if (last)
            answer = co_await read(frameCommand(frames[i]), timeout, resend);
        else
            co_await commands.sendFrame(frameCommand(frames[i]), 0.4, true, ecuRxId, resend);
    }

    for (;;) {
        bool ackWanted = false, complete = false, gotData = false;
        for (const KLRawCanFrame &f : T::parseRawCanFrames(answer)) {
            // A first byte of 0x40 or more is skipped here. Only a high nibble of 0 to 3 marks a
            // data frame.
            if (f.canId != ecuRxId || f.data.isEmpty() || f.data[0] > 0x3F)
                continue; // acknowledgements and channel frames
            gotData = true;
            if (expectedLength == -1) {
                if (f.data.size() >= 3) {
                    // The first data frame carries the length in the low nibble of byte 1 and in
                    // byte 2. For example, 10 00 05 58 … gives expectedLength 5, and the payload
                    // starts at byte 3.
                    expectedLength = ((f.data[1] & 0x0F) << 8) | f.data[2];
                    payload << f.data.mid(3);
                } else if (f.data.size() == 2) {
                    // A two-byte first frame holds one payload byte and no length, so the payload
                    // is not truncated at the end.
                    payload << f.data[1];
                }
            } else {
                payload << f.data.mid(1);
            }
            lastSeq = f.data[0] & 0x0F;
            // The high nibble sets what follows: 0 means more comes and an acknowledgement is
            // wanted, 1 means last and acknowledged, 3 means last with no acknowledgement, and 2
            // means more with none.
            switch (f.data[0] >> 4) {
            case 0: ackWanted = true; break;
            case 1: ackWanted = complete = true; break;
            case 3: complete = true; break;
            default: break;
            }
        }

        if (ackWanted) {
            // The acknowledgement carries the next sequence number modulo 16. For example, a
            // lastSeq of 0x0F gives "B0".
            const QString ack = klFormat("%02X", 0xB0 | ((lastSeq + 1) & 0x0F));
            if (complete) {
                co_await commands.sendFrame(ack, 0.22, true, ecuRxId);
                // 7F xx 78: the module is still working; the real answer follows the poll.
                if (payload.size() > 2 && payload[0] == 0x7F && payload[2] == 0x78) {
                    payload.clear();
                    expectedLength = -1;
                    // A fresh answer replaces the pending one, so length and payload start over.
                    // The poll gets a longer 1.0 s deadline.
                    answer = co_await read(QString(tp20ChannelTest), 1.0);
                } else {
                    break;
                }
            } else {
                // The acknowledgement of a block that is not the last is itself the read, because
                // its answer holds the next blocks.
                answer = co_await read(ack, timeout);
            }
        } else if (gotData || previousRounds > 0) {
            break;
        } else {
            answer = co_await read(QString(tp20ChannelTest), timeout);
        }

        // This caps the loop at 14 passes, however the module keeps answering.
        if (rounds >= 13)
            break;
        previousRounds = rounds;
        ++rounds;
    }

    // A length of -1 (never read) or 0 leaves the payload as gathered.
    if (expectedLength > 0 && expectedLength < payload.size())
        payload.resize(expectedLength); // the padding of the last CAN frame
    co_return payload;
}

// ---- modules ---------------------------------------------------------------------------------

QCoro::Task<KLVagMultiModuleScanner::Heard> KLVagMultiModuleScanner::rawModePreamble(KLVagCommands &commands)
{
    // A slow adapter answers these after their deadlines; its late prompts, which the next
    // command waits for, still prove it there.
    const int heardBefore = commands.promptsHeard();
    bool inTime = false;
    static constexpr const char *preamble[] = {"ATCAF0", "ATH1", "ATAL", "ATST4B"};
    for (const char *cmd : preamble)
        inTime = co_await commands.sendSetting(QString::fromLatin1(cmd), 0.4, false) || inTime;
    if (inTime)
        co_return Heard::inTime;
    // A grown count means prompts came, but only after their deadlines.
    co_return commands.promptsHeard() > heardBefore ? Heard::late : Heard::nothing;
}

QCoro::Task<> KLVagMultiModuleScanner::udsHeaders(KLVagCommands &commands, const KLVagModuleSpec &module)
{
    // CAN formatting is turned back on for ISO-TP, which the TP 2.0 preamble turned off.
    co_await commands.sendSetting(QString::fromLatin1("ATCAF1"), 0.4, false);
    co_await commands.sendSetting(QString::fromLatin1("ATSH") + module.udsTx, 0.4, false);
    co_await commands.sendSetting(QString::fromLatin1("ATCRA") + module.udsRx, 0.4, false);
}

QCoro::Task<KLVagMultiModuleScanner::ModuleScan> KLVagMultiModuleScanner::scanModule(KLVagCommands &commands,
                                                                                    KLVagModuleSpec module)
{
    ModuleScan scan;
    KLModuleScanResult &r = scan.status;
    r.id = r.moduleCode = module.code;
    r.moduleName = module.displayName();
    r.shortName = module.shortName;
    const int unconfirmedBefore = commands.unconfirmedSettings();
    // Every return passes through here, so settingsUnconfirmed always covers all the commands of
    // this scan.
    auto scanned = [&]() -> ModuleScan && {
        scan.settingsUnconfirmed = commands.unconfirmedSettings() > unconfirmedBefore;
        return std::move(scan);
    };

    const Heard heard = co_await rawModePreamble(commands);
    scan.adapterSilent = heard == Heard::nothing;
    scan.adapterSlow = heard == Heard::late;
    // A silent adapter leaves the result offline, with no channel or UDS attempt.
    if (scan.adapterSilent)
        co_return scanned();
    if (const std::optional<Channel> channel = co_await openTp20Channel(commands, module, &scan.channelTimedOut)) {
        int seq = 0;
        // The session answer is ignored. seq carries over, so each exchange on the channel
        // continues the counter.
        co_await tp20ExchangeKwp(commands, channel->testerTxHex, channel->ecuRxId, seq, kwpStartSession, 0.65);
        int late = 0;
        Bytes answer = co_await tp20ExchangeKwp(commands, channel->testerTxHex, channel->ecuRxId, seq,
                                                kwpReadDtcStored, 0.95, &late);
        // 0x58 is the positive answer to the read. Without one, the read is tried again for every
        // status.
        if (!startsWith(answer, 0x58))
            answer = co_await tp20ExchangeKwp(commands, channel->testerTxHex, channel->ecuRxId, seq,
                                              kwpReadDtcAll, 0.95, &late);
        scan.gotFaultAnswer = startsWith(answer, 0x58);
        scan.timedOut = !scan.gotFaultAnswer && late > 0;
        // The channel is closed before decoding, whether or not an answer came.
        co_await commands.sendFrame(QString(tp20Disconnect), 0.25, false, channel->ecuRxId);
        scan.faults = T::decodeKwp58Dtcs(answer, module);
        // An opened channel counts as online even without a fault answer, and gotFaultAnswer tells
        // the two cases apart.
        r.online = true;
        r.proto = KLModuleScanResult::ProtocolUsed::tp20;
        r.faultCount = int(scan.faults.size());
        co_return scanned();
    }

    co_await udsHeaders(commands, module);
    const Bytes session = P::extractIsoTpPayload(co_await commands.send(QString(P::cmdExtendedSession), 0.55, true), module.udsRx);
    // This is taken after the session request, so a session without a prompt does not count
    // against the reads.
    const int timeoutsBefore = commands.timeouts();
    QString raw = co_await commands.send(QString(P::cmdReadDtcUds), 0.95, true);
    bool answered = startsWith(P::extractIsoTpPayload(raw, module.udsRx), 0x59);
    if (!answered) {
        raw = co_await commands.send(QString(P::cmdReadDtcUdsAlt), 0.95, true);
        answered = startsWith(P::extractIsoTpPayload(raw, module.udsRx), 0x59);
        // Without a fault answer in time, offline is a verdict only when the reads were answered.
        scan.timedOut = !answered && commands.timeouts() > timeoutsBefore;
        // A session answered with 0x50 keeps the module online without a fault answer. Its faults
        // are decoded from the second read's text.
        if (!answered && !startsWith(session, 0x50))
            co_return scanned(); // offline
    }
    scan.faults = P::decodeUds1902Dtcs(raw, module.udsRx, module.code, module.displayName());
    scan.gotFaultAnswer = answered;
    r.online = true;
    r.proto = KLModuleScanResult::ProtocolUsed::uds;
    r.faultCount = int(scan.faults.size());
    co_return scanned();
}

QCoro::Task<KLVagMultiModuleScanner::ModuleClear> KLVagMultiModuleScanner::clearModule(KLVagCommands &commands,
                                                                                      KLVagModuleSpec module)
{
    using Resend = KLAnswerRule::Resend;
    ModuleClear clear;
    const int unconfirmedBefore = commands.unconfirmedSettings();
    // Every return passes through here, so the counter comparison covers all of the clear's
    // commands.
    auto ended = [&](bool online, bool cleared, QString detail) -> ModuleClear && {
        clear.online = online;
        clear.cleared = cleared;
        clear.detail = std::move(detail);
        clear.settingsUnconfirmed = commands.unconfirmedSettings() > unconfirmedBefore;
        return std::move(clear);
    };

    const Heard heard = co_await rawModePreamble(commands);
    clear.adapterSilent = heard == Heard::nothing;
    clear.adapterSlow = heard == Heard::late;
    if (clear.adapterSilent)
        co_return ended(false, false, QString());
    if (const std::optional<Channel> channel = co_await openTp20Channel(commands, module, &clear.channelTimedOut)) {
        int seq = 0;
        co_await tp20ExchangeKwp(commands, channel->testerTxHex, channel->ecuRxId, seq, kwpStartSession, 0.65);
        int late = 0;
        Bytes answer = co_await tp20ExchangeKwp(commands, channel->testerTxHex, channel->ecuRxId, seq,
                                                kwpClearGroup, 1.0, &late, Resend::ifRefused);
        if (!startsWith(answer, 0x54))
            answer = co_await tp20ExchangeKwp(commands, channel->testerTxHex, channel->ecuRxId, seq,
                                              kwpClearAll, 1.0, &late, Resend::ifRefused);
        co_await commands.sendFrame(QString(tp20Disconnect), 0.25, false, channel->ecuRxId);
        if (startsWith(answer, 0x54))
            co_return ended(true, true, QString::fromLatin1("TP 2.0 54 OK"));
        // For a negative answer the detail holds its byte 2. For example, 7F 14 22 gives "TP 2.0
        // NRC 0x22".
        if (answer.size() > 2 && answer[0] == 0x7F)
            co_return ended(true, false, klFormat("TP 2.0 NRC 0x%02X", answer[2]));
        // Late reads decide timedOut only when neither 0x54 nor a negative answer came. The module
        // stays online because its channel opened.
        clear.timedOut = late > 0;
        co_return ended(true, false, QString::fromLatin1("TP 2.0 No 0x54 ACK"));
    }

    co_await udsHeaders(commands, module);
    // The session answer is ignored here, unlike in the scan, where a 0x50 keeps a module online.
    co_await commands.send(QString(P::cmdExtendedSession), 0.55, true);
    const KLAnswer cleared = co_await commands.request(QString(P::cmdClearUdsDtc), 1.1, true);
    const Bytes answer = P::extractIsoTpPayload(cleared.text, module.udsRx);
    if (startsWith(answer, 0x54))
        co_return ended(true, true, QString::fromLatin1("UDS 54 OK"));
    if (answer.size() > 2 && answer[0] == 0x7F)
        co_return ended(true, false, klFormat("UDS NRC 0x%02X", answer[2]));
    // No UDS answer means offline. timedOut marks the verdict as unproven when the clear got no
    // prompt.
    clear.timedOut = !cleared.prompted;
    co_return ended(false, false, QString::fromLatin1("Offline"));
}

QCoro::Task<bool> KLVagMultiModuleScanner::restoreEngineCanBus(KLVagCommands &commands, Restore mode)
{
    // A late prompt shows with the command after the one it belongs to: only two commands in a row
    // that bring nothing back tell a silent adapter from a slow one.
    const int heardBefore = commands.promptsHeard();
    // This counts the commands in a row that added no prompt, and any prompt resets it.
    int silentInARow = 0;
    static constexpr const char *engineSetup[] = {"ATCAF1", "ATH1", "ATAL", "ATST32", "ATSP6", "ATSH7E0", "ATCRA7E8", "STFAC"};
    for (const char *cmd : engineSetup) {
        const int heard = commands.promptsHeard();
        // A plain ELM327 knows no STN commands: its "?" to the filter reset is no fault.
        const auto setting = cmd[0] == 'S' ? KLVagCommands::Setting::optional : KLVagCommands::Setting::required;
        co_await commands.sendSetting(QString::fromLatin1(cmd), 0.6, false, setting);
        // For example, if ATSP6 and ATSH7E0 both bring no prompt, the count reaches 2, and
        // untilSilent skips the rest.
        silentInARow = commands.promptsHeard() > heard ? 0 : silentInARow + 1;
        if (silentInARow >= 2 && mode == Restore::untilSilent)
            break;
    }
    // Any prompt during the restore counts, late ones included.
    co_return commands.promptsHeard() > heardBefore;
}
