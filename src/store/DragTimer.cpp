/*
 * Runs one drag run as a state machine: arm makes it armed with a waiting message, each feed may
 * move it to running or finished by interpolating the start and end crossings between the last two
 * samples, and reset returns it to idle. While running, each sample adds distance and may raise
 * the peak g; the figures stay readable after the finish until the next arm or reset.
 */
#include "store/DragTimer.h"

#include <algorithm>
#include <cmath>

qint64 KLDragTimer::wholeKmh(double kmh)
{
    if (std::isnan(kmh))
        return 0;
    // The clamp keeps the cast in range, so an infinite speed gives 1e15; 59.9 gives 59.
    return qint64(std::clamp(kmh, -1e15, 1e15));
}

QString KLDragTimer::armedMessage(double startKmh, bool standstillConfirmed)
{
    if (startKmh != 0)
        return QStringLiteral("Accelerate through %1 km/h to auto-start").arg(wholeKmh(startKmh));
    if (standstillConfirmed)
        return QStringLiteral("Ready — Launch whenever ready");
    return QStringLiteral("Come to a complete stop (< 1.5 km/h)");
}

void KLDragTimer::insertRecord(QList<KLDragRecord> &records, const KLDragRecord &record, qsizetype limit)
{
    records.append(record);
    std::stable_sort(records.begin(), records.end(),
                     [](const KLDragRecord &a, const KLDragRecord &b) { return a.elapsedSec < b.elapsedSec; });
    if (records.size() > limit)
        records.resize(limit);
}

void KLDragTimer::arm(double startKmh, bool standstillConfirmed)
{
    m_startTime.reset();
    // With the last sample cleared, a flying start needs two samples after arming before it can
    // launch.
    m_lastSampleTime.reset();
    m_lastSpeedMs = 0;
    m_elapsedSec = 0;
    m_peakG = 0;
    m_distanceM = 0;
    m_standstillConfirmed = startKmh > 0 || standstillConfirmed;
    m_state = KLDragState::armed(armedMessage(startKmh, m_standstillConfirmed));
}

void KLDragTimer::reset()
{
    m_state = KLDragState::idle();
    m_startTime.reset();
    m_lastSampleTime.reset();
    m_elapsedSec = 0;
    m_peakG = 0;
    m_distanceM = 0;
}

void KLDragTimer::launch(double at, double t)
{
    m_startTime = at;
    m_elapsedSec = std::max(t - at, 0.0);
    m_state = KLDragState::running(m_elapsedSec);
}

KLDragTimer::Event KLDragTimer::feed(double s, double t, double start, double end)
{
    Event event = Event::none;
    const double v = s / 3.6;
    const bool hasPrevious = m_lastSampleTime.has_value();
    const double tp = m_lastSampleTime.value_or(0);
    const double vp = m_lastSpeedMs;
    const double sp = vp * 3.6;

    switch (m_state.kind) {
    case KLDragState::Kind::armed:
        if (start != 0) {
            // Flying start: the previous sample below the start speed, this one at or above it.
            if (hasPrevious && sp < start && s >= start) {
                // Previous 58 km/h at 10.0 s, now 62 km/h at 10.2 s, start 60: f is 0.5 and the
                // run starts at 10.1 s.
                const double f = std::clamp((start - sp) / std::max(s - sp, 0.01), 0.0, 1.0);
                launch(tp + (t - tp) * f, t);
                event = Event::launched;
            }
        } else if (!m_standstillConfirmed && s < standstillKmh) {
            m_standstillConfirmed = true;
            m_state = KLDragState::armed(armedMessage(0, true));
            event = Event::standstillConfirmed;
        } else if (m_standstillConfirmed && s >= launchKmh) {
            const double base = hasPrevious ? tp : t;
            // Previous 0 at 5.0 s, now 3.6 km/h at 5.1 s: f is 0.5 and the run starts at 5.05 s;
            // with no previous sample it starts at t.
            const double f = s > sp ? std::clamp((launchKmh - sp) / (s - sp), 0.0, 1.0) : 1.0;
            launch(base + (t - base) * f, t);
            event = Event::launched;
        }
        break;
    case KLDragState::Kind::running: {
        if (!m_startTime)
            break;
        if (hasPrevious) {
            const double dt = std::max(t - tp, 0.001);
            // Acceleration in g from the change in m/s; 3.5 g or more counts as a jumping fix and
            // never becomes the peak.
            const double g = (v - vp) / dt / gravity;
            if (g < noiseG && g > m_peakG)
                m_peakG = g;
            // Trapezoid rule: 20 and 22 m/s over 0.1 s add 2.1 m.
            m_distanceM += dt * (v + vp) / 2;
        }
        if (s >= end) {
            const double base = hasPrevious ? tp : t;
            double f = 1;
            if (sp < s) {
                // Previous 98 km/h at 7.9 s, now 102 at 8.0 s, end 100: crossing is 0.5 and the
                // finish is 7.95 s; a speed that did not rise finishes at t.
                const double crossing = (end - sp) / (s - sp);
                if (crossing < 1)
                    f = std::max(crossing, 0.0);
            }
            const double finish = base + (t - base) * f;
            m_elapsedSec = std::max(finish - *m_startTime, 0.01);
            m_state = KLDragState::finished(m_elapsedSec);
            event = Event::finished;
        } else {
            m_elapsedSec = std::max(t - *m_startTime, 0.0);
            m_state = KLDragState::running(m_elapsedSec);
        }
        break;
    }
    case KLDragState::Kind::idle:
    case KLDragState::Kind::finished:
        break;
    }

    // Every state records the sample, so the next feed interpolates from it.
    m_lastSpeedMs = v;
    m_lastSampleTime = t;
    return event;
}
