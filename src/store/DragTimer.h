#pragma once
#include "store/DragRecords.h"

#include <QList>
#include <QString>

#include <optional>

// The drag timer's sample step: fed one speed sample at a time, it interpolates the crossing
// times of the start and end speeds between samples, integrates the distance and keeps the peak
// acceleration. The store owns one and publishes what it reports.
class KLDragTimer
{
public:
    // A standing start counts as stopped below this speed and launches at the other.
    static constexpr double standstillKmh = 1.5;
    static constexpr double launchKmh = 1.8;
    // Accelerations from here on are a jumping fix, not the car.
    static constexpr double noiseG = 3.5;
    static constexpr double gravity = 9.80665;

    enum class Event { none, standstillConfirmed, launched, finished };

    // Arms for a range starting at startKmh; a standing start needs the standstill first.
    void arm(double startKmh, bool standstillConfirmed);
    // Back to idle; the last sample and the standstill flag stay.
    void reset();
    // One sample: speed km/h at time t (s), for the range startKmh to endKmh.
    Event feed(double speedKmh, double t, double startKmh, double endKmh);

    const KLDragState &state() const { return m_state; }
    double elapsedSec() const { return m_elapsedSec; }
    double peakG() const { return m_peakG; }
    double distanceM() const { return m_distanceM; }
    bool standstillConfirmed() const { return m_standstillConfirmed; }

    // Adds a finished run to the records: fastest first, an equal time after the earlier run,
    // only the first `limit` kept.
    static void insertRecord(QList<KLDragRecord> &records, const KLDragRecord &record, qsizetype limit);

    static QString armedMessage(double startKmh, bool standstillConfirmed);
    // A speed as a whole number for the texts: truncated, clamped, 0 when not a number.
    static qint64 wholeKmh(double kmh);

private:
    void launch(double at, double t);

    KLDragState m_state;
    double m_elapsedSec = 0;
    double m_peakG = 0;
    double m_distanceM = 0;
    std::optional<double> m_startTime;
    std::optional<double> m_lastSampleTime;
    double m_lastSpeedMs = 0;
    bool m_standstillConfirmed = false;
};
