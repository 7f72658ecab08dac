/*
 * Converts transport kinds to and from the raw text shown on the Connect screen; parsing tries
 * each kind's text in turn.
 */
#include "link/TransportKind.h"

QString klTransportKindRawValue(KLTransportKind kind)
{
    switch (kind) {
    case KLTransportKind::none: return QStringLiteral("DISCONNECTED");
    case KLTransportKind::ble: return QStringLiteral("BLE GATT");
    case KLTransportKind::wifi: return QStringLiteral("WIFI TCP");
    }
    return {};
}

std::optional<KLTransportKind> klTransportKindFromRaw(const QString &raw)
{
    // Matching is exact and case-sensitive; any other text yields nullopt.
    for (auto k : {KLTransportKind::none, KLTransportKind::ble, KLTransportKind::wifi})
        if (klTransportKindRawValue(k) == raw)
            return k;
    return std::nullopt;
}
