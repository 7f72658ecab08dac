// Fault scan and clear across the VAG modules, the engine with an extra OBD-II and UDS pass.
#include "store/AppStore.h"

#include "link/CFormat.h"
#include "link/ObdProtocol.h"
#include "link/VagMultiModuleScanner.h"
#include "link/VciTransport.h"

#include <QSet>
#include <QCoroTimer>

#include <chrono>
#include <utility>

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

QString lateText(const QStringList &codes)
{
    return codes.join(middleDot) + QStringLiteral(" answered too late");
}
} // namespace

// One scan's or clear's working state: the modules it covers and what it has made of them so far.
struct KLAppStore::FaultRun {
    QList<KLVagModuleSpec> modules;
    QList<KLModuleScanResult> results;
    QList<KLFaultCode> faults; // a scan's finds; a clear's: those still listed when it ends
    QSet<QString> seen;       // fault keys, across the engine pass and the module pass
    QStringList unanswered;   // online, but no fault answer: no proof of a clean module
    QStringList unreadBefore; // what no read has covered since the last scan (a clear reads nothing)
    QList<KLFaultCode> known; // a re-scan's: the faults the clear before it left listed

    QStringList incompleteCodes() const
    {
        QStringList codes;
        for (const KLModuleScanResult &r : results)
            if (r.incomplete)
                codes << r.moduleCode;
        return codes;
    }
    const KLModuleScanResult *result(const QString &moduleCode) const
    {
        const auto r = std::find_if(results.begin(), results.end(), [&](const auto &r) { return r.moduleCode == moduleCode; });
        return r == results.end() ? nullptr : &*r;
    }
    KLModuleScanResult *result(const QString &moduleCode)
    {
        return const_cast<KLModuleScanResult *>(std::as_const(*this).result(moduleCode));
    }
    QList<KLVagModuleSpec> notReached() const
    {
        QList<KLVagModuleSpec> out;
        for (const KLVagModuleSpec &m : modules)
            if (!result(m.code))
                out << m;
        return out;
    }
    // Whether this run read the module's fault memory: it reached the module, in time, and had a
    // fault answer from it (or its silence, while other modules answered).
    bool read(const QString &moduleCode) const
    {
        const KLModuleScanResult *r = result(moduleCode);
        return r && !r->incomplete && !unanswered.contains(moduleCode) &&
               std::any_of(results.begin(), results.end(), [](const auto &r) { return r.online; });
    }
    // The modules whose fault memory is unknown after this run: answered too late, no fault
    // answer, not reached, or (nothing online at all) every one of them.
    QStringList unread() const
    {
        QStringList out;
        for (const KLVagModuleSpec &m : KLVagModuleSpec::coreModules()) {
            const QString entry = m.code + QLatin1Char(' ') + m.shortName;
            const KLModuleScanResult *r = result(m.code);
            const bool clearedNow = r && r->clearOutcome == KLModuleScanResult::ClearOutcome::cleared;
            if ((unreadBefore.contains(entry) && !clearedNow) || (modules.contains(m) && !read(m.code)))
                out << entry;
        }
        return out;
    }
    // A module this run did not read still holds what it was known to hold: its known faults stay
    // listed, and count in its row.
    void keepKnownUnread()
    {
        for (const KLFaultCode &f : known) {
            const QString key = faultKey(f.moduleCode, f);
            if (read(f.moduleCode) || seen.contains(key))
                continue;
            seen.insert(key);
            faults << f;
            if (KLModuleScanResult *r = result(f.moduleCode))
                ++r->faultCount;
        }
    }
};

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

// A link that ends under a scan or a clear stops it there: no verdict, only how far it got and
// which modules it did not read.
bool KLAppStore::faultWorkStopped(const KLVagCommands &commands, FaultWork work, const FaultRun &run)
{
    if (!commands.stopped())
        return false;
    m_faults.setFaultProgressText(QString());
    m_faults.setUnreadModules(run.unread());
    m_faults.setLastFaultScanSummary(stoppedSummary(work, QStringLiteral("link ended"), true, run));
    return true;
}

std::optional<KLAppStore::FaultStop> KLAppStore::runStop(const Scanner::Timing &timing, bool online)
{
    if (!timing.stopsRun(online))
        return std::nullopt;
    return timing.adapterSilent ? FaultStop::adapterSilent : FaultStop::tooSlow;
}

QString KLAppStore::stoppedSummary(FaultWork work, const QString &why, bool counted, const FaultRun &run) const
{
    QString text = (work == FaultWork::scan ? QStringLiteral("Scan stopped — ") : QStringLiteral("Clear stopped — ")) + why;
    if (counted) {
        const auto done = std::count_if(run.results.begin(), run.results.end(), [work](const KLModuleScanResult &r) {
            return work == FaultWork::scan ? !r.incomplete : r.clearOutcome == Outcome::cleared;
        });
        text += middleDot + klFormat(work == FaultWork::scan ? "%d/%d modules read" : "%d/%d modules cleared", int(done),
                                     int(run.modules.size()));
    }
    if (const QStringList late = run.incompleteCodes(); !late.isEmpty())
        text += middleDot + lateText(late);
    QStringList codes;
    for (const KLVagModuleSpec &module : run.notReached())
        codes << module.code;
    if (!codes.isEmpty())
        text += middleDot + QStringLiteral("not reached: ") + codes.join(middleDot);
    return text;
}

QCoro::Task<> KLAppStore::stopFaultWork(KLVagCommands &commands, FaultWork work, FaultStop why, const FaultRun &run)
{
    // Every module's timeouts would follow, minutes of them, with the flags and the adapter held.
    // The engine's set-up goes back as far as the adapter lets it.
    const auto guard = m_lifetime.guard();
    const bool heard = co_await Scanner::restoreEngineCanBus(
        commands, why == FaultStop::adapterSilent ? Scanner::Restore::untilSilent : Scanner::Restore::all);
    if (!guard || faultWorkStopped(commands, work, run))
        co_return;
    // Prompts that come during the restore, late ones of the set-up's commands among them (a link
    // that held its answers back a while), show an adapter that answers, only too late.
    const bool silent = why == FaultStop::adapterSilent && !heard;
    m_faults.setFaultProgressText(QString());
    m_faults.setUnreadModules(run.unread());
    m_faults.setLastFaultScanSummary(stoppedSummary(
        work, (silent ? QStringLiteral("adapter not responding (") : QStringLiteral("adapter too slow (")) + timeText() + QLatin1Char(')'),
        false, run));
    KLHaptics::warning();
    if (silent)
        showToast(QStringLiteral("Adapter Not Responding"),
                  QStringLiteral("No prompt to the raw CAN set-up · Check the adapter and its link, then try again"), Tone::warn);
    else
        showToast(QStringLiteral("Adapter Too Slow"),
                  QStringLiteral("Answers came after their deadlines · Move closer or use a faster adapter, then try again"),
                  Tone::warn);
}

// ---- scan ------------------------------------------------------------------------------------

QCoro::Task<KLAppStore::EngineRead> KLAppStore::readEngineFaults(KLVagCommands &commands, FaultRun &run)
{
    EngineRead engine;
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
    if (commands.stopped())
        co_return engine;
    using S = KLFaultCode::Source;
    const QList<KLFaultCode> all = P::decodeObdDtcs(stored.text, 0x03, S::stored) +
                                   P::decodeObdDtcs(pending.text, 0x07, S::pending) +
                                   P::decodeObdDtcs(permanent.text, 0x0A, S::permanent) +
                                   P::decodeUds1902Dtcs(uds.text, u"7E8", QStringLiteral("01"), QStringLiteral("01 Engine"));
    for (const KLFaultCode &f : all) {
        const QString key = faultKey(QStringLiteral("01"), f);
        if (!run.seen.contains(key)) {
            run.seen.insert(key);
            engine.faults << f;
        }
    }
    engine.answered = payloadHas(stored.text, 0x43) || payloadHas(pending.text, 0x47) ||
                      payloadHas(permanent.text, 0x4A) || (!udsPayload.isEmpty() && udsPayload.first() == 0x59);
    engine.incomplete = !stored.prompted || !pending.prompted || !permanent.prompted || !uds.prompted;
    co_return engine;
}

KLModuleScanResult KLAppStore::engineRow(const EngineRead &engine, const KLVagMultiModuleScanner::ModuleScan *scan) const
{
    // The engine answered its own reads: online, whatever the set-up's 0100 check said.
    KLModuleScanResult r = resultFor(*KLVagModuleSpec::byDest(engineDest));
    if (scan && scan->status.online) {
        r.online = true;
        r.proto = scan->status.proto;
    } else if (engine.answered || m_connection.canBusVerified()) {
        r.online = true;
        r.proto = Proto::obdUds;
    }
    // Its UDS records are the engine pass's own; its TP 2.0 records only that channel reads.
    r.incomplete = engine.incomplete || !scan || scan->leavesUnread(scan->status.online) || scan->channelTimedOut;
    return r;
}

QCoro::Task<> KLAppStore::readFaultCodes()
{
    FaultRun run;
    co_await scanFaults(run);
}

QCoro::Task<> KLAppStore::scanFaults(FaultRun &run)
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
    run.modules = m_faults.selectedModules();
    auto stopped = [&] { return faultWorkStopped(commands, FaultWork::scan, run); };
    const int n = int(run.modules.size());

    EngineRead engine;
    const bool engineSelected = m_faults.isModuleSelected(engineDest);
    if (engineSelected) {
        m_faults.setFaultProgressText(QStringLiteral("Scanning 01 Engine OBD-II + UDS (0x7E0)..."));
        const bool heard = co_await Scanner::restoreEngineCanBus(commands);
        if (!guard)
            co_return;
        if (!heard) {
            co_await stopFaultWork(commands, FaultWork::scan, FaultStop::adapterSilent, run);
            co_return;
        }
        engine = co_await readEngineFaults(commands, run);
        if (!guard || stopped())
            co_return;
        if (engine.answered)
            m_connection.setCanBusVerified(true);
    }

    auto publish = [&] {
        m_faults.setModuleResults(run.results);
        m_faults.setFaultCodes(run.faults);
    };
    for (int i = 0; i < n; ++i) {
        const KLVagModuleSpec &module = run.modules[i];
        m_faults.setFaultProgressText(QStringLiteral("Scanning ") + module.displayName() + klFormat("... (%d/%d)", i + 1, n));
        const Scanner::ModuleScan scan = co_await Scanner::scanModule(commands, module);
        if (!guard || stopped())
            co_return;
        const bool isEngine = module.dest == engineDest;
        KLModuleScanResult r = isEngine ? engineRow(engine, &scan) : resultFor(module);
        if (!isEngine && scan.status.online) {
            r.online = true;
            r.proto = scan.status.proto;
        }
        if (const auto stop = runStop(scan, r.online)) {
            // The adapter is gone, or slower than the raw CAN deadlines for everything: what was
            // read stays, the engine pass's faults with their row.
            if (isEngine && engineSelected) {
                run.results << engineRow(engine, nullptr);
                run.faults << engine.faults;
                publish();
            }
            co_await stopFaultWork(commands, FaultWork::scan, *stop, run);
            co_return;
        }

        QList<KLFaultCode> moduleFaults = isEngine ? engine.faults : QList<KLFaultCode>();
        for (const KLFaultCode &f : scan.faults) {
            const QString key = faultKey(module.code, f);
            if (!run.seen.contains(key)) {
                run.seen.insert(key);
                moduleFaults << f;
            }
        }
        r.faultCount = int(moduleFaults.size());
        // Not read in time (a late answer, say): no verdict on what it holds, or whether it is fitted.
        if (!isEngine)
            r.incomplete = scan.leavesUnread(r.online);
        if (r.online && !r.incomplete && !scan.gotFaultAnswer && !(isEngine && engine.answered))
            run.unanswered << module.code;

        run.results << r;
        run.faults << moduleFaults;
        publish();
    }

    co_await Scanner::restoreEngineCanBus(commands);
    if (!guard || stopped())
        co_return;
    run.keepKnownUnread();
    publish();
    announceScan(run);
    finishFaultScan(std::move(session));
}

void KLAppStore::announceScan(const FaultRun &run)
{
    const int n = int(run.modules.size());
    const int online = int(std::count_if(run.results.begin(), run.results.end(), [](const auto &r) { return r.online; }));
    const QStringList incomplete = run.incompleteCodes();
    m_faults.setUnreadModules(run.unread());
    m_faults.setLastFaultScanSummary(klFormat("%d/%d modules online", online, n) + middleDot +
                                     klFormat("%d fault(s)", int(run.faults.size())) +
                                     (incomplete.isEmpty() ? QString() : middleDot + klFormat("%d incomplete", int(incomplete.size()))) +
                                     QStringLiteral(" (") + timeText() + QLatin1Char(')'));
    QStringList unread; // what keeps a clean result from being a verdict
    if (!incomplete.isEmpty())
        unread << lateText(incomplete);
    if (!run.unanswered.isEmpty())
        unread << run.unanswered.join(middleDot) + QStringLiteral(" gave no fault answer");
    if (online == 0 && incomplete.isEmpty()) {
        // Nothing heard from any module: no verdict on their memories (what a clear before left
        // listed stays so).
        KLHaptics::warning();
        showToast(QStringLiteral("No Module Answered"),
                  klFormat("0/%d modules online", n) + middleDot + QStringLiteral("Check ignition ON and the Raw Debug Log"),
                  Tone::warn);
    } else if (!run.faults.isEmpty()) {
        QStringList withFaults;
        for (const KLModuleScanResult &r : run.results)
            if (r.faultCount > 0)
                withFaults << r.moduleCode + QLatin1Char(' ') + r.shortName + klFormat("(%d)", r.faultCount);
        if (!incomplete.isEmpty())
            withFaults << unread.first();
        KLHaptics::warning();
        showToast(klFormat("%d Fault(s) Found", int(run.faults.size())), withFaults.join(middleDot), Tone::warn);
    } else if (!unread.isEmpty()) {
        // An unread or late memory is not a clean one.
        KLHaptics::warning();
        showToast(QStringLiteral("Fault Read Incomplete"), unread.join(middleDot), Tone::warn);
    } else {
        KLHaptics::success();
        showToast(klFormat("All %d Modules Clean", online), QStringLiteral("0 faults across scanned TP 2.0 + UDS modules"),
                  Tone::ok);
    }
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

QCoro::Task<KLAppStore::EngineClear> KLAppStore::clearEngineFaults(KLVagCommands &commands)
{
    const KLAnswer obd = co_await commands.request(QString(P::cmdClearObdDtc), 1.6, true);
    co_await commands.send(QString(P::cmdExtendedSession), 0.9, true);
    const KLAnswer uds = co_await commands.request(QString(P::cmdClearUdsDtc), 1.8, true);
    EngineClear engine;
    engine.cleared = payloadHas(obd.text, 0x44) || payloadHas(uds.text, 0x54);
    engine.unsure = !engine.cleared && (!obd.prompted || !uds.prompted);
    co_return engine;
}

KLModuleScanResult KLAppStore::clearRow(const KLVagModuleSpec &module, const KLVagMultiModuleScanner::ModuleClear &clear,
                                        const EngineClear &engine, ClearCount &count) const
{
    const bool e = module.dest == engineDest && engine.cleared;
    KLModuleScanResult r = resultFor(module);
    r.online = clear.online || e;
    r.proto = clear.online ? Proto::tp20 : e ? Proto::obdUds : Proto::offline;
    r.clearDetail = clear.detail;
    if (clear.cleared) {
        ++count.cleared;
        if (r.online) {
            ++count.responding;
            r.clearOutcome = Outcome::cleared;
        }
    } else if (e) {
        ++count.cleared;
        ++count.responding;
        r.clearOutcome = Outcome::cleared;
        r.clearDetail = QStringLiteral("OBD/UDS 54 OK");
    } else if (clear.leavesUnread(clear.online) || (module.dest == engineDest && engine.unsure)) {
        // Its answer came too late to tell: not cleared, and neither failed nor absent.
        r.incomplete = true;
        r.clearDetail = QStringLiteral("No answer in time");
    } else if (clear.online) {
        ++count.responding;
        r.clearOutcome = Outcome::failed;
    }
    return r;
}

QCoro::Task<> KLAppStore::clearAllModulesFaults()
{
    if (!m_connection.isConnected()) {
        showToast(QStringLiteral("Adapter Offline"), QStringLiteral("Connect vLinker MC+ or ELM327 first"), Tone::warn);
        co_return;
    }
    KLHaptics::heavy();
    const auto guard = m_lifetime.guard();
    FaultRun run;
    run.modules = m_faults.selectedModules();
    run.unreadBefore = m_faults.unreadModules();
    ClearCount count;
    if (!co_await clearModules(run, count) || !guard || !announceClear(run, count))
        co_return;
    FaultRun rescan;
    rescan.known = run.faults;
    co_await scanFaults(rescan);
    if (!guard)
        co_return;
    mergeRescan(run, rescan);
}

QCoro::Task<bool> KLAppStore::clearModules(FaultRun &run, ClearCount &count)
{
    const auto guard = m_lifetime.guard();
    KLAdapterSession session = co_await beginFaultWork(m_faults.clearing());
    if (!guard)
        co_return false;
    KLVagCommands commands = commandsOf(session);
    auto stopped = [&] { return faultWorkStopped(commands, FaultWork::clear, run); };

    EngineClear engine;
    if (m_faults.isModuleSelected(engineDest)) {
        m_faults.setFaultProgressText(QStringLiteral("Clearing 01 Engine (OBD 04 + UDS 10 03 / 14 FF FF FF)..."));
        const bool heard = co_await Scanner::restoreEngineCanBus(commands);
        if (!guard)
            co_return false;
        if (!heard) {
            co_await stopFaultWork(commands, FaultWork::clear, FaultStop::adapterSilent, run);
            co_return false;
        }
        engine = co_await clearEngineFaults(commands);
        if (!guard || stopped())
            co_return false;
    }

    const int n = int(run.modules.size());
    for (int i = 0; i < n; ++i) {
        const KLVagModuleSpec &module = run.modules[i];
        m_faults.setFaultProgressText(QStringLiteral("Clearing ") + module.displayName() + klFormat("... (%d/%d)", i + 1, n));
        const Scanner::ModuleClear clear = co_await Scanner::clearModule(commands, module);
        if (!guard || stopped())
            co_return false;
        if (const auto stop = runStop(clear, clear.online || (module.dest == engineDest && engine.cleared))) {
            co_await stopFaultWork(commands, FaultWork::clear, *stop, run);
            co_return false;
        }
        const KLModuleScanResult r = clearRow(module, clear, engine, count);
        run.results << r;
        m_faults.setModuleResults(run.results);
        if (r.clearOutcome == Outcome::cleared) {
            // What it held is gone: the re-scan lists what it holds now.
            QList<KLFaultCode> kept = m_faults.faultCodes();
            kept.removeIf([&](const KLFaultCode &f) { return f.moduleCode == module.code; });
            m_faults.setFaultCodes(kept);
        }
    }

    co_await Scanner::restoreEngineCanBus(commands);
    if (!guard || stopped())
        co_return false;
    run.faults = m_faults.faultCodes();
    m_faults.setFaultProgressText(QString());
    m_faults.setUnreadModules(run.unread());
    // The session ends here: isClearingFaults clears and the adapter is free again.
    co_return true;
}

bool KLAppStore::announceClear(const FaultRun &run, const ClearCount &count)
{
    // A module whose answer came too late counts as one not cleared, and is named.
    const QStringList late = run.incompleteCodes();
    const QString lateNote = late.isEmpty() ? QString() : lateText(late) + middleDot;
    if (count.cleared == 0) {
        KLHaptics::warning();
        m_faults.setLastFaultScanSummary(klFormat("Clear failed on %d responding module(s)", count.responding) +
                                         QStringLiteral(" \u2014 verify ignition ON (engine off)") +
                                         (late.isEmpty() ? QString() : middleDot + lateText(late)));
        showToast(QStringLiteral("No Module Confirmed Clear"),
                  lateNote + QStringLiteral("Check Raw Debug Log · Ignition ON (engine off) required for some VAG modules"),
                  Tone::warn);
        return false;
    }
    const QString title = klFormat("Cleared %d/%d Modules", count.cleared, std::max(count.responding + int(late.size()), 1));
    const QString detail = lateNote + QStringLiteral("Re-scanning all modules to verify 0 faults...");
    if (late.isEmpty()) {
        KLHaptics::success();
        showToast(title, detail, Tone::ok);
    } else {
        KLHaptics::warning();
        showToast(title, detail, Tone::warn);
    }
    return true;
}

void KLAppStore::mergeRescan(const FaultRun &clear, FaultRun &rescan)
{
    // A re-scan that published nothing left the clear's rows and faults as they were.
    if (rescan.results.isEmpty())
        return;
    // A module the re-scan did not read (a stopped one did not reach it, or its answers came too
    // late) keeps the faults the clear left listed; one it did not reach also keeps the clear's row.
    const qsizetype found = rescan.faults.size();
    rescan.keepKnownUnread();
    QList<KLModuleScanResult> merged;
    for (const KLVagModuleSpec &module : KLVagModuleSpec::coreModules()) {
        const KLModuleScanResult *cleared = clear.result(module.code);
        if (const KLModuleScanResult *scanned = rescan.result(module.code)) {
            merged << *scanned;
            if (cleared) {
                merged.last().clearOutcome = cleared->clearOutcome;
                merged.last().clearDetail = cleared->clearDetail;
            }
        } else if (cleared) {
            merged << *cleared;
        }
    }
    m_faults.setModuleResults(merged);
    if (rescan.faults.size() != found)
        m_faults.setFaultCodes(rescan.faults);
}
