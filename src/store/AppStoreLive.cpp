// The live poll loop: rpm and speed every round, the rest of the engine data in full rounds,
// slow values every 4th and 12th full round; gear learning, the velocity window and the power model.
#include "store/AppStore.h"

#include "link/ObdProtocol.h"

#include <algorithm>
#include <cmath>

namespace P = KLObdProtocol;

namespace {
// PIDs only this loop asks.
constexpr QLatin1StringView cmdMaf{"0110"};
constexpr QLatin1StringView cmdLoad{"0104"};
constexpr QLatin1StringView cmdRail{"0123"};
constexpr QLatin1StringView cmdPedalD{"0149"};
constexpr QLatin1StringView cmdThrottle{"0111"};
constexpr QLatin1StringView cmdActualTorque{"0162"};
constexpr QLatin1StringView cmdCoolant{"0105"};
constexpr QLatin1StringView cmdIntakeAir{"010F"};
constexpr QLatin1StringView cmdVoltage{"ATRV"};

constexpr int gearSamplesKept = 8;
constexpr double velocityWindowSeconds = 1.2;

double epochSeconds(const QDateTime &t)
{
    return double(t.toMSecsSinceEpoch()) / 1000.0;
}
} // namespace

void KLAppStore::wireLiveValues()
{
    m_live.setDisplayUnits(m_dyno.dynoParams());
    connect(&m_dyno, &KLDynoFeature::dynoParamsChanged, this, [this] { m_live.setDisplayUnits(m_dyno.dynoParams()); });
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
    while (guard && !token.isCancelled() && m_connection.isConnected()) {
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
        learnBaroFromMap(*map);
    }

    if (!(raw = co_await ask(cmdMaf, 0.7)))
        co_return ended();
    if (const auto maf = P::decodeMafGramsPerSec(*raw)) {
        m_live.setMafGramsPerSec(*maf);
        m_live.setHasLiveMaf(true);
    }

    if (!(raw = co_await ask(cmdLoad, 0.65)))
        co_return ended();
    if (const auto load = P::decodePercentPid(*raw, 0x04)) {
        m_live.setEngineLoadPct(*load);
        m_live.setHasLiveLoad04(true);
    }

    if (!(raw = co_await ask(cmdRail, 0.7)))
        co_return ended();
    if (const auto rail = P::decodeRailPressureKpa(*raw))
        m_live.setRailKpa(*rail);

    const bool pid49 = m_live.usesPid49Pedal();
    if (!(raw = co_await ask(pid49 ? cmdPedalD : cmdThrottle, 0.7)))
        co_return ended();
    if (const auto pedal = P::decodePercentPid(*raw, pid49 ? 0x49 : 0x11)) {
        updateNormalizedPedal(*pedal, pid49);
    } else if (pid49 && progress.pedalReads == 2) {
        // No accelerator pedal position D on this ECU: the throttle PID from now on, read as it is.
        m_live.setUsesPid49Pedal(false);
        m_live.setPedalRawMinPct(0);
        m_live.setPedalRawMaxPct(100);
    }
    ++progress.pedalReads;

    if (m_live.torqueFromPid62() || progress.torqueReads < 2) {
        if (!(raw = co_await ask(cmdActualTorque, 0.65)))
            co_return ended();
        if (const auto torque = P::decodeTorquePercent(*raw)) {
            m_live.setTorquePct(*torque);
            m_live.setTorqueFromPid62(true);
        }
        ++progress.torqueReads;
    }

    recomputeLivePowerAndTorque();

    if (progress.slowSteps % 4 == 0) {
        if (!(raw = co_await ask(cmdCoolant, 0.7)))
            co_return ended();
        if (const auto coolant = P::decodeCoolantC(*raw))
            m_live.setCoolantC(*coolant);
        if (!(raw = co_await ask(cmdIntakeAir, 0.7)))
            co_return ended();
        if (const auto iat = P::decodeIatC(*raw))
            m_live.setIatC(*iat);
    }
    ++progress.slowSteps;

    if (progress.statusSteps % 12 == 0) {
        if (!(raw = co_await ask(cmdVoltage, 0.8)))
            co_return ended();
        if (const auto volts = P::decodeBatteryVoltage(*raw))
            m_live.setBatteryVolts(*volts);
        if (!(raw = co_await ask(P::cmdBaro, 0.8)))
            co_return ended();
        if (const auto baro = P::decodeBaroKpa(*raw); baro && *baro >= 60 && *baro <= 110) {
            m_live.setBaroKpa(*baro);
            m_live.setHasPid33Baro(true);
        }
        if (!(raw = co_await ask(m_map.usesFd02SubCmd() ? P::cmdPollFd02Map : P::cmdReadActiveMap, 0.9)))
            co_return ended();
        applyPolledMapStatus(P::decodeReadActiveMap(*raw));
    }
    ++progress.statusSteps;
    co_return RoundEnd::done;
}

void KLAppStore::learnBaroFromMap(double mapKpa)
{
    // With the engine idling and the pedal released the manifold sits at ambient pressure.
    if (!m_live.hasPid33Baro() && m_live.rpm() < 950 && m_live.pedalPct() <= 1.5 && mapKpa >= 70 && mapKpa <= 103)
        m_live.setBaroKpa(mapKpa);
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

// ---- speed, pedal, power ---------------------------------------------------------------------

void KLAppStore::speedStep(double speedKmh)
{
    const QDateTime now = m_clock->now();
    const double t = epochSeconds(now);
    const double rpm = m_live.rpm();

    // Gear learning: road speed per 1000 rpm, the median of the last few; a jump (a shift, the
    // clutch) starts over, and the velocity window with it.
    if (speedKmh >= 18 && rpm >= 1100) {
        const double r = speedKmh / (rpm / 1000.0);
        if (r >= 7 && r <= 70) {
            if (!m_gearRatioSamples.isEmpty()) {
                const double p = m_gearRatioSamples.last();
                const double jump = p >= 1 ? std::abs(r - p) / p : std::abs(r - p);
                if (jump > 0.12) {
                    m_gearRatioSamples.clear();
                    m_liveVelWindow.clear();
                }
            }
            m_gearRatioSamples.append(r);
            if (m_gearRatioSamples.size() > gearSamplesKept)
                m_gearRatioSamples.removeFirst();
            QList<double> sorted = m_gearRatioSamples;
            std::sort(sorted.begin(), sorted.end());
            m_live.setLiveGearKmhPer1000Rpm(sorted.at(sorted.size() / 2));
            m_live.setLiveGearAutoCalibrated(true);
        }
    }

    // The engine speed resolves the road speed finer than the whole km/h of PID 0D.
    const bool fromRpm = speedKmh >= 15 && m_live.liveGearAutoCalibrated() && rpm >= 900;
    const double v = fromRpm ? rpm / 1000.0 * m_live.liveGearKmhPer1000Rpm() : speedKmh;
    m_liveVelWindow.push_back({t, v / 3.6, rpm});
    std::erase_if(m_liveVelWindow, [t](const KLVelocitySample &s) { return t - s.t > velocityWindowSeconds; });

    recomputeLivePowerAndTorque();
    dynoSampleStep(now, speedKmh, rpm);
    dragObdSampleStep(now, speedKmh);
}

void KLAppStore::updateNormalizedPedal(double rawPct, bool isPid49)
{
    m_live.setPedalRawPct(rawPct);
    double pct;
    if (isPid49) {
        // Pedal position D never spans 0-100 %: learn its travel, and never count it as less
        // than 30 points so that a little travel seen early does not read as a full pedal.
        if (rawPct < m_live.pedalRawMinPct())
            m_live.setPedalRawMinPct(rawPct);
        if (rawPct > m_live.pedalRawMaxPct())
            m_live.setPedalRawMaxPct(rawPct);
        const double min = m_live.pedalRawMinPct();
        const double span = std::max(m_live.pedalRawMaxPct() - min, 30.0);
        pct = std::clamp((rawPct - min) / span * 100.0, 0.0, 100.0);
        if (pct < 0.8)
            pct = 0;
    } else {
        pct = std::clamp(rawPct, 0.0, 100.0);
    }
    m_live.setPedalPct(pct);
}

void KLAppStore::recomputeLivePowerAndTorque()
{
    KLPowerInputs in;
    in.rpm = m_live.rpm();
    in.speedKmh = m_live.speedKmh();
    in.pedalPct = m_live.pedalPct();
    in.velocityWindow = m_liveVelWindow;
    in.gearKmhPer1000Rpm = m_live.liveGearKmhPer1000Rpm();
    in.torqueFromPid62 = m_live.torqueFromPid62();
    in.torquePct = m_live.torquePct();
    in.refTorqueNm = m_live.refTorqueNm();
    in.mapKpa = m_live.mapKpa();
    in.baroKpa = m_live.baroKpa();
    in.hasLiveLoad04 = m_live.hasLiveLoad04();
    in.engineLoadPct = m_live.engineLoadPct();
    in.hasLiveMaf = m_live.hasLiveMaf();
    in.mafGramsPerSec = m_live.mafGramsPerSec();
    in.iatC = m_live.iatC();
    const KLPowerEstimate out = KLPowerModel::estimate(
        in, {m_live.livePowerCv(), m_live.liveComputedNm(), m_live.livePowerSource()}, m_dyno.dynoParams());
    m_live.setLivePowerCv(out.powerCv);
    m_live.setLiveComputedNm(out.torqueNm);
    m_live.setLivePowerSource(out.source);
}
