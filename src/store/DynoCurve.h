#pragma once
#include "store/DynoRecords.h"

#include <QList>

#include <span>
#include <vector>

// One raw sample of a dyno pull, as the poll loop took it.
struct KLDynoRawSample {
    double t = 0;       // seconds since 1970
    double rpm = 0;
    double speedMs = 0; // OBD vehicle speed
};

// The power curve of a recorded pull: a local least-squares fit of road speed (from rpm and the
// pull's gear ratio) against time around every sample, fed through the road-load model and the
// drivetrain loss.
namespace KLDynoCurve {
inline constexpr int minimumSamples = 5;
inline constexpr double halfWindowSeconds = 0.3;

// The pull's gear ratio: the median of the plausible speed/rpm ratios of the samples, or the
// profile's ratio when none is plausible.
double pullGearRatio(std::span<const KLDynoRawSample> samples, const KLDynoParams &params);

struct Result {
    double gearKmhPer1000Rpm = 0;
    QList<KLDynoPoint> points;   // rising rpm
    KLDynoPoint peakPower;       // the first point with the most power (when there are points)
    KLDynoPoint peakTorque;      // the first point with the most torque
};

// The fit window of every interior sample i: b the nearest sample at least 0.3 s earlier (index 0
// when no later one is), a the nearest at least 0.3 s later (the last index when no earlier one
// is). Entries 0 and n - 1 are unused.
struct Window {
    qsizetype b = 0;
    qsizetype a = 0;
    bool operator==(const Window &) const = default;
};
std::vector<Window> windows(std::span<const KLDynoRawSample> samples);

// The first point (in list order) with the most power, and the first with the most torque.
void findPeaks(Result &result);

// Expects at least minimumSamples samples, in recording order.
Result compute(std::span<const KLDynoRawSample> samples, const KLDynoParams &params);
} // namespace KLDynoCurve
