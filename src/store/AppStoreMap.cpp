// Reading and switching the ECU's calibration map, with the immobilizer gate.
#include "store/AppStore.h"

#include "link/ObdProtocol.h"
#include "link/VciTransport.h"
#include "store/TextLimits.h"

namespace P = KLObdProtocol;
using Tone = KLToastMessage::Tone;

namespace {
// Whether a routine request for the slot was sent in the FD02 form, whose answer carries the slot
// after the FD 02 bytes. The select form of MAP 2 shares that prefix but is not the form.
bool isFd02Form(int slotValue, const QString &sent)
{
    const auto slot = KLMapSlots::fromRawValue(slotValue);
    return slot && sent == KLMapSlots::udsFd02Command(*slot);
}
} // namespace

// ---- derived values --------------------------------------------------------------------------

void KLAppStore::wireDerivedValues()
{
    connect(&m_connection, &KLConnectionFeature::isConnectedChanged, this, &KLAppStore::watchRpmConfirmation);
    for (auto signal : {&KLLiveFeature::lastValidRpmTimeChanged, &KLLiveFeature::rpmChanged, &KLLiveFeature::speedKmhChanged})
        connect(&m_live, signal, this, &KLAppStore::watchRpmConfirmation);
    connect(&m_drag, &KLDragFeature::gpsSpeedKmhChanged, this, &KLAppStore::watchRpmConfirmation);
    m_adapterLease.setOnChanged([this] { emit pausePollingForExclusiveCmdChanged(); });
}

// Re-evaluates the zero-rpm confirmation and wakes up again when it goes stale, so that a screen
// never keeps offering the lock after the confirmation expired.
void KLAppStore::watchRpmConfirmation()
{
    if (m_rpmExpiryTimer) {
        m_clock->cancel(*m_rpmExpiryTimer);
        m_rpmExpiryTimer.reset();
    }
    const KLMapFeature::EngineReading reading{m_connection.isConnected(), m_live.lastValidRpmTime(), m_live.rpm(),
                                              m_live.speedKmh(), m_drag.gpsSpeedKmh()};
    const bool confirmed = KLMapFeature::rpmConfirmedZero(reading, m_clock->now());
    if (confirmed) {
        const qint64 left = KLMapFeature::rpmConfirmationMs - reading.lastValidRpmTime.msecsTo(m_clock->now());
        m_rpmExpiryTimer = m_clock->schedule(qMax<qint64>(0, left) + 1, [this] {
            m_rpmExpiryTimer.reset();
            watchRpmConfirmation();
        });
    }
    m_map.setRpmConfirmedZero(confirmed);
}

// ---- publishing ------------------------------------------------------------------------------

void KLAppStore::applyReadOutcome(const KLReadMapOutcome &outcome, bool patch)
{
    if (patch || outcome.nrc)
        m_connection.setCanBusVerified(true); // the ECU answered

    m_map.setPlexmapPatchDetected(patch);
    if (outcome.activeMap)
        m_map.setAppliedMapSlot(outcome.activeMap);
    m_map.setControlSource(outcome.controlSource);
    m_map.publishStatusFlags(outcome.flags, outcome.activeMap, patch);
    m_map.setMapStatusText(KLTextLimits::clip(outcome.summary));
    m_map.setMapLastRawFrame(KLTextLimits::clip(outcome.rawHex));
}

void KLAppStore::publishSwitchOutcome(const KLMapSwitchOutcome &outcome)
{
    m_map.setPlexmapPatchDetected(outcome.patchInstalled);
    if (outcome.appliedMap)
        m_map.setAppliedMapSlot(outcome.appliedMap);
    m_map.setControlSource(outcome.controlSource);
    // A zero flags byte says nothing about the flags: they keep what was known.
    if (outcome.flags != 0)
        m_map.publishStatusFlags(outcome.flags, outcome.appliedMap);
    m_map.setMapStatusText(KLTextLimits::clip(outcome.summary));
    m_map.setMapLastRawFrame(KLTextLimits::clip(outcome.rawHex));
}

// ---- map read --------------------------------------------------------------------------------

QCoro::Task<> KLAppStore::readActiveMap(bool silent)
{
    if (!m_connection.isConnected()) {
        showToast(QStringLiteral("Not Connected"), QStringLiteral("Connect vLinker MC+ or ELM327 first"), Tone::warn);
        co_return;
    }
    KLAdapterSession session = co_await adapterSession(Exclusive::yes, &m_map.operations());
    // The store or the link may have gone while the read waited for the adapter: then nothing was
    // read and there is nothing to say (a disconnect reports itself).
    if (!session.isLive())
        co_return;
    co_await readActiveMap(session, silent);
}

QCoro::Task<> KLAppStore::readActiveMap(KLAdapterSession &session, bool silent)
{
    // A link that ends under the read reads as an empty answer: the user's read still reports, so
    // the user sees why no map was read. The set-up's silent read ends with the set-up instead.
    const auto guard = m_lifetime.guard();
    const auto ended = [&] { return !guard || (silent && !session.isLive()); };
    const auto firstRaw = co_await session.ask(QString(P::cmdReadActiveMap), 1.6, true);
    if (ended())
        co_return;
    const KLReadMapOutcome first = P::decodeReadActiveMap(firstRaw.value_or(QString()));
    std::optional<KLReadMapOutcome> applied;
    if (first.patchInstalled) {
        applied = first;
    } else {
        const auto secondRaw = co_await session.ask(QString(P::cmdPollFd02Map), 1.6, true);
        if (ended())
            co_return;
        if (const KLReadMapOutcome second = P::decodeReadActiveMap(secondRaw.value_or(QString())); second.patchInstalled) {
            m_map.setUsesFd02SubCmd(true);
            applied = second;
        }
    }
    applyReadOutcome(applied ? *applied : first, applied.has_value());

    if (!silent) {
        if (applied) {
            KLHaptics::success();
            showReadToast(*applied);
        } else {
            KLHaptics::warning();
            showToast(QStringLiteral("ECU Query Result"), first.summary, Tone::warn);
        }
    }
}

void KLAppStore::showReadToast(const KLReadMapOutcome &outcome)
{
    if (m_map.isImmoActive())
        showToast(m_map.immoLockedBadgeText(), outcome.summary, Tone::redline);
    else
        showToast(QStringLiteral("Active Map Verified"), outcome.summary, m_map.coldEngineCapped() ? Tone::warn : Tone::ok);
}

// ---- zero-rpm probe --------------------------------------------------------------------------

QCoro::Task<KLAppStore::LiveReading> KLAppStore::readRpmAndSpeed(KLAdapterSession &session, double timeout,
                                                                  bool logTraffic, bool yieldToExclusive)
{
    LiveReading reading;
    reading.cut = true;
    if (yieldToExclusive && pausePollingForExclusiveCmd())
        co_return reading;
    const auto rpmAnswer = co_await session.exchange(QString(P::cmdRpm), timeout, logTraffic);
    if (!rpmAnswer)
        co_return reading;
    reading.take(*rpmAnswer);
    if ((reading.rpm = P::decodeRpm(rpmAnswer->text))) {
        m_live.setRpm(*reading.rpm);
        m_live.setLastValidRpmTime(m_clock->now());
    }
    if (yieldToExclusive && pausePollingForExclusiveCmd())
        co_return reading;
    const auto speedAnswer = co_await session.exchange(QString(P::cmdSpeed), timeout, logTraffic);
    if (!speedAnswer)
        co_return reading;
    reading.cut = false;
    reading.take(*speedAnswer);
    if ((reading.speedKmh = P::decodeSpeedKmh(speedAnswer->text))) {
        m_live.setSpeedKmh(*reading.speedKmh);
        m_live.setLastValidSpeedTime(m_clock->now());
    }
    co_return reading;
}

QCoro::Task<> KLAppStore::probeZeroRpmForImmoSafety()
{
    if (!m_connection.isConnected())
        co_return;
    // It takes its turn like any sequence: a probe asked during the set-up or a map operation
    // (the Map screen's own when the link comes up, a Verify tap) runs after it.
    KLAdapterSession session = co_await adapterSession(Exclusive::yes);
    if (!session.isLive())
        co_return;
    co_await probeZeroRpm(session);
}

QCoro::Task<> KLAppStore::probeZeroRpm(KLAdapterSession &session)
{
    co_await readRpmAndSpeed(session, 0.9, false);
}

// ---- map selection ---------------------------------------------------------------------------

void KLAppStore::startSelectMap(int slot)
{
    if (const auto s = KLMapSlots::fromRawValue(slot))
        selectMap(*s);
}

QCoro::Task<> KLAppStore::selectMap(KLMapSlot slot)
{
    const int value = KLMapSlots::rawValue(slot);
    if (slot != KLMapSlot::map5) {
        const QString select = KLMapSlots::udsSelectCommand(slot);
        const QString fd02 = KLMapSlots::udsFd02Command(slot);
        if (m_map.appliedMapSlot() == 5 || m_map.usesFd02SubCmd())
            co_await runMapRoutine(value, fd02, select);
        else
            co_await runMapRoutine(value, select, fd02);
        co_return;
    }

    // MAP 5 keeps the engine from starting: only with the engine confirmed stopped, and
    // confirmed once more live right before arming. One session spans the check and the arm
    // request, so that nothing else reaches the adapter between them.
    if (!m_map.canArmImmoLock()) {
        KLHaptics::error();
        showToast(QStringLiteral("IMMO Lock Blocked"), QStringLiteral("Stop engine (0 RPM) to arm IMMO"), Tone::warn);
        co_return;
    }
    const auto guard = m_lifetime.guard();
    KLAdapterSession session = co_await adapterSession(Exclusive::yes);
    if (!session.isLive())
        co_return; // gone while waiting for the adapter: nothing was checked, nothing is armed
    const bool allowed = co_await immoLiveCheck(session);
    if (!guard)
        co_return;

    if (allowed) {
        if (!beginMapRoutine())
            co_return;
        session.countIn(m_map.operations().hold());
        co_await executeMapRoutine(session, 5, KLMapSlots::udsFd02Command(KLMapSlot::map5),
                                   QString(P::cmdMap5SelectFallback), true);
        co_return;
    }
    showImmoAborted();
}

QCoro::Task<bool> KLAppStore::immoLiveCheck(KLAdapterSession &session)
{
    const LiveReading live = co_await readRpmAndSpeed(session, 1.0, true);
    co_return immoGateHolds(live);
}

bool KLAppStore::immoGateHolds(const LiveReading &live) const
{
    // A check cut short by the link's end, one whose request a busy adapter lost, or one whose
    // answer came too late confirmed nothing: a speed that never came is not one the ECU answered
    // but could not decode (NO DATA, which alone does not refuse).
    return live.whole() && live.rpm && *live.rpm == 0 && (!live.speedKmh || *live.speedKmh == 0) &&
           m_drag.gpsSpeedKmh() < 1;
}

void KLAppStore::showImmoAborted()
{
    KLHaptics::error();
    showToast(QStringLiteral("IMMO Lock Aborted (Safety)"),
              QStringLiteral("Stop engine (0 RPM) to arm IMMO · Dadu check did not confirm 0 RPM / 0 km/h"), Tone::warn);
}

QCoro::Task<> KLAppStore::releaseToSteeringWheelButtons()
{
    co_await runMapRoutine(0, QString(P::cmdReleaseToButtons), std::nullopt);
}

// ---- map routine -----------------------------------------------------------------------------

bool KLAppStore::beginMapRoutine()
{
    if (!m_connection.isConnected()) {
        KLHaptics::warning();
        showToast(QStringLiteral("Adapter Offline"), QStringLiteral("Connect vLinker MC+ / ELM327 in Connect tab"),
                  Tone::warn);
        return false;
    }
    KLHaptics::detent();
    return true;
}

QCoro::Task<> KLAppStore::runMapRoutine(int slotValue, QString cmd, std::optional<QString> fallbackCmd)
{
    if (!beginMapRoutine())
        co_return;
    KLAdapterSession session = co_await adapterSession(Exclusive::yes, &m_map.operations());
    // The store or the link may have gone while the routine waited for the adapter: then nothing
    // was sent and there is nothing to say (a disconnect reports itself).
    if (!session.isLive())
        co_return;
    co_await executeMapRoutine(session, slotValue, std::move(cmd), std::move(fallbackCmd));
}

QCoro::Task<KLAppStore::RoutineAnswer> KLAppStore::askMapRoutine(KLAdapterSession &session, int slotValue, QString cmd,
                                                                  bool &checked)
{
    RoutineAnswer routine;
    if (slotValue != 5) {
        const std::optional<KLAnswer> answer = co_await session.exchange(cmd, 2.0, true);
        if (answer) {
            routine.text = answer->text;
            routine.interrupted = answer->interrupted;
        }
        co_return routine;
    }
    const auto guard = m_lifetime.guard();
    const KLAnswerRule rule = KLAnswerRule::forCommand(cmd).withResend(KLAnswerRule::Resend::never);
    for (int resends = 0;; ++resends) {
        // Whatever went to the ECU since the last check (the request before, the extended session)
        // may have found the engine otherwise: each request gets a check of its own.
        if (!std::exchange(checked, false)) {
            const bool allowed = co_await immoLiveCheck(session);
            if (!guard || !session.isLive())
                co_return RoutineAnswer(); // the link ended under the check: no answer, no verdict
            if (!allowed) {
                RoutineAnswer refused;
                refused.gateFailed = true;
                co_return refused;
            }
        }
        const std::optional<KLAnswer> answer = co_await session.exchange(cmd, 2.0, true, rule);
        if (!answer)
            co_return RoutineAnswer();
        routine.text = answer->text;
        routine.interrupted = answer->interrupted;
        // Only a request the adapter refused never reached the ECU: that one may go again. A refusal
        // taken over from an earlier command's output says nothing of what became of this one.
        if (!answer->interrupted || answer->claimed || !KLAnswerRule::isRefusal(answer->text) ||
            resends == KLVciTransport::maxResends)
            co_return routine;
    }
}

// A link that ends under the routine ends it there, whatever it was at: nothing more is tried, and
// the user is told, as for any answer that never came, that the ECU did not answer.
QCoro::Task<> KLAppStore::executeMapRoutine(KLAdapterSession &session, int slotValue, QString cmd,
                                            std::optional<QString> fallbackCmd, bool immoChecked)
{
    auto decode = [slotValue](const std::optional<QString> &raw, const QString &sent) {
        return P::decodeMapSwitch(slotValue, raw.value_or(QString()), isFd02Form(slotValue, sent));
    };
    auto learnForm = [this, slotValue](const QString &sent) {
        if (isFd02Form(slotValue, sent))
            m_map.setUsesFd02SubCmd(true);
    };

    const auto guard = m_lifetime.guard();
    m_map.setRequestedMapSlot(slotValue);
    RoutineAnswer answer = co_await askMapRoutine(session, slotValue, cmd, immoChecked);
    if (!guard)
        co_return;
    KLMapSwitchOutcome outcome = decode(answer.text, cmd);
    if (answer.settled() && !outcome.success && (outcome.nrc == 0x7E || outcome.nrc == 0x7F)) {
        // The routine wants the extended session: open it and try once more.
        const std::optional<QString> session1003 = co_await session.ask(QString(P::cmdExtendedSession), 1.2, true);
        answer = RoutineAnswer(); // none came if the link ended with the session request
        if (session1003)
            answer = co_await askMapRoutine(session, slotValue, cmd, immoChecked);
        if (!guard)
            co_return;
        if (answer.text)
            outcome = decode(answer.text, cmd);
    }
    if (!answer.settled()) {
        // Nothing more goes to an ECU whose state is not known.
    } else if (outcome.success) {
        learnForm(cmd);
    } else if (!outcome.isRpmLockRejected() && fallbackCmd && *fallbackCmd != cmd) {
        const RoutineAnswer fallbackAnswer = co_await askMapRoutine(session, slotValue, *fallbackCmd, immoChecked);
        if (!guard)
            co_return;
        if (const KLMapSwitchOutcome fallback = decode(fallbackAnswer.text, *fallbackCmd); !fallbackAnswer.settled()) {
            answer = fallbackAnswer;
        } else if (fallback.success || fallback.isRpmLockRejected()) {
            outcome = fallback;
            learnForm(*fallbackCmd);
        }
    }
    if (answer.gateFailed) {
        showImmoAborted();
        co_return;
    }
    if (!answer.text)
        outcome = decode(std::nullopt, cmd); // the link ended: no answer came
    if (answer.interrupted) {
        co_await reportUnconfirmedRoutine(session);
        co_return;
    }

    publishSwitchOutcome(outcome);

    if (outcome.isRpmLockRejected()) {
        KLHaptics::error();
        showToast(QStringLiteral("Blocked by ECU Safety"),
                  QStringLiteral("Blocked by ECU safety: Stop engine (0 RPM) to arm IMMO"), Tone::warn);
    } else if (outcome.success) {
        const QString readBack = QString(m_map.usesFd02SubCmd() ? P::cmdPollFd02Map : P::cmdReadActiveMap);
        const std::optional<QString> raw = co_await session.ask(readBack, 1.2, false);
        if (!guard)
            co_return;
        if (const KLReadMapOutcome read = P::decodeReadActiveMap(raw.value_or(QString())); read.patchInstalled) {
            m_map.publishStatusFlags(read.flags, read.activeMap);
            if (read.activeMap)
                m_map.setAppliedMapSlot(read.activeMap);
        }
        KLHaptics::success();
        showRoutineToast(slotValue, outcome);
    } else {
        KLHaptics::warning();
        showToast(outcome.patchInstalled ? QStringLiteral("Switch Rejected") : QStringLiteral("Plexmap Patch Needed"),
                  outcome.summary, Tone::warn);
    }
}

// The routine reached a busy adapter, and whether the ECU got it is not known: what the ECU
// reads back is what the screens show, and the user is told the switch was not confirmed.
QCoro::Task<> KLAppStore::reportUnconfirmedRoutine(KLAdapterSession &session)
{
    const auto guard = m_lifetime.guard();
    const QString readBack = QString(m_map.usesFd02SubCmd() ? P::cmdPollFd02Map : P::cmdReadActiveMap);
    const std::optional<QString> raw = co_await session.ask(readBack, 1.2, true);
    if (!guard)
        co_return;
    const KLReadMapOutcome read = P::decodeReadActiveMap(raw.value_or(QString()));
    if (read.patchInstalled)
        applyReadOutcome(read, true);
    KLHaptics::warning();
    showToast(QStringLiteral("Switch Not Confirmed"),
              QStringLiteral("Adapter was busy · ") + (read.patchInstalled ? read.summary : QStringLiteral("Verify the active map")),
              Tone::warn);
}

void KLAppStore::showRoutineToast(int slotValue, const KLMapSwitchOutcome &outcome)
{
    const bool coldCap = (slotValue == 3 || slotValue == 4) && m_map.coldEngineCapped();
    QString title;
    if (slotValue == 0)
        title = QStringLiteral("Tempomat Stalk Active");
    else if (m_map.isImmoActive())
        title = m_map.immoLockedBadgeText();
    else if (coldCap)
        title = QStringLiteral("COLD <70°C · Capped to M2");
    else
        title = QStringLiteral("Map Switch Confirmed");
    const Tone tone = coldCap ? Tone::warn : slotValue <= 2 ? Tone::ok : Tone::redline;
    showToast(title, outcome.summary, tone);
}
