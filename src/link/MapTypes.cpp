/*
 * Turns slot and control-source values into display text and into the UDS request strings that
 * pick a slot. fromRawValue checks an integer before it becomes a slot. The other slot functions
 * assume a valid slot and build text either from rawValue or from a switch. The request builders
 * format the slot byte through KLObdProtocol::hexByte, and they special-case MAP 5.
 */
#include "link/MapTypes.h"

#include "link/ObdProtocol.h"

namespace KLMapSlots {

std::optional<KLMapSlot> fromRawValue(int raw)
{
    // Only 1..5 maps onto map1..map5, so 0 or 6 gives nullopt instead of an unnamed slot.
    if (raw < 1 || raw > 5)
        return std::nullopt;
    return KLMapSlot(raw);
}

QString code(KLMapSlot slot)
{
    return QStringLiteral("MAP ") + QString::number(rawValue(slot));
}

QString shortCode(KLMapSlot slot)
{
    return QStringLiteral("M") + QString::number(rawValue(slot));
}

QString title(KLMapSlot slot)
{
    switch (slot) {
    case KLMapSlot::map1: return QStringLiteral("Stage 2+ V4");
    case KLMapSlot::map2: return QStringLiteral("V4 + Ghost Cam");
    case KLMapSlot::map3: return QStringLiteral("V4 + Ghost Cam + Flames");
    case KLMapSlot::map4: return QStringLiteral("BEAST + Black Smoke + Flames");
    case KLMapSlot::map5: return QStringLiteral("IMMO LOCK (Anti-Theft)");
    }
    // Reached only for a value outside the enumerators; the result is an empty string.
    return {};
}

QString specLine(KLMapSlot slot)
{
    switch (slot) {
    case KLMapSlot::map1: return QStringLiteral("280 CV / 580 Nm · VGT 1500 · Hardcut 4800 · 1000 RPM");
    case KLMapSlot::map2: return QStringLiteral("Deep Idle · VGT 1500 · Hardcut 4800 · 2000 RPM");
    case KLMapSlot::map3: return QStringLiteral("Hardcut con Fuego · 4800 RPM · 3000 RPM");
    case KLMapSlot::map4: return QStringLiteral("Rolling Coal · 700 Nm DW · 4000 RPM");
    case KLMapSlot::map5: return QStringLiteral("No-Start Immobilizer Lock · Engine OFF Required");
    }
    return {};
}

QString stalkRpmTag(KLMapSlot slot)
{
    if (slot == KLMapSlot::map5)
        return QStringLiteral("SECURITY");
    // The raw value times 1000, so map3 gives "3000 RPM".
    return QString::number(rawValue(slot) * 1000) + QStringLiteral(" RPM");
}

QString udsSelectCommand(KLMapSlot slot)
{
    // MAP 5 takes the FD02 form here; the other slots take the plain form, where map3 gives
    // "3101FD03".
    if (slot == KLMapSlot::map5)
        return QStringLiteral("3101FD0205");
    return QStringLiteral("3101FD") + KLObdProtocol::hexByte(quint8(slot));
}

QString udsFd02Command(KLMapSlot slot)
{
    // Every slot, MAP 5 included, gets the FD02 form; map5 gives "3101FD0205".
    return QStringLiteral("3101FD02") + KLObdProtocol::hexByte(quint8(slot));
}

QString udsDisplayFrame(KLMapSlot slot)
{
    if (slot == KLMapSlot::map5)
        return QStringLiteral("31 01 FD 02 05");
    // Spaced form of the same frame; map2 gives "31 01 FD 02".
    return QStringLiteral("31 01 FD ") + KLObdProtocol::hexByte(quint8(slot));
}

} // namespace KLMapSlots

namespace KLControlSources {

std::optional<KLControlSource> fromRawValue(quint8 raw)
{
    // Accepts only the three enumerator bytes; any other byte gives nullopt.
    switch (raw) {
    case 0x00: return KLControlSource::steeringWheel;
    case 0x01: return KLControlSource::obdApp;
    case 0xFF: return KLControlSource::unknown;
    default: return std::nullopt;
    }
}

QString label(KLControlSource source)
{
    switch (source) {
    case KLControlSource::steeringWheel: return QStringLiteral("Steering-Wheel Buttons (Tempomat)");
    case KLControlSource::obdApp: return QStringLiteral("OBD Dadu App Override");
    case KLControlSource::unknown: return QStringLiteral("Unconfirmed");
    }
    return {};
}

} // namespace KLControlSources
