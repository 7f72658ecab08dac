#pragma once
#include <QString>

// Text from outside (the adapter, the ECU, a peripheral's name) is cut where the store keeps or
// shows it, so a misbehaving adapter cannot fill a toast or the console with a 100 KB line.
namespace KLTextLimits {
inline constexpr qsizetype value = 256;        // one field: banner, identity, status, toast text
inline constexpr qsizetype consoleLine = 1024; // one console line

// The text as it is when it fits, else its start and "…", `limit` characters in all.
QString clip(const QString &text, qsizetype limit = value);
} // namespace KLTextLimits
