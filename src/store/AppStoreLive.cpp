// The live poll loop: rpm and speed every round, the rest of the engine data in full rounds,
// slow values every 4th and 12th full round. Each speed goes on to the live feature's gear and
// power model, the road dyno and the drag timer.
#include "store/AppStore.h"

#include "link/ObdProtocol.h"

#include <algorithm>

namespace P = KLObdProtocol;

namespace {
double epochSeconds(const QDateTime &t)
{
    return double(t.toMSecsSinceEpoch()) / 1000.0;
}
} // namespace

void KLAppStore::wireLiveValues()
{
    m_live.setDisplayUnits(m_dyno.dynoParams());
    connect(&m_dyno, &KLDynoFeature::dynoParamsChanged, this, [this] { m_live.setDisplayUnits(m_dyno.dynoParams()); });
    // An rpm the ECU answered proves the CAN link as well as the set-up's 0100 check does.
    connect(&m_live, &KLLiveFeature::lastValidRpmTimeChanged, this, [this] {
        if (m_live.lastValidRpmTime().isValid() && m_connection.isConnected())
            m_connection.setCanBusVerified(true);
    });
}

// ---- start and stop --------------------------------------------------------------------------

void KLAppStore::toggleLivePolling()
{
    if (m_live.isLivePolling())
        stopLivePolling();
    else
        startLivePolling();
}

void KLAppStore::startLivePolling()
{
    if (!m_connection.isConnected()) {
        showToast(QStringLiteral("Adapter Offline"), QStringLiteral("Connect your Vgate vLinker MC+ or ELM327 first"),
                  KLToastMessage::Tone::warn);
        return;
    }
    if (m_pollTask)
        return;
    m_live.setIsLivePolling(true);
    KLHaptics::tap();
    m_pollTask = KLCancelToken();
    pollLoop(*m_pollTask, ++m_pollGeneration);
}

bool KLAppStore::fastSampling() const
{
    // The dyno and an OBD-timed drag run want speed samples as often as the adapter gives them.
    const auto dyno = m_dyno.dynoState().kind;
    const bool dynoWants = dyno == KLDynoState::Kind::armed || dyno == KLDynoState::Kind::recording;
    const bool dragWants = m_drag.dragSource() == KLDragSource::obd && m_drag.dragState().kind != KLDragState::Kind::idle;
    return dynoWants || dragWants;
}

QCoro::Task<> KLAppStore::pollLoop(KLCancelToken token, quint64 generation)
{
    const auto guard = m_lifetime.guard();
    // Not exclusive: the loop steps aside by itself, request by request, for sequences that are.
    KLAdapterSession session = co_await adapterSession(Exclusive::no);
    if (!guard)
        co_return;
    QDateTime previousEnd = m_clock->now();
    PollProgress progress;
    // The loop belongs to the link it started on: it ends with it, also while it waits for another
    // sequence (a newer link's set-up) to hand back the adapter.
    while (session.isLive() && !token.isCancelled() && m_connection.isConnected()) {
        if (pausePollingForExclusiveCmd()) {
            co_await klSleep(*m_clock, pollPauseMs, token);
            continue;
        }
        const RoundEnd end = co_await pollRound(session, progress, fastSampling());
        if (!guard || end == RoundEnd::linkEnded)
            break;
        const QDateTime now = m_clock->now();
        m_live.setPollHz(1.0 / std::max(double(previousEnd.msecsTo(now)) / 1000.0, 0.01));
        previousEnd = now;
        co_await klSleep(*m_clock, pollSleepMs, token);
    }
    // A stop followed at once by a start leaves this loop ending after the new one began: only
    // the newest loop may mark polling stopped.
    if (guard && generation == m_pollGeneration) {
        m_live.setIsLivePolling(false);
        m_pollTask.reset();
    }
}

// ---- one round -------------------------------------------------------------------------------

// Before every request the round makes way for a sequence that wants the adapter to itself (a map
// switch, a fault scan): its requests must not interleave with ours. A started round otherwise
// runs to its end, also when the loop was stopped meanwhile. A step counts in `progress` only
// once all its requests are answered, so a group of reads cut midway is read whole next time.
QCoro::Task<KLAppStore::RoundEnd> KLAppStore::pollRound(KLAdapterSession &session, PollProgress &progress,
                                                        bool isShort)
{
    const LiveReading live = co_await readRpmAndSpeed(session, 0.7, false, true);
    if (!session.isLive())
        co_return RoundEnd::linkEnded;
    if (live.speedKmh)
        speedStep(*live.speedKmh);
    if (live.cut)
        co_return RoundEnd::yielded;
    if (isShort)
        co_return RoundEnd::done;

    std::optional<QString> raw;
    // nullopt: the round ends (the adapter is wanted, or the link ended); else the answer.
    bool linkEnded = false;
    auto ask = [&](QLatin1StringView cmd, double timeout) -> QCoro::Task<std::optional<QString>> {
        if (pausePollingForExclusiveCmd())
            co_return std::nullopt;
        auto answer = co_await session.ask(QString(cmd), timeout, false);
        linkEnded = !answer;
        co_return answer;
    };
    auto ended = [&] { return linkEnded ? RoundEnd::linkEnded : RoundEnd::yielded; };

    if (!(raw = co_await ask(P::cmdManifoldPressure, 0.7)))
        co_return ended();
    if (const auto map = P::decodeMapKpa(*raw)) {
        m_live.setMapKpa(*map);
        m_live.learnBaroFromMap(*map);
    }

    if (!(raw = co_await ask(P::cmdMaf, 0.7)))
        co_return ended();
    if (const auto maf = P::decodeMafGramsPerSec(*raw)) {
        m_live.setMafGramsPerSec(*maf);
        m_live.setHasLiveMaf(true);
    }

    if (!(raw = co_await ask(P::cmdEngineLoad, 0.65)))
        co_return ended();
    if (const auto load = P::decodePercentPid(*raw, 0x04)) {
        m_live.setEngineLoadPct(*load);
        m_live.setHasLiveLoad04(true);
    }

    if (!(raw = co_await ask(P::cmdRailPressure, 0.7)))
        co_return ended();
    if (const auto rail = P::decodeRailPressureKpa(*raw))
        m_live.setRailKpa(*rail);

    const bool pid49 = m_live.usesPid49Pedal();
    if (!(raw = co_await ask(pid49 ? P::cmdPedalPositionD : P::cmdThrottle, 0.7)))
        co_return ended();
    if (const auto pedal = P::decodePercentPid(*raw, pid49 ? 0x49 : 0x11))
        m_live.updateNormalizedPedal(*pedal, pid49);
    else if (pid49 && progress.pedalReads == 2)
        m_live.switchToThrottlePedal();
    ++progress.pedalReads;

    if (m_live.torqueFromPid62() || progress.torqueReads < 2) {
        if (!(raw = co_await ask(P::cmdActualTorque, 0.65)))
            co_return ended();
        if (const auto torque = P::decodeTorquePercent(*raw)) {
            m_live.setTorquePct(*torque);
            m_live.setTorqueFromPid62(true);
        }
        ++progress.torqueReads;
    }

    m_live.recomputePowerAndTorque(m_dyno.dynoParams());

    if (progress.slowSteps % 4 == 0) {
        if (!(raw = co_await ask(P::cmdCoolant, 0.7)))
            co_return ended();
        if (const auto coolant = P::decodeCoolantC(*raw))
            m_live.setCoolantC(*coolant);
        if (!(raw = co_await ask(P::cmdIntakeAir, 0.7)))
            co_return ended();
        if (const auto iat = P::decodeIatC(*raw))
            m_live.setIatC(*iat);
    }
    ++progress.slowSteps;

    if (progress.statusSteps % 12 == 0) {
        if (!(raw = co_await ask(P::cmdBatteryVoltage, 0.8)))
            co_return ended();
        if (const auto volts = P::decodeBatteryVoltage(*raw))
            m_live.setBatteryVolts(*volts);
        if (!(raw = co_await ask(P::cmdBaro, 0.8)))
            co_return ended();
        m_live.takePid33Baro(P::decodeBaroKpa(*raw));
        if (!(raw = co_await ask(m_map.usesFd02SubCmd() ? P::cmdPollFd02Map : P::cmdReadActiveMap, 0.9)))
            co_return ended();
        applyPolledMapStatus(P::decodeReadActiveMap(*raw));
    }
    ++progress.statusSteps;
    co_return RoundEnd::done;
}

void KLAppStore::applyPolledMapStatus(const KLReadMapOutcome &outcome)
{
    // Quietly: the status line and the raw frame belong to the user's own reads.
    if (!outcome.patchInstalled)
        return;
    m_map.setPlexmapPatchDetected(true);
    if (outcome.activeMap)
        m_map.setAppliedMapSlot(outcome.activeMap);
    m_map.setControlSource(outcome.controlSource);
    m_map.publishStatusFlags(outcome.flags, outcome.activeMap);
}

// ---- each speed ------------------------------------------------------------------------------

void KLAppStore::speedStep(double speedKmh)
{
    const QDateTime now = m_clock->now();
    m_live.takeSpeedSample(epochSeconds(now), speedKmh);
    m_live.recomputePowerAndTorque(m_dyno.dynoParams());
    dynoSampleStep(now, speedKmh, m_live.rpm());
    dragObdSampleStep(now, speedKmh);
}
