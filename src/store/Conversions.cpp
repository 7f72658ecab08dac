/*
 * Turns stored kPa, CV and Nm values into bar and the profile's display units, and picks the
 * printf precision for boost.
 */
#include "store/Conversions.h"

#include <cmath>

namespace KLConversions {

double boostBar(double mapKpa, double baroKpa)
{
    // A MAP of 180 kPa over 100 kPa ambient gives 0.8 bar.
    return (mapKpa - baroKpa) / 100.0;
}

double railBar(double railKpa)
{
    return railKpa / 100.0;
}

double displayPower(double cv, const QString &powerUnit)
{
    return powerUnit == QLatin1String("HP") ? cv * hpPerCv : cv;
}

double displayTorque(double nm, const QString &torqueUnit)
{
    return torqueUnit == QLatin1String("lb-ft") ? nm * lbFtPerNm : nm;
}

double displayBoost(double bar, const QString &boostUnit)
{
    const double y = bar >= 0 ? bar : 0; // NaN fails the test too
    // 0.8 bar shows as about 11.6 psi.
    return boostUnit == QLatin1String("psi") ? y * psiPerBar : y;
}

QString boostFormatString(const QString &boostUnit)
{
    return boostUnit == QLatin1String("psi") ? QStringLiteral("%.1f") : QStringLiteral("%.2f");
}

} // namespace KLConversions
