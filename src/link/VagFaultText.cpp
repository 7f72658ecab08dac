// The texts of the VAG modules' KWP2000 fault memory: fault number, P-code, symptom, catalogue.
#include "link/VagTp20Protocol.h"

#include "link/CFormat.h"
#include "link/ObdProtocol.h"

#include <algorithm>

namespace KLVagTp20Protocol {

namespace {
// Texts are shown to the user as they stand. Keep the table in number order.
constexpr VagCatalogueEntry kKnownVagCodes[] = {
    {283, u"ABS Wheel Speed Sensor Front Left (G47)"},
    {285, u"ABS Wheel Speed Sensor Front Right (G45)"},
    {287, u"ABS Wheel Speed Sensor Rear Right (G44)"},
    {290, u"ABS Wheel Speed Sensor Rear Left (G46)"},
    {446, u"Function Limitation due to Under-Voltage"},
    {447, u"Function Limitation due to Over-Voltage"},
    {457, u"Control Module for Network / J519"},
    {466, u"Control Module for Steering Column Electronics (J527)"},
    {473, u"Control Module for Elect. Park/Hand Brake (J540)"},
    {526, u"Brake Light Switch (F)"},
    {532, u"Supply Voltage B+ Too Low / Implausible"},
    {538, u"Reference Voltage"},
    {668, u"Supply Voltage Terminal 30"},
    {710, u"Defroster Flap Positioning Motor (V107)"},
    {716, u"Air Recirculation Flap Positioning Motor (V113)"},
    {778, u"Steering Angle Sensor (G85)"},
    {819, u"High Pressure Sensor (G65) — AC Refrigerant"},
    {907, u"Intervention Load Management"},
    {1044, u"Control Module Incorrectly Coded"},
    {1117, u"Generator Terminal DF Load Signal"},
    {1271, u"Positioning Motor for Temperature Flap (V68)"},
    {1272, u"Positioning Motor for Central Flap (V70)"},
    {1273, u"Fresh Air Blower (V2)"},
    {1274, u"Air Flow Flap Positioning Motor (V71)"},
    {1312, u"Powertrain Data Bus"},
    {1314, u"Engine Control Module (ECM) — Check DTC / No Comms"},
    {1315, u"Transmission Control Module (TCM) — Check DTC"},
    {1316, u"ABS Control Module — Check DTC / No Comms"},
    {1317, u"Control Module in Instrument Cluster (J285)"},
    {1320, u"Control Module for Climatronic (J255)"},
    {1330, u"Central Control Module for Central Convenience (J393)"},
    {1423, u"Lateral Acceleration Sensor (G200)"},
    {1435, u"Brake Pressure Sensor 1 (G201)"},
    {1486, u"System Function Test Activated (ABS/ESP)"},
    {1542, u"Yaw Rate Sensor (G202)"},
    {1592, u"Air Quality Sensor (G238)"},
    {1809, u"Actuating Motor for Temperature Flap Left (V158)"},
    {1810, u"Actuating Motor for Temperature Flap Right (V159)"},
    {1826, u"Sensor for Steering Angle (G85) Supply Voltage Term 30"},
    {2071, u"Local Databus"},
    {2083, u"Message for Delay Request (Instrument / Drivetrain)"},
    {2095, u"Component Protection Active"},
    {2214, u"Tire Pressure Warning"},
    {2256, u"Quiescent Current Exceeded"},
    {2272, u"Quiescent Current Stage 1"},
    {2432, u"Supply Voltage for Left Parking Brake Motor (V282)"},
    {2433, u"Supply Voltage for Right Parking Brake Motor (V283)"},
    {2434, u"Supply Voltage for Control Module for Left Channel (EPB)"},
    {2435, u"Supply Voltage for Control Module for Right Channel (EPB)"},
    {2443, u"Control Head / Parking Brake Switch (E538)"},
    {2596, u"Rear Brake Pads Worn (EPB)"},
    {3041, u"Energy Management Active"},
    {17964, u"Charge Pressure Control — Negative Deviation (Underboost)"},
    {17965, u"Charge Pressure Control — Positive Deviation (Overboost)"},
    {17978, u"Engine Start Blocked by Immobilizer"},
    {18055, u"Check Coding of ECUs on Powertrain Data Bus (P1647)"},
    {18057, u"Powertrain Data Bus — Missing Message from ABS Controller"},
    {18058, u"Powertrain Data Bus — Missing Message from Instrument Cluster"},
    {18062, u"Please Check DTC Memory of Instrument Cluster"},
    {19557, u"Motor for Intake Manifold Flap (V157) Open/Short to Ground"},
    {19558, u"Motor for Intake Manifold Flap (V157) No Signal"},
    {19591, u"Intake Manifold Runner Control Lower Stop Not Reached"},
};

// Pairs a fault number with its P-code text for the exceptions table below.
struct PCodeEntry {
    int number;
    const char *pCode;
};
// Fault numbers whose P-code does not follow the 16384 offset rule.
constexpr PCodeEntry kVagToPCodeExact[] = {
    {17964, "P1556"}, {17965, "P1557"}, {17978, "P1570"}, {18055, "P1647"},
    {18057, "P1649"}, {18058, "P1650"}, {18062, "P1654"}, {19557, "P3101"},
    {19558, "P3102"}, {19559, "P3103"}, {19591, "P3135"},
};

// Indexed by the status byte's low seven bits; codes past the last entry are shown numerically.
constexpr const char *kSymptoms[] = {
    "Present",
    "Upper Limit Exceeded",
    "Lower Limit Exceeded",
    "Mechanical Failure",
    "No Signal / Communication",
    "No or Incorrect Basic Setting",
    "Short to Plus",
    "Short to Ground",
    "Implausible Signal",
    "Open or Short to Ground",
    "Open or Short to Plus",
    "Open Circuit",
    "Electrical Fault in Circuit",
    "Check DTC Memory",
    "Defective",
};

// Separators used inside fault descriptions.
const QString emDash = QStringLiteral(" \u2014 ");
const QString middleDot = QStringLiteral(" \u00B7 ");
} // namespace

std::span<const VagCatalogueEntry> knownVagCodes()
{
    return kKnownVagCodes;
}

// The exact table is checked first and overrides the offset rule. For example, 17964 gives P1556
// from the table, while 16804 matches no entry and gives 16804 - 16384 = 420, shown as P0420.
std::optional<QString> mapVagCodeToPCode(int vagNumber)
{
    for (const PCodeEntry &e : kVagToPCodeExact)
        if (e.number == vagNumber)
            return QString::fromLatin1(e.pCode);
    // Numbers 16384-17383 are the generic P0xxx codes offset by 0x4000.
    const int generic = vagNumber - 16384;
    // Numbers outside 16384-17383 that are not in the exact table have no P-code.
    if (generic >= 0 && generic <= 999)
        return klFormat("P%04d", generic);
    return std::nullopt;
}

// Bit 7 is dropped here because decodeKwp58Dtcs reads it as the intermittent flag. For example,
// 0x87 gives code 7 and "007 — Short to Ground", while 0x14 is past the table and gives "020 —
// Status 0x14".
QString formatVagSymptom(int status)
{
    const int code = status & 0x7F;
    if (code < int(std::size(kSymptoms)))
        return klFormat("%03d", code) + emDash + QString::fromLatin1(kSymptoms[code]);
    return klFormat("%03d", code) + emDash + klFormat("Status 0x%02X", code);
}

QString lookupVagDescription(int vagNumber, const std::optional<QString> &pCode)
{
    // lower_bound is a binary search, which is why the catalogue must stay sorted by number.
    const auto it = std::lower_bound(std::begin(kKnownVagCodes), std::end(kKnownVagCodes), vagNumber,
                                     [](const VagCatalogueEntry &e, int n) { return e.number < n; });
    if (it != std::end(kKnownVagCodes) && it->number == vagNumber)
        return it->description.toString();
    // The fallbacks run in order: catalogue text first, then the generic OBD description of the
    // P-code, then a placeholder with the five-digit number.
    if (pCode)
        return KLObdProtocol::lookupDtcDescription(*pCode);
    return klFormat("VAG Manufacturer Fault Code %05d", vagNumber);
}

QList<KLFaultCode> decodeKwp58Dtcs(const Bytes &payload, const KLVagModuleSpec &module)
{
    QList<KLFaultCode> faults;
    // The payload is 0x58, a record count, then three bytes per record: number high, number low,
    // status. A count of zero gives an empty list.
    if (payload.size() < 2 || payload[0] != 0x58 || payload[1] == 0)
        return faults;
    const int count = payload[1];
    for (int i = 0; i < count; ++i) {
        const qsizetype at = 2 + 3 * qsizetype(i);
        // For example, a count of 2 with a payload of 7 bytes: the first record starts at 2 and
        // ends at 4, which is fine; the second starts at 5, and 5 + 2 = 7 is not below 7, so only
        // one fault is returned.
        if (at + 2 >= payload.size())
            break; // fewer records than announced
        const int number = payload[at] << 8 | payload[at + 1];
        const quint8 status = payload[at + 2];
        if (number == 0 || number == 0xFFFF)
            continue;
        const std::optional<QString> pCode = mapVagCodeToPCode(number);
        // Bit 7 of the status marks an intermittent fault, and isActive is its inverse.
        const bool intermittent = status & 0x80;

        KLFaultCode f;
        // The id carries module code, number and raw status, so one number with two different
        // statuses yields two faults. For example, module code 01, number 16804 and status 0x23
        // give id TP20-01-16804-23 and code "16804 (P0420)". The description ends in "[0x41A4 ·
        // Active / Static · 035 — Status 0x23]".
        f.id = QStringLiteral("TP20-") + module.code + klFormat("-%05d-%02X", number, status);
        f.code = klFormat("%05d", number) + (pCode ? QStringLiteral(" (") + *pCode + QLatin1Char(')') : QString());
        f.source = KLFaultCode::Source::tp20;
        f.statusMask = status;
        f.description = lookupVagDescription(number, pCode) + klFormat(" [0x%04X", number) + middleDot +
                        (intermittent ? QStringLiteral("Intermittent") : QStringLiteral("Active / Static")) +
                        middleDot + formatVagSymptom(status) + QLatin1Char(']');
        f.moduleCode = module.code;
        f.moduleName = module.displayName();
        f.isActive = !intermittent;
        faults << f;
    }
    return faults;
}

} // namespace KLVagTp20Protocol
