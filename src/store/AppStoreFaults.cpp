// Fault scan and clear across the VAG modules, the engine with an extra OBD-II and UDS pass.
#include "store/AppStore.h"

#include "link/CFormat.h"
#include "link/ObdProtocol.h"
#include "link/VagMultiModuleScanner.h"
#include "link/VciTransport.h"

#include <QSet>
#include <QCoroTimer>

#include <chrono>

namespace P = KLObdProtocol;
using Scanner = KLVagMultiModuleScanner;
using Tone = KLToastMessage::Tone;
using Proto = KLModuleScanResult::ProtocolUsed;
using Outcome = KLModuleScanResult::ClearOutcome;

namespace {
constexpr quint8 engineDest = 0x01;

// The scanner's commands go through the session: they stop when the store or the link is gone.
KLVagCommands commandsOf(KLAdapterSession &session)
{
    return KLVagCommands([&session](QString cmd, double timeout, bool log, KLAnswerRule rule) {
        return session.exchange(std::move(cmd), timeout, log, rule);
    });
}

KLModuleScanResult resultFor(const KLVagModuleSpec &module)
{
    KLModuleScanResult r;
    r.id = r.moduleCode = module.code;
    r.moduleName = module.displayName();
    r.shortName = module.shortName;
    return r;
}

bool payloadHas(const QString &raw, quint8 byte)
{
    return P::extractIsoTpPayload(raw).contains(byte);
}

// One key for both passes: an engine reached over UDS answers the engine pass's 19 02 and the
// module pass's with the same records.
QString faultKey(const QString &moduleCode, const KLFaultCode &fault)
{
    return moduleCode + QLatin1Char('-') + fault.code + QLatin1Char('-') + fault.sourceText();
}

const QString middleDot = QStringLiteral(" \u00B7 ");
} // namespace

void KLAppStore::toggleModuleSelection(int dest)
{
    KLHaptics::tap();
    m_faults.toggleModuleSelection(dest);
}

QCoro::Task<KLAdapterSession> KLAppStore::beginFaultWork(KLBusyCounter &busy)
{
    // From here until the clean-up ends the adapter is ours: nothing else may reach it while it is
    // in raw CAN mode or on another module's header.
    const auto guard = m_lifetime.guard();
    KLBusyCounter::Hold hold = busy.hold();
    KLAdapterSession session = co_await adapterSession(Exclusive::yes);
    if (!guard)
        co_return KLAdapterSession();
    // Emptied once the adapter is ours: what another sequence logged meanwhile is not this work's.
    m_faults.clearDebugLog();
    session.countIn(std::move(hold));
    // A poll request already on its way finishes before the first fault command.
    co_await QCoro::sleepFor(std::chrono::milliseconds(140));
    if (!guard)
        co_return KLAdapterSession();
    co_return session;
}

// A link that ends under a scan or a clear stops it there: no summary and no verdict.
bool KLAppStore::faultWorkStopped(const KLVagCommands &commands)
{
    if (!commands.stopped())
        return false;
    m_faults.setFaultProgressText(QString());
    return true;
}

// ---- scan ------------------------------------------------------------------------------------

QCoro::Task<> KLAppStore::readFaultCodes()
{
    if (!m_connection.isConnected()) {
        showToast(QStringLiteral("Adapter Offline"), QStringLiteral("Connect vLinker MC+ or ELM327 first"), Tone::warn);
        co_return;
    }
    KLHaptics::detent();
    const auto guard = m_lifetime.guard();
    KLAdapterSession session = co_await beginFaultWork(m_faults.scanning());
    if (!guard)
        co_return;
    KLVagCommands commands = commandsOf(session);
    auto stopped = [&] { return faultWorkStopped(commands); };

    const QList<KLVagModuleSpec> modules = m_faults.selectedModules();
    const int n = int(modules.size());
    QSet<QString> seen;
    QList<KLFaultCode> engineFaults;
    bool engineAnswered = false;
    bool engineIncomplete = false; // one of its reads got no answer in time

    const bool engineSelected = m_faults.isModuleSelected(engineDest);
    if (engineSelected) {
        m_faults.setFaultProgressText(QStringLiteral("Scanning 01 Engine OBD-II + UDS (0x7E0)..."));
        const bool heard = co_await Scanner::restoreEngineCanBus(commands);
        if (!guard)
            co_return;
        if (!heard) {
            co_await stopFaultWork(commands, FaultWork::scan, FaultStop::adapterSilent, modules);
            co_return;
        }
        const KLAnswer stored = co_await commands.request(QString(P::cmdReadDtcStored), 1.5, true);
        const KLAnswer pending = co_await commands.request(QString(P::cmdReadDtcPending), 1.5, true);
        const KLAnswer permanent = co_await commands.request(QString(P::cmdReadDtcPermanent), 1.5, true);
        co_await commands.send(QString(P::cmdExtendedSession), 0.9, true);
        KLAnswer uds = co_await commands.request(QString(P::cmdReadDtcUds), 1.8, true);
        P::Bytes udsPayload = P::extractIsoTpPayload(uds.text);
        if (udsPayload.isEmpty() || udsPayload.first() != 0x59) {
            uds = co_await commands.request(QString(P::cmdReadDtcUdsAlt), 1.8, true);
            udsPayload = P::extractIsoTpPayload(uds.text);
        }
        if (!guard || stopped())
            co_return;
        using S = KLFaultCode::Source;
        const QList<KLFaultCode> all = P::decodeObdDtcs(stored.text, 0x03, S::stored) +
                                       P::decodeObdDtcs(pending.text, 0x07, S::pending) +
                                       P::decodeObdDtcs(permanent.text, 0x0A, S::permanent) +
                                       P::decodeUds1902Dtcs(uds.text, u"7E8", QStringLiteral("01"), QStringLiteral("01 Engine"));
        for (const KLFaultCode &f : all) {
            const QString key = faultKey(QStringLiteral("01"), f);
            if (!seen.contains(key)) {
                seen.insert(key);
                engineFaults << f;
            }
        }
        engineAnswered = payloadHas(stored.text, 0x43) || payloadHas(pending.text, 0x47) ||
                         payloadHas(permanent.text, 0x4A) || (!udsPayload.isEmpty() && udsPayload.first() == 0x59);
        engineIncomplete = !stored.prompted || !pending.prompted || !permanent.prompted || !uds.prompted;
        if (engineAnswered)
            m_connection.setCanBusVerified(true);
    }
    // The engine answered its own reads: online, whatever the set-up's 0100 check said.
    auto engineRow = [&](const Scanner::ModuleScan *scan) {
        KLModuleScanResult r = resultFor(*KLVagModuleSpec::byDest(engineDest));
        if (scan && scan->status.online) {
            r.online = true;
            r.proto = scan->status.proto;
        } else if (engineAnswered || m_connection.canBusVerified()) {
            r.online = true;
            r.proto = Proto::obdUds;
        }
        r.incomplete = engineIncomplete || !scan || scan->timedOut;
        return r;
    };

    QList<KLModuleScanResult> results;
    QList<KLFaultCode> faults;
    auto publish = [&] {
        m_faults.setModuleResults(results);
        m_faults.setFaultCodes(faults);
    };
    QStringList unanswered; // online, but no fault answer: no proof of a clean module
    for (int i = 0; i < n; ++i) {
        const KLVagModuleSpec &module = modules[i];
        m_faults.setFaultProgressText(QStringLiteral("Scanning ") + module.displayName() + klFormat("... (%d/%d)", i + 1, n));
        const Scanner::ModuleScan scan = co_await Scanner::scanModule(commands, module);
        if (!guard || stopped())
            co_return;
        const bool isEngine = module.dest == engineDest;
        KLModuleScanResult r = isEngine ? engineRow(&scan) : resultFor(module);
        if (!isEngine && scan.status.online) {
            r.online = true;
            r.proto = scan.status.proto;
            r.incomplete = scan.timedOut;
        }
        if (scan.adapterSilent || (!r.online && scan.timedOut && scan.adapterSlow)) {
            // The adapter is gone, or slower than the raw CAN deadlines for everything: what was
            // read stays, the engine pass's faults with their row.
            if (isEngine && engineSelected) {
                results << engineRow(nullptr);
                faults << engineFaults;
                publish();
            }
            co_await stopFaultWork(commands, FaultWork::scan,
                                   scan.adapterSilent ? FaultStop::adapterSilent : FaultStop::tooSlow,
                                   modules.mid(isEngine && engineSelected ? i + 1 : i));
            co_return;
        }

        QList<KLFaultCode> moduleFaults = isEngine ? engineFaults : QList<KLFaultCode>();
        for (const KLFaultCode &f : scan.faults) {
            const QString key = faultKey(module.code, f);
            if (!seen.contains(key)) {
                seen.insert(key);
                moduleFaults << f;
            }
        }
        r.faultCount = int(moduleFaults.size());
        // Not reached in time (one late answer, say): no verdict on whether it is fitted.
        r.incomplete = r.incomplete || (!r.online && (scan.timedOut || scan.channelTimedOut));
        if (r.online && !r.incomplete && !scan.gotFaultAnswer && !(isEngine && engineAnswered))
            unanswered << module.code;

        results << r;
        faults << moduleFaults;
        publish();
    }

    co_await Scanner::restoreEngineCanBus(commands);
    if (!guard || stopped())
        co_return;

    const int online = int(std::count_if(results.begin(), results.end(), [](const auto &r) { return r.online; }));
    QStringList incomplete;
    for (const KLModuleScanResult &r : std::as_const(results))
        if (r.incomplete)
            incomplete << r.moduleCode;
    m_faults.setLastFaultScanSummary(klFormat("%d/%d modules online", online, n) + middleDot +
                                     klFormat("%d fault(s)", int(faults.size())) +
                                     (incomplete.isEmpty() ? QString() : middleDot + klFormat("%d incomplete", int(incomplete.size()))) +
                                     QStringLiteral(" (") + timeText() + QLatin1Char(')'));
    QStringList unread; // what keeps a clean result from being a verdict
    if (!incomplete.isEmpty())
        unread << incomplete.join(middleDot) + QStringLiteral(" answered too late");
    if (!unanswered.isEmpty())
        unread << unanswered.join(middleDot) + QStringLiteral(" gave no fault answer");
    if (!faults.isEmpty()) {
        QStringList withFaults;
        for (const KLModuleScanResult &r : results)
            if (r.faultCount > 0)
                withFaults << r.moduleCode + QLatin1Char(' ') + r.shortName + klFormat("(%d)", r.faultCount);
        if (!incomplete.isEmpty())
            withFaults << unread.first();
        KLHaptics::warning();
        showToast(klFormat("%d Fault(s) Found", int(faults.size())), withFaults.join(middleDot), Tone::warn);
    } else if (online == 0 && incomplete.isEmpty()) {
        // Nothing heard from any module: no verdict on their memories.
        KLHaptics::warning();
        showToast(QStringLiteral("No Module Answered"),
                  klFormat("0/%d modules online", n) + middleDot + QStringLiteral("Check ignition ON and the Raw Debug Log"),
                  Tone::warn);
    } else if (!unread.isEmpty()) {
        // An unread or late memory is not a clean one.
        KLHaptics::warning();
        showToast(QStringLiteral("Fault Read Incomplete"), unread.join(middleDot), Tone::warn);
    } else {
        KLHaptics::success();
        showToast(klFormat("All %d Modules Clean", online), QStringLiteral("0 faults across scanned TP 2.0 + UDS modules"),
                  Tone::ok);
    }
    finishFaultScan(std::move(session));
}

QCoro::Task<> KLAppStore::stopFaultWork(KLVagCommands &commands, FaultWork work, FaultStop why,
                                        QList<KLVagModuleSpec> notReached)
{
    // Every module's timeouts would follow, minutes of them, with the flags and the adapter held.
    // The engine's set-up goes back as far as the adapter lets it.
    const auto guard = m_lifetime.guard();
    const bool heard = co_await Scanner::restoreEngineCanBus(
        commands, why == FaultStop::adapterSilent ? Scanner::Restore::untilSilent : Scanner::Restore::all);
    if (!guard || faultWorkStopped(commands))
        co_return;
    // Prompts that come during the restore, late ones of the set-up's commands among them (a link
    // that held its answers back a while), show an adapter that answers, only too late.
    const bool silent = why == FaultStop::adapterSilent && !heard;
    m_faults.setFaultProgressText(QString());
    QStringList codes;
    for (const KLVagModuleSpec &module : std::as_const(notReached))
        codes << module.code;
    m_faults.setLastFaultScanSummary((work == FaultWork::scan ? QStringLiteral("Scan stopped") : QStringLiteral("Clear stopped")) +
                                     (silent ? QStringLiteral(" — adapter not responding (") : QStringLiteral(" — adapter too slow (")) +
                                     timeText() + QLatin1Char(')') +
                                     (codes.isEmpty() ? QString() : middleDot + QStringLiteral("not reached: ") + codes.join(middleDot)));
    KLHaptics::warning();
    if (silent)
        showToast(QStringLiteral("Adapter Not Responding"),
                  QStringLiteral("No prompt to the raw CAN set-up · Check the adapter and its link, then try again"), Tone::warn);
    else
        showToast(QStringLiteral("Adapter Too Slow"),
                  QStringLiteral("Answers came after their deadlines · Move closer or use a faster adapter, then try again"),
                  Tone::warn);
}

QCoro::Task<> KLAppStore::finishFaultScan(KLAdapterSession session)
{
    const auto guard = m_lifetime.guard();
    KLVagCommands commands = commandsOf(session);
    co_await Scanner::restoreEngineCanBus(commands);
    if (!guard)
        co_return;
    m_faults.setFaultProgressText(QString());
    // The session ends here: the adapter is handed on and isScanningFaults clears.
}

// ---- clear -----------------------------------------------------------------------------------

QCoro::Task<> KLAppStore::clearAllModulesFaults()
{
    if (!m_connection.isConnected()) {
        showToast(QStringLiteral("Adapter Offline"), QStringLiteral("Connect vLinker MC+ or ELM327 first"), Tone::warn);
        co_return;
    }
    KLHaptics::heavy();
    const auto guard = m_lifetime.guard();
    QList<KLModuleScanResult> results;
    int responding = 0;
    int clearedCount = 0;
    {
        KLAdapterSession session = co_await beginFaultWork(m_faults.clearing());
        if (!guard)
            co_return;
        KLVagCommands commands = commandsOf(session);
        auto stopped = [&] { return faultWorkStopped(commands); };

        bool engineCleared = false;
        if (m_faults.isModuleSelected(engineDest)) {
            m_faults.setFaultProgressText(QStringLiteral("Clearing 01 Engine (OBD 04 + UDS 10 03 / 14 FF FF FF)..."));
            const bool heard = co_await Scanner::restoreEngineCanBus(commands);
            if (!guard)
                co_return;
            if (!heard) {
                co_await stopFaultWork(commands, FaultWork::clear, FaultStop::adapterSilent, m_faults.selectedModules());
                co_return;
            }
            const QString obd = co_await commands.send(QString(P::cmdClearObdDtc), 1.6, true);
            co_await commands.send(QString(P::cmdExtendedSession), 0.9, true);
            const QString uds = co_await commands.send(QString(P::cmdClearUdsDtc), 1.8, true);
            if (!guard || stopped())
                co_return;
            engineCleared = payloadHas(obd, 0x44) || payloadHas(uds, 0x54);
        }

        const QList<KLVagModuleSpec> modules = m_faults.selectedModules();
        const int n = int(modules.size());
        for (int i = 0; i < n; ++i) {
            const KLVagModuleSpec &module = modules[i];
            m_faults.setFaultProgressText(QStringLiteral("Clearing ") + module.displayName() + klFormat("... (%d/%d)", i + 1, n));
            const Scanner::ModuleClear clear = co_await Scanner::clearModule(commands, module);
            if (!guard || stopped())
                co_return;
            const bool e = module.dest == engineDest && engineCleared;
            if (clear.adapterSilent || (!clear.online && !e && clear.timedOut && clear.adapterSlow)) {
                co_await stopFaultWork(commands, FaultWork::clear,
                                       clear.adapterSilent ? FaultStop::adapterSilent : FaultStop::tooSlow, modules.mid(i));
                co_return;
            }

            KLModuleScanResult r = resultFor(module);
            r.online = clear.online || e;
            r.proto = clear.online ? Proto::tp20 : e ? Proto::obdUds : Proto::offline;
            r.clearDetail = clear.detail;
            if (clear.cleared) {
                ++clearedCount;
                if (r.online) {
                    ++responding;
                    r.clearOutcome = Outcome::cleared;
                }
            } else if (e) {
                ++clearedCount;
                ++responding;
                r.clearOutcome = Outcome::cleared;
                r.clearDetail = QStringLiteral("OBD/UDS 54 OK");
            } else if (clear.online) {
                ++responding;
                r.clearOutcome = Outcome::failed;
            }
            results << r;
            m_faults.setModuleResults(results);
        }

        co_await Scanner::restoreEngineCanBus(commands);
        if (!guard || stopped())
            co_return;
        m_faults.setFaultProgressText(QString());
        // The session ends here: isClearingFaults clears and the adapter is free again.
    }
    if (!guard)
        co_return;

    if (clearedCount == 0) {
        KLHaptics::warning();
        m_faults.setLastFaultScanSummary(klFormat("Clear failed on %d responding module(s)", responding) +
                                         QStringLiteral(" \u2014 verify ignition ON (engine off)"));
        showToast(QStringLiteral("No Module Confirmed Clear"),
                  QStringLiteral("Check Raw Debug Log · Ignition ON (engine off) required for some VAG modules"), Tone::warn);
        co_return;
    }
    KLHaptics::success();
    showToast(klFormat("Cleared %d/%d Modules", clearedCount, std::max(responding, 1)),
              QStringLiteral("Re-scanning all modules to verify 0 faults..."), Tone::ok);
    co_await readFaultCodes();
    if (!guard)
        co_return;

    // The re-scan's rows carry the clear's outcome of their module.
    QHash<QString, std::pair<Outcome, QString>> outcomes;
    for (const KLModuleScanResult &r : results)
        outcomes.insert(r.moduleCode, {r.clearOutcome, r.clearDetail});
    QList<KLModuleScanResult> merged = m_faults.moduleResults();
    for (KLModuleScanResult &r : merged) {
        if (const auto it = outcomes.constFind(r.moduleCode); it != outcomes.constEnd()) {
            r.clearOutcome = it->first;
            r.clearDetail = it->second;
        }
    }
    m_faults.setModuleResults(merged);
}
