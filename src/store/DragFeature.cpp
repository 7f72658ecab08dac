/*
 * Holds the drag screen's settings, GPS readouts, timer figures and saved runs, and drives one
 * KLDragTimer. GPS fixes and OBD speeds arrive through takeGpsFix and takeObdSpeed, and only the
 * chosen source's samples reach feedTimer, which feeds the timer with the current target range and
 * republishes its figures and state. armTimer and resetTimer republish too, and recordFinishedRun
 * turns the timer's final figures into a record.
 */
#include "store/DragFeature.h"

#include <QUuid>

KLDragFeature::Range KLDragFeature::targetRange(KLDragDiscipline discipline, double rollingStartKmh, double rollingEndKmh)
{
    switch (discipline) {
    // Fixed disciplines reuse their raw text as the label.
    case KLDragDiscipline::zeroTo100: return {0, 100, ::dragDisciplineRaw(discipline)};
    case KLDragDiscipline::hundredTo200: return {100, 200, ::dragDisciplineRaw(discipline)};
    case KLDragDiscipline::rolling: break;
    }
    // A rolling run from 60.7 to 130 km/h is labelled "60–130 km/h", each speed truncated by
    // wholeKmh.
    return {rollingStartKmh, rollingEndKmh,
            QStringLiteral("%1–%2 km/h").arg(KLDragTimer::wholeKmh(rollingStartKmh)).arg(KLDragTimer::wholeKmh(rollingEndKmh))};
}

QStringList KLDragFeature::disciplines()
{
    QStringList out;
    for (const KLDragDiscipline d : allDragDisciplines)
        out << ::dragDisciplineRaw(d);
    return out;
}

QStringList KLDragFeature::sources()
{
    QStringList out;
    for (const KLDragSource s : allDragSources)
        out << ::dragSourceRaw(s);
    return out;
}

// ---- the timer -------------------------------------------------------------------------------

void KLDragFeature::armTimer(const QDateTime &obdSampleAt, const QDateTime &now)
{
    // A stale or never-set sample gives false here, so a standing start waits for the timer to see
    // its own standstill sample.
    const bool standstill = speedIsFresh(obdSampleAt, now) && m_currentDragSpeedKmh < KLDragTimer::standstillKmh;
    m_timer.arm(dragTargetRange().startKmh, standstill);
    publishTimer();
}

void KLDragFeature::resetTimer()
{
    m_timer.reset();
    publishTimer();
}

// The current speed only vouches for a standstill when it is a recent sample of the chosen
// source: before the first fix it is the initial 0, and an OBD speed can be from before the link
// dropped, which would time a car already rolling as a start from 0.
bool KLDragFeature::speedIsFresh(const QDateTime &obdSampleAt, const QDateTime &now) const
{
    const QDateTime at = m_dragSource == KLDragSource::obd ? obdSampleAt : m_lastGpsFixAt;
    if (!at.isValid())
        return false;
    // A sample 1200 ms old passes; one 1600 ms old, or stamped after now, fails.
    const qint64 age = at.msecsTo(now);
    return age >= 0 && age <= standstillFreshMs;
}

KLDragTimer::Event KLDragFeature::takeGpsFix(double speedKmh, double accuracyM, double rateHz, double timestamp,
                                             const QDateTime &receivedAt)
{
    // The GPS readouts and fix time update whatever the source, so switching to GPS finds a fix
    // whose age can be judged.
    setGpsSpeedKmh(speedKmh);
    setGpsAccuracyM(accuracyM);
    setGpsHz(rateHz);
    m_lastGpsFixAt = receivedAt;
    if (m_dragSource != KLDragSource::gps)
        return KLDragTimer::Event::none;
    return feedTimer(speedKmh, timestamp);
}

KLDragTimer::Event KLDragFeature::takeObdSpeed(const QDateTime &t, double speedKmh)
{
    if (m_dragSource != KLDragSource::obd)
        return KLDragTimer::Event::none;
    // The timer works in seconds, so epoch milliseconds are divided down.
    return feedTimer(speedKmh, double(t.toMSecsSinceEpoch()) / 1000.0);
}

KLDragTimer::Event KLDragFeature::feedTimer(double speedKmh, double timestamp)
{
    const Range range = dragTargetRange();
    // Read before feeding, so the sample that moves running to finished is still published.
    const KLDragState::Kind before = m_timer.state().kind;
    const KLDragTimer::Event event = m_timer.feed(speedKmh, timestamp, range.startKmh, range.endKmh);
    // Idle and finished only note the sample: there is nothing new to publish.
    if (before == KLDragState::Kind::armed || before == KLDragState::Kind::running)
        publishTimer();
    return event;
}

void KLDragFeature::publishTimer()
{
    setDragElapsedSec(m_timer.elapsedSec());
    setDragPeakG(m_timer.peakG());
    setDragDistanceM(m_timer.distanceM());
    setDragState(m_timer.state());
}

void KLDragFeature::updateCurrentSpeed(double obdSpeedKmh)
{
    setCurrentDragSpeedKmh(m_dragSource == KLDragSource::obd ? obdSpeedKmh : m_gpsSpeedKmh);
}

KLDragRecord KLDragFeature::recordFinishedRun(const QDateTime &date, const QString &mapLabel)
{
    KLDragRecord record;
    record.id = QUuid::createUuid();
    record.date = date;
    record.discipline = dragTargetRange().label;
    record.source = dragSourceRaw();
    record.mapLabel = mapLabel;
    // These read the timer as it stands, so this must follow the finish and come before the next
    // arm or reset, which zero them.
    record.elapsedSec = m_timer.elapsedSec();
    record.peakG = m_timer.peakG();
    record.distanceM = m_timer.distanceM();
    QList<KLDragRecord> records = dragRecords();
    // Sorts by time and keeps the 30 fastest; the whole list then replaces the model's.
    KLDragTimer::insertRecord(records, record, recordsLimit);
    setDragRecords(records);
    return record;
}
