#include "store/AppStore.h"

#include "link/CFormat.h"

#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// A profile number as a whole number for the texts: truncated, clamped, 0 when not a number.
int whole(double value)
{
    if (std::isnan(value))
        return 0;
    return int(std::clamp(value, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

double epochSeconds(const QDateTime &t)
{
    return double(t.toMSecsSinceEpoch()) / 1000.0;
}
} // namespace

void KLAppStore::armDynoPull()
{
    if (!m_connection.isConnected()) {
        showToast(QStringLiteral("Adapter Required"), QStringLiteral("Connect vLinker MC+ / ELM327 to capture real RPM & Speed"),
                  KLToastMessage::Tone::warn);
        return;
    }
    KLHaptics::heavy();
    m_dynoRawSamples.clear();
    m_dyno.setCurrentDynoPoints({});
    m_dynoPeakRpmSeen = 0;
    const KLDynoParams &params = m_dyno.dynoParams();
    m_dynoPullGearRatio = m_live.liveGearAutoCalibrated() ? m_live.liveGearKmhPer1000Rpm() : params.gearKmhPer1000Rpm;
    m_dyno.setPeakDynoHp(0);
    m_dyno.setPeakDynoKw(0);
    m_dyno.setPeakDynoNm(0);
    m_dyno.setPeakDynoHpRpm(0);
    m_dyno.setPeakDynoNmRpm(0);
    m_dyno.setDynoState(KLDynoState::armed());
    if (!m_live.isLivePolling())
        startLivePolling();
    showToast(QStringLiteral("Road Dyno Armed (%1 kg)").arg(whole(params.massKg)),
              QStringLiteral("Run WOT in 3rd/4th gear from %1 to %2 RPM").arg(whole(params.minRpm)).arg(whole(params.maxRpm)),
              KLToastMessage::Tone::redline);
}

void KLAppStore::stopAndComputeDynoPull()
{
    KLHaptics::detent();
    computeDynoCurveFromRawSamples();
}

void KLAppStore::resetDyno()
{
    KLHaptics::tap();
    m_dyno.setDynoState(KLDynoState::idle());
    m_dynoRawSamples.clear();
    m_dyno.setCurrentDynoPoints({});
    // The peaks' rpm, the pull's gear and the highest rpm stay: the screen keeps showing where
    // the last peaks were.
    m_dyno.setPeakDynoHp(0);
    m_dyno.setPeakDynoKw(0);
    m_dyno.setPeakDynoNm(0);
}

void KLAppStore::dynoSampleStep(const QDateTime &t, double speedKmh, double rpm)
{
    const KLDynoParams &params = m_dyno.dynoParams();
    switch (m_dyno.dynoState().kind) {
    case KLDynoState::Kind::recording: {
        m_dynoRawSamples.append({epochSeconds(t), rpm, speedKmh / 3.6});
        m_dynoPeakRpmSeen = std::max(m_dynoPeakRpmSeen, rpm);
        const int count = int(std::min<qsizetype>(m_dynoRawSamples.size(), std::numeric_limits<int>::max()));
        m_dyno.setDynoState(KLDynoState::recording(count));
        // The top of the window, or the rpm falling away (a lift or a shift).
        if (rpm >= params.maxRpm || (count >= 10 && rpm < m_dynoPeakRpmSeen - 260))
            computeDynoCurveFromRawSamples();
        return;
    }
    case KLDynoState::Kind::armed:
        if (rpm >= params.minRpm && speedKmh >= 20) {
            m_dynoRawSamples.append({epochSeconds(t), rpm, speedKmh / 3.6});
            m_dynoPeakRpmSeen = rpm;
            m_dyno.setDynoState(KLDynoState::recording(1));
        }
        return;
    case KLDynoState::Kind::idle:
    case KLDynoState::Kind::completed:
        return;
    }
}

void KLAppStore::computeDynoCurveFromRawSamples()
{
    if (m_dynoRawSamples.size() < KLDynoCurve::minimumSamples) {
        m_dyno.setDynoState(KLDynoState::idle());
        showToast(QStringLiteral("Pull Too Short"), QStringLiteral("Need at least 5 RPM/Speed samples during WOT pull"),
                  KLToastMessage::Tone::warn);
        return;
    }
    const KLDynoParams params = m_dyno.dynoParams();
    const KLDynoCurve::Result curve = KLDynoCurve::compute(m_dynoRawSamples, params);
    m_dynoPullGearRatio = curve.gearKmhPer1000Rpm;
    m_live.setLiveGearKmhPer1000Rpm(curve.gearKmhPer1000Rpm);
    m_live.setLiveGearAutoCalibrated(true);

    if (curve.points.isEmpty()) {
        m_dyno.setDynoState(KLDynoState::idle());
        showToast(QStringLiteral("No Positive Accel"), QStringLiteral("Repeat WOT pull on level road in 3rd/4th gear"),
                  KLToastMessage::Tone::warn);
        return;
    }

    m_dyno.setCurrentDynoPoints(curve.points);
    m_dyno.setPeakDynoHp(curve.peakPower.hp);
    m_dyno.setPeakDynoKw(curve.peakPower.kw);
    m_dyno.setPeakDynoHpRpm(curve.peakPower.rpm);
    m_dyno.setPeakDynoNm(curve.peakTorque.nm);
    m_dyno.setPeakDynoNmRpm(curve.peakTorque.rpm);

    KLDynoRun run;
    run.id = QUuid::createUuid();
    run.date = m_clock->now();
    run.mapLabel = m_map.activeMapBadge();
    run.peakHp = m_dyno.peakDynoHp();
    run.peakHpRpm = m_dyno.peakDynoHpRpm();
    run.peakKw = m_dyno.peakDynoKw();
    run.peakNm = m_dyno.peakDynoNm();
    run.peakNmRpm = m_dyno.peakDynoNmRpm();
    run.points = curve.points;
    QList<KLDynoRun> runs = m_dyno.savedDynoRuns();
    runs.prepend(run);
    if (runs.size() > KLDynoFeature::savedRunsLimit)
        runs.resize(KLDynoFeature::savedRunsLimit);
    m_dyno.setSavedDynoRuns(runs);
    saveDynoRuns();

    m_dyno.setDynoState(KLDynoState::completed());
    KLHaptics::success();
    showToast(klFormat("%.0f CV · %.0f Nm", m_dyno.peakDynoHp(), m_dyno.peakDynoNm()),
              klFormat("Peak %.1f kW @ %.0f RPM (%s · %d kg)", m_dyno.peakDynoKw(), m_dyno.peakDynoHpRpm(),
                       run.mapLabel.toUtf8().constData(), whole(params.massKg)),
              KLToastMessage::Tone::ok);
}

void KLAppStore::showSavedDynoRun(const QString &id)
{
    for (const KLDynoRun &run : m_dyno.savedDynoRuns()) {
        if (run.idText() != id)
            continue;
        m_dyno.setCurrentDynoPoints(run.points);
        m_dyno.setPeakDynoHp(run.peakHp);
        m_dyno.setPeakDynoKw(run.peakKw);
        m_dyno.setPeakDynoNm(run.peakNm);
        m_dyno.setPeakDynoHpRpm(run.peakHpRpm);
        m_dyno.setPeakDynoNmRpm(run.peakNmRpm);
        return;
    }
}

void KLAppStore::setCompareDynoRun(const QString &id)
{
    for (const KLDynoRun &run : m_dyno.savedDynoRuns())
        if (run.idText() == id) {
            m_dyno.setCompareDynoRun(run);
            return;
        }
    m_dyno.setCompareDynoRun(std::nullopt);
}
