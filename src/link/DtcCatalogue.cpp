/*
 * Provides the catalogue of known fault codes with their display texts as a compile-time array.
 * knownDtcs() hands out a read-only span over the whole array. The array has static storage, so
 * the span stays valid for the program's lifetime and the caller owns nothing. Codes starting with
 * P come before those starting with U. Entries marked "VAG —" are maker-specific. The other
 * entries carry no maker prefix.
 */
#include "link/ObdProtocol.h"

namespace KLObdProtocol {

namespace {
// Texts are shown to the user as they stand. Keep the table in code order.
constexpr DtcCatalogueEntry kKnownDtcs[] = {
    {u"P0087", u"Fuel Rail / System Pressure — Too Low"},
    {u"P0088", u"Fuel Rail / System Pressure — Too High"},
    {u"P0089", u"Fuel Pressure Regulator 1 Performance"},
    {u"P0101", u"Mass Air Flow (MAF) Circuit Range/Performance"},
    {u"P0102", u"Mass Air Flow (MAF) Sensor Circuit Low"},
    {u"P0113", u"Intake Air Temperature (IAT) Sensor 1 High"},
    {u"P0118", u"Engine Coolant Temp Sensor Circuit High"},
    {u"P0191", u"Fuel Rail Pressure Sensor Range/Performance"},
    {u"P0234", u"Turbocharger Overboost Condition"},
    {u"P0236", u"Turbocharger Boost Sensor A Range/Performance"},
    {u"P0237", u"Turbocharger Boost Sensor A Low"},
    {u"P0238", u"Turbocharger Boost Sensor A High"},
    {u"P0299", u"Turbocharger Underboost Condition"},
    {u"P0341", u"Camshaft Position Sensor A Range/Performance"},
    {u"P0380", u"Glow Plug / Heater Circuit A"},
    {u"P0401", u"Exhaust Gas Recirculation (EGR) Flow Insufficient"},
    {u"P0402", u"Exhaust Gas Recirculation (EGR) Flow Excessive"},
    {u"P0403", u"EGR Control Circuit Malfunction"},
    {u"P0404", u"EGR Control Circuit Range/Performance"},
    {u"P0405", u"EGR Sensor A Circuit Low"},
    {u"P0471", u"Exhaust Pressure Sensor A Range/Performance"},
    {u"P0472", u"Exhaust Pressure Sensor A Low"},
    {u"P0473", u"Exhaust Pressure Sensor A High"},
    {u"P0544", u"Exhaust Gas Temperature (EGT) Sensor Bank 1 Sensor 1"},
    {u"P0546", u"Exhaust Gas Temperature Sensor Circuit High"},
    {u"P0601", u"Internal Control Module Memory Checksum Error"},
    {u"P0606", u"ECM / PCM Processor Fault"},
    {u"P0671", u"Cylinder 1 Glow Plug Circuit"},
    {u"P0672", u"Cylinder 2 Glow Plug Circuit"},
    {u"P0673", u"Cylinder 3 Glow Plug Circuit"},
    {u"P0674", u"Cylinder 4 Glow Plug Circuit"},
    {u"P0675", u"Cylinder 5 Glow Plug Circuit"},
    {u"P0676", u"Cylinder 6 Glow Plug Circuit"},
    {u"P1018", u"VAG — Intake Manifold Runner Bank 2 Lower Limit Not Reached"},
    {u"P1570", u"VAG — Engine Control Module Disabled (Immobilizer)"},
    {u"P2002", u"Diesel Particulate Filter (DPF) Efficiency Below Threshold"},
    {u"P2004", u"Intake Manifold Runner Control Stuck Open Bank 1"},
    {u"P2008", u"Intake Manifold Runner Control Circuit Open Bank 1"},
    {u"P2015", u"Intake Manifold Runner Position Sensor Bank 1 Range/Perf"},
    {u"P2016", u"Intake Manifold Runner Position Sensor Bank 1 Low"},
    {u"P2020", u"Intake Manifold Runner Position Sensor Bank 2 Range/Perf"},
    {u"P2080", u"Exhaust Gas Temperature Sensor Range/Performance"},
    {u"P2100", u"Throttle Actuator Control Motor Circuit Open"},
    {u"P2102", u"Throttle Actuator Control Motor Circuit Low"},
    {u"P2108", u"Throttle Actuator Control Module Performance"},
    {u"P2181", u"Cooling System Performance"},
    {u"P2263", u"Turbocharger Boost System Performance"},
    {u"P2279", u"Intake Air System Leak"},
    {u"P242A", u"Exhaust Gas Temperature Sensor Bank 1 Sensor 3"},
    {u"P242F", u"Diesel Particulate Filter Restriction — Ash Accumulation"},
    {u"P244A", u"DPF Differential Pressure Too Low"},
    {u"P2452", u"DPF Differential Pressure Sensor A Circuit"},
    {u"P2453", u"DPF Differential Pressure Sensor A Range/Performance"},
    {u"P2454", u"DPF Differential Pressure Sensor A Low"},
    {u"P2455", u"DPF Differential Pressure Sensor A High"},
    {u"P2458", u"DPF Regeneration Duration"},
    {u"P2463", u"DPF Restriction — Soot Accumulation"},
    {u"P2563", u"Turbocharger Boost Control Position Sensor A Range/Perf"},
    {u"P3135", u"VAG — Intake Manifold Runner Control Lower Stop Not Reached"},
    {u"U0100", u"Lost Communication with ECM / PCM A"},
    {u"U0101", u"Lost Communication with TCM (Gearbox)"},
    {u"U0121", u"Lost Communication with ABS / ESP Control Module"},
};
} // namespace

// The entries follow plain character order, so "P242A" precedes "P2452" because '2' comes before
// '4' at the fourth character. A new code has to go where that comparison puts it.
std::span<const DtcCatalogueEntry> knownDtcs()
{
    // The array converts to a span covering every entry.
    return kKnownDtcs;
}

} // namespace KLObdProtocol
