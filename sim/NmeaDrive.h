#pragma once
#include <QByteArray>
#include <QDateTime>

// The simulator's repeating drive as a recorded GPS log, so that a GPS drag run can be tried
// beside `kylith-sim --drive`: the same speeds, on a straight road heading east.
namespace KLNmeaDrive {
// The start of the shipped log (its fixes carry this date and time of day onwards).
QDateTime defaultStart();

// The first `seconds` of the drive, one fix every 1 / rateHz s from its start.
QByteArray log(double seconds, double rateHz, const QDateTime &start = defaultStart());
} // namespace KLNmeaDrive
