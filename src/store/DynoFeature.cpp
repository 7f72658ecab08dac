/*
 * Runs one dyno pull from start to save. armPull clears the previous pull and waits; takeSample
 * keeps one raw sample per poll while recording and returns true at the sample that ends the pull;
 * computeCurveFromRawSamples fits the kept samples and publishes the curve and peaks; completePull
 * saves them as a run and marks the pull completed. The state goes idle → armed → recording, then
 * completed or back to idle, and every published value changes through setters that notify only
 * when the value differs. Saved runs are looked up by their upper-case id text to show them again
 * or to pick one for comparison.
 */
#include "store/DynoFeature.h"

#include <QUuid>

#include <algorithm>
#include <limits>

namespace {
// Turns milliseconds into fractional seconds, the unit of KLDynoRawSample::t: 1500 ms gives 1.5 s.
double epochSeconds(const QDateTime &t)
{
    return double(t.toMSecsSinceEpoch()) / 1000.0;
}
} // namespace

void KLDynoFeature::armPull(std::optional<double> learntGearKmhPer1000Rpm)
{
    m_rawSamples.clear();
    setCurrentDynoPoints({});
    m_peakRpmSeen = 0;
    m_pullGearRatio = learntGearKmhPer1000Rpm.value_or(m_dynoParams.gearKmhPer1000Rpm);
    setPeakDynoHp(0);
    setPeakDynoKw(0);
    setPeakDynoNm(0);
    setPeakDynoHpRpm(0);
    setPeakDynoNmRpm(0);
    setDynoState(KLDynoState::armed());
}

void KLDynoFeature::resetPull()
{
    setDynoState(KLDynoState::idle());
    m_rawSamples.clear();
    setCurrentDynoPoints({});
    setPeakDynoHp(0);
    setPeakDynoKw(0);
    setPeakDynoNm(0);
}

bool KLDynoFeature::takeSample(const QDateTime &t, double speedKmh, double rpm)
{
    switch (m_dynoState.kind) {
    case KLDynoState::Kind::recording: {
        // The speed is kept in m/s: 72 km/h gives 20 m/s.
        m_rawSamples.append({epochSeconds(t), rpm, speedKmh / 3.6});
        m_peakRpmSeen = std::max(m_peakRpmSeen, rpm);
        // The count is capped at the int maximum because KLDynoState holds the sample count as
        // int.
        const int count = int(std::min<qsizetype>(m_rawSamples.size(), std::numeric_limits<int>::max()));
        setDynoState(KLDynoState::recording(count));
        // The pull ends at the profile's top rpm, or after at least 10 samples once rpm drops more
        // than 260 below the highest seen: with a peak of 3500, 3230 ends it and 3250 does not.
        return rpm >= m_dynoParams.maxRpm || (count >= 10 && rpm < m_peakRpmSeen - 260);
    }
    case KLDynoState::Kind::armed:
        // Samples below either threshold are dropped, so the first one that passes both becomes
        // sample 1.
        if (rpm >= m_dynoParams.minRpm && speedKmh >= 20) {
            m_rawSamples.append({epochSeconds(t), rpm, speedKmh / 3.6});
            // The highest rpm starts again from this sample, not from the last pull's value.
            m_peakRpmSeen = rpm;
            setDynoState(KLDynoState::recording(1));
        }
        return false;
    case KLDynoState::Kind::idle:
    case KLDynoState::Kind::completed:
        return false;
    }
    return false;
}

KLDynoFeature::PullEnd KLDynoFeature::computeCurveFromRawSamples()
{
    // Below minimumSamples (5) there is nothing to fit. The samples stay until the next armPull
    // clears them.
    if (m_rawSamples.size() < KLDynoCurve::minimumSamples) {
        setDynoState(KLDynoState::idle());
        return PullEnd::tooShort;
    }
    const KLDynoCurve::Result curve = KLDynoCurve::compute(m_rawSamples, m_dynoParams);
    // The gear is learnt from the fit even when it yields no points.
    m_pullGearRatio = curve.gearKmhPer1000Rpm;
    // armPull left the published curve empty, so going idle here shows no curve.
    if (curve.points.isEmpty()) {
        setDynoState(KLDynoState::idle());
        return PullEnd::noAcceleration;
    }
    setCurrentDynoPoints(curve.points);
    setPeakDynoHp(curve.peakPower.hp);
    setPeakDynoKw(curve.peakPower.kw);
    setPeakDynoHpRpm(curve.peakPower.rpm);
    setPeakDynoNm(curve.peakTorque.nm);
    setPeakDynoNmRpm(curve.peakTorque.rpm);
    return PullEnd::curve;
}

KLDynoRun KLDynoFeature::completePull(const QDateTime &date, const QString &mapLabel)
{
    KLDynoRun run;
    run.id = QUuid::createUuid();
    run.date = date;
    run.mapLabel = mapLabel;
    run.peakHp = m_peakDynoHp;
    run.peakHpRpm = m_peakDynoHpRpm;
    run.peakKw = m_peakDynoKw;
    run.peakNm = m_peakDynoNm;
    run.peakNmRpm = m_peakDynoNmRpm;
    run.points = m_currentDynoPoints;
    // The new run goes in front, so the list stays newest first; resize then drops the oldest runs
    // beyond savedRunsLimit (20).
    QList<KLDynoRun> runs = savedDynoRuns();
    runs.prepend(run);
    if (runs.size() > savedRunsLimit)
        runs.resize(savedRunsLimit);
    setSavedDynoRuns(runs);
    setDynoState(KLDynoState::completed());
    return run;
}

void KLDynoFeature::showSavedRun(const QString &id)
{
    // The id is matched against idText, so it must be the upper-case form without braces.
    for (const KLDynoRun &run : savedDynoRuns()) {
        if (run.idText() != id)
            continue;
        setCurrentDynoPoints(run.points);
        setPeakDynoHp(run.peakHp);
        setPeakDynoKw(run.peakKw);
        setPeakDynoNm(run.peakNm);
        setPeakDynoHpRpm(run.peakHpRpm);
        setPeakDynoNmRpm(run.peakNmRpm);
        return;
    }
}

void KLDynoFeature::chooseCompareRun(const QString &id)
{
    for (const KLDynoRun &run : savedDynoRuns())
        if (run.idText() == id) {
            setCompareDynoRun(run);
            return;
        }
    // No match clears the comparison; assign emits only if a run was chosen before.
    setCompareDynoRun(std::nullopt);
}
