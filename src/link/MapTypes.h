#pragma once
#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

// The five calibration maps the Plexmap patch keeps. MAP 5 is the immobilizer lock: the engine
// will not start until a driving map is selected again.
enum class KLMapSlot : quint8 { map1 = 1, map2, map3, map4, map5 };

namespace KLMapSlots {
inline constexpr std::array<KLMapSlot, 5> allCases{KLMapSlot::map1, KLMapSlot::map2, KLMapSlot::map3,
                                                   KLMapSlot::map4, KLMapSlot::map5};
inline constexpr std::array<KLMapSlot, 4> drivingSlots{KLMapSlot::map1, KLMapSlot::map2, KLMapSlot::map3,
                                                       KLMapSlot::map4};

std::optional<KLMapSlot> fromRawValue(int raw);
constexpr int rawValue(KLMapSlot slot) { return int(slot); }

QString code(KLMapSlot slot);        // "MAP 3"
QString shortCode(KLMapSlot slot);   // "M3"
QString title(KLMapSlot slot);
QString specLine(KLMapSlot slot);
QString stalkRpmTag(KLMapSlot slot); // cruise-stalk engine speed that selects the map

// Request texts as sent to the adapter. MAP 5 only exists behind the FD02 routine.
QString udsSelectCommand(KLMapSlot slot);
QString udsFd02Command(KLMapSlot slot);
QString udsDisplayFrame(KLMapSlot slot);
} // namespace KLMapSlots

// Who currently decides the active map, as the ECU reports it.
enum class KLControlSource : quint8 { steeringWheel = 0x00, obdApp = 0x01, unknown = 0xFF };

namespace KLControlSources {
std::optional<KLControlSource> fromRawValue(quint8 raw);
constexpr quint8 rawValue(KLControlSource source) { return quint8(source); }
QString label(KLControlSource source);
} // namespace KLControlSources

// Status byte reported after the slot byte. Unlisted bits are kept as received.
namespace KLMapFlag {
inline constexpr quint8 coldCapped = 0x02;      // engine below 70 °C, capped to MAP 2
inline constexpr quint8 eepromPersisted = 0x08; // survives ignition off
inline constexpr quint8 immoArmed = 0x10;       // MAP 5 armed
inline constexpr quint8 rpmLockRejected = 0x20; // arming refused: the engine turns
} // namespace KLMapFlag

struct KLMapSwitchOutcome
{
    bool success = false;
    int requestedSlot = 0; // 0 = handed back to the stalk
    std::optional<int> appliedMap;
    KLControlSource controlSource = KLControlSource::unknown;
    quint8 flags = 0;
    bool patchInstalled = false;
    std::optional<quint8> nrc;
    QString summary;
    QString rawHex;

    bool isColdCapped() const { return flags & KLMapFlag::coldCapped; }
    bool isEepromPersisted() const { return flags & KLMapFlag::eepromPersisted; }
    bool isImmoLocked() const { return (flags & KLMapFlag::immoArmed) || appliedMap == 5; }
    bool isRpmLockRejected() const { return flags & KLMapFlag::rpmLockRejected; }

    friend bool operator==(const KLMapSwitchOutcome &, const KLMapSwitchOutcome &) = default;
};

struct KLReadMapOutcome
{
    bool patchInstalled = false;
    std::optional<int> activeMap;
    KLControlSource controlSource = KLControlSource::unknown;
    quint8 flags = 0;
    quint8 protoVersion = 0; // 1: 22 FD 01 answer, 2: FD02 routine answer, 0: no positive answer
    std::optional<quint8> nrc;
    QString summary;
    QString rawHex;

    friend bool operator==(const KLReadMapOutcome &, const KLReadMapOutcome &) = default;
};
