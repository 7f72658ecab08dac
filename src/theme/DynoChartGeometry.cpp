#include "theme/DynoChartGeometry.h"

#include <algorithm>
#include <cmath>

namespace {
// Into 0…1; a value that is no number goes to the far end.
double clampUnit(double v)
{
    return std::isnan(v) ? 1.0 : std::clamp(v, 0.0, 1.0);
}

// The scale's top: 15 % above the peak, never below the floor.
double scaleMax(double peak, double floor)
{
    const double top = std::ceil(peak * 1.15);
    return std::isnan(top) ? floor : std::max(top, floor);
}
} // namespace

QString KLDynoChartGeometry::wholeText(double value)
{
    // 2^63: the first double beyond the signed 64-bit range.
    if (!std::isfinite(value) || std::abs(value) >= 9223372036854775808.0)
        return QStringLiteral("—");
    return QString::number(qint64(std::trunc(value)));
}

KLDynoChartGeometry KLDynoChartGeometry::compute(QSizeF size, const Input &in)
{
    KLDynoChartGeometry g;
    const double plotW = std::max(0.0, size.width() - leftInset - rightInset);
    const double plotH = std::max(0.0, size.height() - topInset - bottomInset);
    g.plot = QRectF(leftInset, topInset, plotW, plotH);

    g.lo = in.minRpm;
    g.hi = in.maxRpm >= g.lo + rpmStep ? in.maxRpm : g.lo + rpmStep;
    const double span = g.hi - g.lo;
    const auto x = [&](double rpm) { return leftInset + plotW * clampUnit((rpm - g.lo) / span); };

    // Vertical grid: from lo every 500 rpm up to hi. With bounds that are no numbers, or so large
    // that adding 500 no longer moves them, the count below would never end: the cap stops it.
    if (std::isfinite(g.lo) && std::isfinite(g.hi)) {
        QList<GridLine> lines;
        for (int k = 0;; ++k) {
            const double r = g.lo + rpmStep * k;
            if (r > g.hi)
                break;
            if (k == maxRpmLines) {
                lines.clear();
                break;
            }
            const double px = x(r);
            lines.append({QPointF(px, topInset), QPointF(px, topInset + plotH),
                          wholeText(std::trunc(r / 100) * 100), QPointF(px, topInset + plotH + 11)});
        }
        g.rpmLines = lines;
    }

    g.hpMax = scaleMax(in.peakHp, 320);
    g.nmMax = scaleMax(in.peakNm, 650);
    for (int i = 0; i <= 4; ++i) {
        const double py = topInset + plotH * (1 - i / 4.0);
        g.powerLines.append({QPointF(leftInset, py), QPointF(leftInset + plotW, py), wholeText(g.hpMax * i / 4),
                             QPointF(16, py)});
    }

    const auto y = [&](double v, double m) { return topInset + plotH * (1 - clampUnit(v / m)); };
    if (in.points.size() > 1) {
        if (in.comparePoints && in.comparePoints->size() > 1)
            for (const Sample &s : *in.comparePoints)
                g.comparePower.append(QPointF(x(s.rpm), y(s.hp, g.hpMax)));
        for (const Sample &s : in.points) {
            g.torque.append(QPointF(x(s.rpm), y(s.nm, g.nmMax)));
            g.power.append(QPointF(x(s.rpm), y(s.hp, g.hpMax)));
        }
    } else {
        g.hint = QStringLiteral("Arm pull & run WOT 3rd/4th gear (%1–%2 RPM · %3 kg)")
                     .arg(wholeText(g.lo), wholeText(g.hi), wholeText(in.massKg));
        g.hintCentre = QPointF(leftInset + plotW / 2, topInset + plotH / 2);
    }
    return g;
}
