/*
 * Samples the drive profile at a fixed rate and writes each sample as an RMC and GGA sentence
 * pair. The distance east is a running trapezoid sum of speed. That distance is turned into
 * longitude using the metres per degree of longitude at the fixed latitude.
 */
#include "NmeaDrive.h"

#include "DriveProfile.h"
#include "NmeaLog.h"

#include <cmath>

namespace {
// A straight, level road; where it lies does not matter.
constexpr double startLatitude = 48.0;
constexpr double startLongitude = 11.0;
constexpr double metresPerDegreeLatitude = 111320.0;
} // namespace

QDateTime KLNmeaDrive::defaultStart()
{
    return QDateTime(QDate(2026, 5, 3), QTime(10, 0), Qt::UTC);
}

QByteArray KLNmeaDrive::log(double seconds, double rateHz, const QDateTime &start)
{
    QByteArray out;
    // The small epsilon keeps 2.0 s at 10 Hz at 20 steps even when the product comes out just
    // under 20.
    const int steps = int(std::floor(seconds * rateHz + 1e-9));
    const double dt = 1.0 / rateHz;
    const double metresPerDegreeLongitude = metresPerDegreeLatitude * std::cos(startLatitude * M_PI / 180.0);
    double east = 0; // metres travelled
    double previousMs = klSimDriveAt(0).speedKmh / 3.6;
    for (int k = 0; k < steps; ++k) {
        const double t = k * dt;
        const double speedMs = klSimDriveAt(t).speedKmh / 3.6;
        if (k > 0)
            east += dt * (speedMs + previousMs) / 2;
        previousMs = speedMs;

        KLNmea::Fix fix;
        fix.utc = start.addMSecs(qint64(std::llround(t * 1000)));
        fix.latitude = startLatitude;
        fix.longitude = startLongitude + east / metresPerDegreeLongitude;
        fix.speedMs = speedMs;
        fix.courseDeg = 90;
        fix.hdop = 0.8;
        out += KLNmea::fixSentences(fix);
    }
    return out;
}
