#pragma once
#include <QString>
#include <optional>

// Kind of the established adapter link; the raw text is what the Connect screen shows.
enum class KLTransportKind { none, ble, wifi };

QString klTransportKindRawValue(KLTransportKind kind);
std::optional<KLTransportKind> klTransportKindFromRaw(const QString &raw);
