#pragma once
#include "link/FaultCode.h"
#include "link/MapTypes.h"

#include <QByteArrayView>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>
#include <span>

// OBD-II / UDS request texts and the pure decoders of the adapter's answers. No state, no I/O:
// every function takes the cleaned answer text of one exchange and may run on any thread.
namespace KLObdProtocol {

using Bytes = QList<quint8>;

// Request texts, sent as they stand (the transport appends the carriage return).
inline constexpr QLatin1StringView cmdReadActiveMap{"22FD01"};
inline constexpr QLatin1StringView cmdPollFd02Map{"3101FD0200"};
inline constexpr QLatin1StringView cmdReleaseToButtons{"3101FD00"};
inline constexpr QLatin1StringView cmdExtendedSession{"1003"};
// MAP 5 in the plain select form, tried when the FD02 form of the immobilizer lock fails.
inline constexpr QLatin1StringView cmdMap5SelectFallback{"3101FD05"};
inline constexpr QLatin1StringView cmdRpm{"010C"};
inline constexpr QLatin1StringView cmdSpeed{"010D"};
inline constexpr QLatin1StringView cmdBaro{"0133"};
inline constexpr QLatin1StringView cmdManifoldPressure{"010B"};
inline constexpr QLatin1StringView cmdMaf{"0110"};
inline constexpr QLatin1StringView cmdEngineLoad{"0104"};
inline constexpr QLatin1StringView cmdRailPressure{"0123"};
inline constexpr QLatin1StringView cmdPedalPositionD{"0149"};
inline constexpr QLatin1StringView cmdThrottle{"0111"};
inline constexpr QLatin1StringView cmdActualTorque{"0162"};
inline constexpr QLatin1StringView cmdCoolant{"0105"};
inline constexpr QLatin1StringView cmdIntakeAir{"010F"};
inline constexpr QLatin1StringView cmdReferenceTorque{"0163"};
inline constexpr QLatin1StringView cmdEcuPartNumber{"22F187"};
inline constexpr QLatin1StringView cmdEcuSwVersion{"22F189"};
inline constexpr QLatin1StringView cmdVinDid{"22F190"};
inline constexpr QLatin1StringView cmdVinMode09{"0902"};
inline constexpr QLatin1StringView cmdReadDtcStored{"03"};
inline constexpr QLatin1StringView cmdReadDtcPending{"07"};
inline constexpr QLatin1StringView cmdReadDtcPermanent{"0A"};
inline constexpr QLatin1StringView cmdReadDtcUds{"1902FF"};
inline constexpr QLatin1StringView cmdReadDtcUdsAlt{"190209"};
inline constexpr QLatin1StringView cmdClearObdDtc{"04"};
inline constexpr QLatin1StringView cmdClearUdsDtc{"14FFFFFF"};
// The adapter's own reading of its supply voltage.
inline constexpr QLatin1StringView cmdBatteryVoltage{"ATRV"};

// ---- answer text ----

// The text of one exchange's answer bytes: an ELM327 answers in lines of printable ASCII, so every
// other byte except carriage return and line feed is dropped (clones put NULs before their lines;
// line noise brings bytes above 0x7F), and so is every ">" (the prompt, and any that came before
// it). Surrounding spaces and line ends are trimmed; inner line ends stay.
QString answerText(QByteArrayView bytes);

// ---- answer extraction and hex text ----

// The payload of one ECU response in an adapter answer, single or multi-frame, with or without
// CAN headers; empty when there is none. expectedHeader is the reply identifier ("7E8", or a VAG
// module's reply identifier).
Bytes extractIsoTpPayload(QStringView raw, QStringView expectedHeader = u"7E8");

// Pairs of hex digits to bytes; a pair that is not hex is skipped, a lone last digit stands alone.
Bytes hexToBytes(QStringView hex);
// "62 FD 01": upper-case pairs joined by single spaces; the raw-frame form shown everywhere.
QString bytesToHex(const Bytes &bytes);
// One byte as two upper-case hex digits ("%02X").
QString hexByte(quint8 value);
// The value of one hex digit (either case), or -1. Inline: the answer rule runs it on every
// character of every answer.
inline int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

bool isNoDataOrError(QStringView raw);
// ISO 14229 name of a negative response code, "NRC" for codes without one.
QString nrcDescription(quint8 code);

// ---- OBD-II mode 01 ----

// Data bytes of a positive mode 01 answer for expectedPid (after 41 and the PID).
std::optional<Bytes> decodePidBytes(QStringView raw, quint8 expectedPid);

std::optional<double> decodeRpm(QStringView raw);              // 0C, rpm
std::optional<double> decodeSpeedKmh(QStringView raw);         // 0D, km/h
std::optional<double> decodeMapKpa(QStringView raw);           // 0B, kPa absolute
std::optional<double> decodeBaroKpa(QStringView raw);          // 33, kPa
std::optional<double> decodeCoolantC(QStringView raw);         // 05, °C
std::optional<double> decodeIatC(QStringView raw);             // 0F, °C
std::optional<double> decodePercentPid(QStringView raw, quint8 pid); // A·100/255, %
std::optional<double> decodeMafGramsPerSec(QStringView raw);   // 10, g/s
std::optional<double> decodeRailPressureKpa(QStringView raw);  // 23, kPa gauge
std::optional<double> decodeTorquePercent(QStringView raw);    // 62, %
std::optional<double> decodeReferenceTorqueNm(QStringView raw); // 63, Nm

// ---- adapter voltage and text identifiers ----

// The first "12.6"-style number in the answer to ATRV.
std::optional<double> decodeBatteryVoltage(QStringView raw);
// Printable text of a positive answer: sidPositive 0x62 (22 F1 87/89/90) or 0x49 (mode 09).
std::optional<QString> decodeAsciiDid(QStringView raw, quint8 sidPositive);

// ---- map read and switch ----

// Answer to 22FD01 or to the FD02 status poll.
KLReadMapOutcome decodeReadActiveMap(QStringView raw);
// Answer to a select / FD02 / hand-back request. requestedSlot: 0 = hand back, 1..5 = map;
// sentFd02Sub: the request was sent as "3101FD02%02X".
KLMapSwitchOutcome decodeMapSwitch(int requestedSlot, QStringView raw, bool sentFd02Sub);

// ---- fault codes ----

// SAE J2012 text of a two-byte trouble code ("P0087", "U0100").
QString formatSaeDtc(quint8 b1, quint8 b2);
// Answer to mode 03, 07 or 0A (mode is the one sent).
QList<KLFaultCode> decodeObdDtcs(QStringView raw, quint8 mode, KLFaultCode::Source source);
// Answer to 19 02 <mask> from the module replying on expectedHeader.
QList<KLFaultCode> decodeUds1902Dtcs(QStringView raw, QStringView expectedHeader, const QString &moduleCode,
                                     const QString &moduleName);

struct DtcCatalogueEntry
{
    QStringView code;
    QStringView description;
};
// The codes this app names itself, in code order.
std::span<const DtcCatalogueEntry> knownDtcs();
// Catalogue text, else the family text of the code's prefix; never empty.
QString lookupDtcDescription(QStringView code);

} // namespace KLObdProtocol
