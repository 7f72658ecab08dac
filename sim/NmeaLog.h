#pragma once
#include <QByteArray>
#include <QDateTime>

// NMEA 0183 sentences for recorded-drive logs that the application replays as its GPS source.
namespace KLNmea {
// "$" + body + "*" + checksum + CR LF.
QByteArray sentence(const QByteArray &body);

struct Fix {
    QDateTime utc;        // to the hundredth of a second
    double latitude = 0;  // degrees, north positive
    double longitude = 0; // degrees, east positive
    double speedMs = 0;   // ground speed
    double courseDeg = 0; // track over ground
    double hdop = 0.9;
};

// One fix as an RMC sentence (time, date, position, speed, course) followed by a GGA sentence
// (the same time and position with the fix quality and HDOP).
QByteArray fixSentences(const Fix &fix);
} // namespace KLNmea
