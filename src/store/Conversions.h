#pragma once
#include <QString>

// Pressures in bar and the display units of the vehicle profile. The store keeps power in metric
// CV, torque in Nm and pressures in kPa; HP, lb-ft and psi exist only on screen.
namespace KLConversions {

inline constexpr double hpPerCv = 0.9863201;
inline constexpr double lbFtPerNm = 0.7375621;
inline constexpr double psiPerBar = 14.50377;

// Manifold pressure over ambient; negative below it (the display clamps).
double boostBar(double mapKpa, double baroKpa);
double railBar(double railKpa);

// Each converts only for its one exact unit text ("HP", "lb-ft", "psi"); any other text keeps
// the base unit.
double displayPower(double cv, const QString &powerUnit);
double displayTorque(double nm, const QString &torqueUnit);
// Clamped below at 0 in both units; a NaN shows as 0.
double displayBoost(double bar, const QString &boostUnit);
// The printf format the screens use for displayBoost.
QString boostFormatString(const QString &boostUnit);

} // namespace KLConversions
