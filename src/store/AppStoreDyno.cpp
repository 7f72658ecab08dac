/*
 * Runs a road-dyno pull from arming to its saved result. Arming needs a connected adapter and
 * starts live polling if it is not already running. Samples go to the dyno feature through
 * dynoSampleStep, and the pull ends when the feature reports it or when the user stops it.
 * finishDynoPull maps the curve computation's outcome to a warning toast, or to adopting the
 * pull's gear, saving the run and showing its peaks.
 */
#include "store/AppStore.h"

#include "link/CFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// A profile number as a whole number for the texts: truncated, clamped, 0 when not a number.
int whole(double value)
{
    // Checked first because std::clamp passes NaN through, and converting NaN to int is undefined.
    // Otherwise the value is truncated toward zero: 1450.9 gives 1450, -3.7 gives -3, 1e12 gives
    // INT_MAX.
    if (std::isnan(value))
        return 0;
    return int(std::clamp(value, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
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
    // The live gear ratio is passed only once it has been auto-calibrated; otherwise the feature
    // gets nullopt.
    m_dyno.armPull(m_live.liveGearAutoCalibrated() ? std::optional(m_live.liveGearKmhPer1000Rpm()) : std::nullopt);
    if (!m_live.isLivePolling())
        startLivePolling();
    const KLDynoParams &params = m_dyno.dynoParams();
    showToast(QStringLiteral("Road Dyno Armed (%1 kg)").arg(whole(params.massKg)),
              QStringLiteral("Run WOT in 3rd/4th gear from %1 to %2 RPM").arg(whole(params.minRpm)).arg(whole(params.maxRpm)),
              KLToastMessage::Tone::redline);
}

void KLAppStore::stopAndComputeDynoPull()
{
    KLHaptics::detent();
    finishDynoPull();
}

void KLAppStore::resetDyno()
{
    KLHaptics::tap();
    m_dyno.resetPull();
}

void KLAppStore::dynoSampleStep(const QDateTime &t, double speedKmh, double rpm)
{
    if (m_dyno.takeSample(t, speedKmh, rpm))
        finishDynoPull();
}

void KLAppStore::finishDynoPull()
{
    switch (m_dyno.computeCurveFromRawSamples()) {
    case KLDynoFeature::PullEnd::tooShort:
        showToast(QStringLiteral("Pull Too Short"), QStringLiteral("Need at least 5 RPM/Speed samples during WOT pull"),
                  KLToastMessage::Tone::warn);
        return;
    case KLDynoFeature::PullEnd::noAcceleration:
        // Even a pull without positive acceleration hands its gear ratio to the live feature; a
        // pull that is too short does not.
        m_live.adoptPullGear(m_dyno.pullGearKmhPer1000Rpm());
        showToast(QStringLiteral("No Positive Accel"), QStringLiteral("Repeat WOT pull on level road in 3rd/4th gear"),
                  KLToastMessage::Tone::warn);
        return;
    case KLDynoFeature::PullEnd::curve:
        break;
    }
    m_live.adoptPullGear(m_dyno.pullGearKmhPer1000Rpm());
    const KLDynoRun run = m_dyno.completePull(m_clock->now(), m_map.activeMapBadge());
    saveDynoRuns();
    KLHaptics::success();
    showToast(klFormat("%.0f CV · %.0f Nm", run.peakHp, run.peakNm),
              klFormat("Peak %.1f kW @ %.0f RPM (%s · %d kg)", run.peakKw, run.peakHpRpm,
                       run.mapLabel.toUtf8().constData(), whole(m_dyno.dynoParams().massKg)),
              KLToastMessage::Tone::ok);
}

void KLAppStore::showSavedDynoRun(const QString &id)
{
    m_dyno.showSavedRun(id);
}

void KLAppStore::setCompareDynoRun(const QString &id)
{
    m_dyno.chooseCompareRun(id);
}
