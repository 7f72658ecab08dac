#pragma once
#include <QString>

// Text from outside (the adapter, the ECU, a peripheral's name) is cut where the store keeps or
// shows it, so a misbehaving adapter cannot fill a toast or the console with a 100 KB line, and it
// is shown as one printable line: an undecoded answer keeps its line breaks, a field does not.
namespace KLTextLimits {
inline constexpr qsizetype value = 256;        // one field: banner, identity, status, toast text
inline constexpr qsizetype consoleLine = 1024; // one console line

// One printable line of at most `limit` characters: each run of line breaks becomes " | ", any
// other control character a space, and a text too long keeps its start and "…".
QString clip(const QString &text, qsizetype limit = value);
// The same cut, with the line breaks kept (a changelog).
QString clipKeepingLines(const QString &text, qsizetype limit);
} // namespace KLTextLimits
