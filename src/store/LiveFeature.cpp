/*
 * Holds the live engine readings of the poll loop and derives values from them. Boost comes from
 * MAP and barometric pressure. Baro is read from PID 33 when it answers, and is otherwise learnt
 * from MAP at idle. The pedal is normalised to 0–100 %. takeSpeedSample learns the gear as a
 * median of road speed per 1000 rpm and fills a short velocity window; recomputePowerAndTorque
 * passes that gear, window and the other readings to KLPowerModel::estimate. The display helpers
 * convert values to the units copied from the profile by setDisplayUnits.
 */
#include "store/LiveFeature.h"

#include "link/CFormat.h"
#include "store/Conversions.h"
#include "store/DynoRecords.h"

#include <algorithm>
#include <cmath>

namespace C = KLConversions;

namespace {
constexpr qsizetype gearSamplesKept = 8;
constexpr double velocityWindowSeconds = 1.2;
} // namespace

KLLiveFeature::KLLiveFeature(QObject *parent) : KLFeature(parent)
{
    // boostBar has no field of its own and is computed from MAP and baro, so a change to either is
    // passed on as its change.
    connect(this, &KLLiveFeature::mapKpaChanged, this, &KLLiveFeature::boostBarChanged);
    connect(this, &KLLiveFeature::baroKpaChanged, this, &KLLiveFeature::boostBarChanged);
}

double KLLiveFeature::boostBar() const
{
    return C::boostBar(m_mapKpa, m_baroKpa);
}

double KLLiveFeature::railBar() const
{
    return C::railBar(m_railKpa);
}

QString KLLiveFeature::boostFormatString() const
{
    return C::boostFormatString(m_boostUnit);
}

double KLLiveFeature::displayPower(double cv) const
{
    return C::displayPower(cv, m_powerUnit);
}

double KLLiveFeature::displayTorque(double nm) const
{
    return C::displayTorque(nm, m_torqueUnit);
}

double KLLiveFeature::displayBoost(double bar) const
{
    return C::displayBoost(bar, m_boostUnit);
}

QString KLLiveFeature::boostText(double bar) const
{
    // psi is shown with one decimal and bar with two.
    return klFormat(m_boostUnit == QLatin1String("psi") ? "%.1f" : "%.2f", displayBoost(bar));
}

void KLLiveFeature::setDisplayUnits(const KLDynoParams &profile)
{
    // One displayUnitsChanged is emitted, and only when at least one of the three units differs.
    if (m_powerUnit == profile.powerUnit && m_torqueUnit == profile.torqueUnit && m_boostUnit == profile.boostUnit)
        return;
    m_powerUnit = profile.powerUnit;
    m_torqueUnit = profile.torqueUnit;
    m_boostUnit = profile.boostUnit;
    emit displayUnitsChanged();
}

// ---- the poll loop's steps -------------------------------------------------------------------

void KLLiveFeature::takeSpeedSample(double t, double speedKmh)
{
    // This is the last stored rpm reading, not one taken together with this speed sample.
    const double rpm = m_rpm;

    // Gear learning: road speed per 1000 rpm, the median of the last few; a jump (a shift, the
    // clutch) starts over, and the velocity window with it.
    if (speedKmh >= 18 && rpm >= 1100) {
        // For example, 72 km/h at 2000 rpm gives 36 km/h per 1000 rpm, inside the accepted 7–70
        // range.
        const double r = speedKmh / (rpm / 1000.0);
        if (r >= 7 && r <= 70) {
            if (!m_gearRatioSamples.isEmpty()) {
                const double p = m_gearRatioSamples.last();
                // The change is relative to the previous ratio: going from 36 to 41 is a 0.139
                // jump, above 0.12, so the samples and the velocity window start over.
                const double jump = p >= 1 ? std::abs(r - p) / p : std::abs(r - p);
                if (jump > 0.12) {
                    m_gearRatioSamples.clear();
                    m_velocityWindow.clear();
                }
            }
            m_gearRatioSamples.append(r);
            // Only the last 8 ratios are kept.
            if (m_gearRatioSamples.size() > gearSamplesKept)
                m_gearRatioSamples.removeFirst();
            QList<double> sorted = m_gearRatioSamples;
            std::sort(sorted.begin(), sorted.end());
            // Index size/2 takes the upper middle when the count is even: sorted [35, 36, 37, 38]
            // gives 37.
            setLiveGearKmhPer1000Rpm(sorted.at(sorted.size() / 2));
            setLiveGearAutoCalibrated(true);
        }
    }

    // The engine speed resolves the road speed finer than the whole km/h of PID 0D.
    const bool fromRpm = speedKmh >= 15 && m_liveGearAutoCalibrated && rpm >= 900;
    // With a learnt gear of 36, 2000 rpm gives 72 km/h, finer than the whole-km/h speed reading.
    const double v = fromRpm ? rpm / 1000.0 * m_liveGearKmhPer1000Rpm : speedKmh;
    m_velocityWindow.push_back({t, v / 3.6, rpm});
    // Samples more than 1.2 s older than this one are dropped. t is in the same seconds as the
    // stored samples.
    std::erase_if(m_velocityWindow, [t](const KLVelocitySample &s) { return t - s.t > velocityWindowSeconds; });
}

void KLLiveFeature::learnBaroFromMap(double mapKpa)
{
    // Only before PID 33 has given a value, with the engine near idle (rpm below 950) and the
    // pedal at most 1.5 %, is a MAP reading of 70–103 kPa taken as the barometric pressure.
    if (!m_hasPid33Baro && m_rpm < 950 && m_pedalPct <= 1.5 && mapKpa >= 70 && mapKpa <= 103)
        setBaroKpa(mapKpa);
}

bool KLLiveFeature::takePid33Baro(std::optional<double> kpa)
{
    // A missing reading, or one outside 60–110 kPa (NaN included, through the negated test),
    // returns false and leaves baro unchanged.
    if (!kpa || !(*kpa >= 60 && *kpa <= 110))
        return false;
    setBaroKpa(*kpa);
    setHasPid33Baro(true);
    return true;
}

void KLLiveFeature::updateNormalizedPedal(double rawPct, bool isPid49)
{
    setPedalRawPct(rawPct);
    double pct;
    if (isPid49) {
        // Pedal position D never spans 0-100 %: learn its travel, and never count it as less
        // than 30 points so that a little travel seen early does not read as a full pedal.
        if (rawPct < m_pedalRawMinPct)
            setPedalRawMinPct(rawPct);
        if (rawPct > m_pedalRawMaxPct)
            setPedalRawMaxPct(rawPct);
        const double min = m_pedalRawMinPct;
        const double span = std::max(m_pedalRawMaxPct - min, 30.0);
        // For example, with a learnt travel of 15–30 % the span is raised to 30, so a raw 30 %
        // reads as 50 %.
        pct = std::clamp((rawPct - min) / span * 100.0, 0.0, 100.0);
        // Readings under 0.8 % count as a released pedal.
        if (pct < 0.8)
            pct = 0;
    } else {
        pct = std::clamp(rawPct, 0.0, 100.0);
    }
    setPedalPct(pct);
}

void KLLiveFeature::switchToThrottlePedal()
{
    setUsesPid49Pedal(false);
    // Resetting the travel to 0–100 keeps the travel learnt from PID 49 out of the throttle
    // readings.
    setPedalRawMinPct(0);
    setPedalRawMaxPct(100);
}

void KLLiveFeature::adoptPullGear(double kmhPer1000Rpm)
{
    // Marking the gear as learnt lets takeSpeedSample derive road speed from rpm with the pull's
    // gear at once.
    setLiveGearKmhPer1000Rpm(kmhPer1000Rpm);
    setLiveGearAutoCalibrated(true);
}

void KLLiveFeature::recomputePowerAndTorque(const KLDynoParams &profile)
{
    KLPowerInputs in;
    in.rpm = m_rpm;
    in.speedKmh = m_speedKmh;
    in.pedalPct = m_pedalPct;
    in.velocityWindow = m_velocityWindow;
    in.gearKmhPer1000Rpm = m_liveGearKmhPer1000Rpm;
    in.torqueFromPid62 = m_torqueFromPid62;
    in.torquePct = m_torquePct;
    in.refTorqueNm = m_refTorqueNm;
    in.mapKpa = m_mapKpa;
    in.baroKpa = m_baroKpa;
    in.hasLiveLoad04 = m_hasLiveLoad04;
    in.engineLoadPct = m_engineLoadPct;
    in.hasLiveMaf = m_hasLiveMaf;
    in.mafGramsPerSec = m_mafGramsPerSec;
    in.iatC = m_iatC;
    // The previous estimate is passed in with the inputs, so the model can work from it.
    const KLPowerEstimate out = KLPowerModel::estimate(in, {m_livePowerCv, m_liveComputedNm, m_livePowerSource}, profile);
    setLivePowerCv(out.powerCv);
    setLiveComputedNm(out.torqueNm);
    setLivePowerSource(out.source);
}

void KLLiveFeature::forgetReadings()
{
    // An invalid QDateTime clears both times, and rpm and speed drop to zero.
    setLastValidRpmTime(QDateTime());
    setLastValidSpeedTime(QDateTime());
    setRpm(0);
    setSpeedKmh(0);
}
