/*
 * Formats one position record as NMEA text. Angles become degrees and decimal minutes with a
 * hemisphere letter, and the time becomes hhmmss.ss in UTC. Each body is wrapped with a leading
 * '$' and an XOR checksum of its bytes.
 */
#include "NmeaLog.h"

#include <cmath>
#include <cstdio>

namespace {
// ddmm.mmmm (or dddmm.mmmm) and the hemisphere letter.
QByteArray angle(double degrees, int degreeDigits, char positive, char negative)
{
    const double a = std::fabs(degrees);
    int whole = int(a);
    double minutes = (a - whole) * 60.0;
    // For example, 10.9999999° gives 59.999994 minutes, which %07.4f would round to 60.0000; this
    // branch carries it into 11° 00.0000 instead.
    if (minutes >= 59.99995) { // would print as 60.0000
        whole += 1;
        minutes = 0;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%0*d%07.4f,%c", degreeDigits, whole, minutes, degrees < 0 ? negative : positive);
    return QByteArray(text);
}

QByteArray timeOfDay(const QDateTime &utc)
{
    const QTime t = utc.toUTC().time();
    char text[48];
    // Integer division truncates milliseconds to hundredths, so 567 ms prints as .56.
    std::snprintf(text, sizeof text, "%02d%02d%02d.%02d", t.hour(), t.minute(), t.second(), t.msec() / 10);
    return QByteArray(text);
}
} // namespace

QByteArray KLNmea::sentence(const QByteArray &body)
{
    quint8 sum = 0;
    for (const char c : body)
        sum ^= quint8(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return '$' + body + tail;
}

QByteArray KLNmea::fixSentences(const Fix &fix)
{
    const QByteArray time = timeOfDay(fix.utc);
    const QByteArray lat = angle(fix.latitude, 2, 'N', 'S');
    const QByteArray lon = angle(fix.longitude, 3, 'E', 'W');
    const QDate d = fix.utc.toUTC().date();
    char rest[96];

    // Speed goes from m/s to knots, so 10 m/s prints as 19.44.
    std::snprintf(rest, sizeof rest, ",%.2f,%.1f,%02d%02d%02d,,,A", fix.speedMs / 0.514444, fix.courseDeg, d.day(),
                  d.month(), d.year() % 100);
    const QByteArray rmc = "GPRMC," + time + ",A," + lat + ',' + lon + rest;

    std::snprintf(rest, sizeof rest, ",1,10,%.1f,520.0,M,47.0,M,,", fix.hdop);
    const QByteArray gga = "GPGGA," + time + ',' + lat + ',' + lon + rest;

    return sentence(rmc) + sentence(gga);
}
