/*
 * Works out every part of the round rpm gauge from a size and the inputs, without a painter. theta
 * turns rpm into degrees, putting 0 at 135° and maxRpm at 405°. pointAt turns a radius and angle
 * into a point about the centre, and ticks, labels, arcs and needle all go through the two. A
 * non-finite or non-positive scale or a NaN speed still yields a drawable gauge.
 */
#include "theme/TachometerGeometry.h"

#include "theme/Theme.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {
QColor withOpacity(QColor c, double opacity)
{
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

// The nearest integer, halves away from zero, as plain digits; "—" when there is no number.
QString roundedText(double v)
{
    if (!std::isfinite(v))
        return QStringLiteral("—");
    // + 0.0 turns the -0 of a small negative speed into 0.
    return QString::number(std::round(v) + 0.0, 'f', 0);
}
} // namespace

QPointF KLTachometerGeometry::pointAt(double r, double angle) const
{
    const double a = qDegreesToRadians(angle);
    // With y down, a positive sine moves the point downward, so angles grow clockwise and 90° is
    // straight below the centre.
    return centre + QPointF(r * std::cos(a), r * std::sin(a));
}

KLTachometerGeometry KLTachometerGeometry::compute(QSizeF size, double rpm, double maxRpm, double redlineStart,
                                                   const QString &subtitle, const QString &activeMapLabel)
{
    KLTachometerGeometry g;
    g.centre = QPointF(size.width() / 2, size.height() / 2);
    g.radius = std::max(0.0, 0.46 * std::min(size.width(), size.height()));
    const double R = g.radius;
    // Only a finite, positive scale has ticks, zones and an arc; anything else leaves the needle at rest.
    const bool scale = std::isfinite(maxRpm) && maxRpm > 0;
    // With maxRpm 6000, 3000 rpm gives 3000/6000 × 270 + 135 = 270°, straight up.
    const auto theta = [maxRpm](double v) { return v / maxRpm * 270 + 135; };

    if (scale) {
        const double q = redlineStart / maxRpm;
        if (q < 1) // false for NaN too
            g.redZone = Arc{R - 11, std::max(q, 0.0) * 270 + 135, 405, 6, KLTheme::redline()};

        // Ticks run from 0 to the last multiple of 250 not above maxRpm, so 6000 gives 25 ticks, 0
        // through 6000.
        const double count = std::floor(maxRpm / 250);
        if (count <= maxTicks) {
            for (int i = 0; i <= int(count); ++i) {
                const double v = 250.0 * i;
                const bool major = i % 4 == 0;
                const bool half = i % 2 == 0;
                const bool red = v >= redlineStart;
                Tick t;
                t.value = v;
                t.angle = theta(v);
                t.outerRadius = R - 7;
                // Every fourth tick (each 1000 rpm) is major and labelled, and every second one
                // (each 500 rpm) is mid-length. Measured in from the shared outer radius, they are
                // 13, 8 and 4 long.
                t.innerRadius = major ? R - 20 : half ? R - 15 : R - 11;
                t.lineWidth = major ? 2 : 1;
                t.colour = red ? KLTheme::redline() : major ? KLTheme::inkPrimary() : withOpacity(KLTheme::inkPrimary(), 0.35);
                t.major = major;
                g.ticks << t;
                // i / 4 is integer division, so the tick at 2000 rpm (i = 8) reads "2".
                if (major)
                    g.labels << Label{QString::number(i / 4), g.pointAt(R - 35, t.angle),
                                      red ? KLTheme::redline() : KLTheme::inkHigh()};
            }
        }
    }

    // The needle and arc stay on the scale; a speed that is no number rests at 0.
    double held = std::isfinite(rpm) ? rpm : 0;
    if (scale) {
        held = std::min(held, maxRpm);
        held = std::max(held, 0.0);
        g.needleAngle = theta(held);
        // No arc is made below 0.5 % of the scale; 30 rpm on 6000 gives exactly 0.005 and none.
        if (held / maxRpm > 0.005)
            g.progress = Arc{R - 23, 135, g.needleAngle, 2,
                             held >= redlineStart ? withOpacity(KLTheme::redline(), 0.75)
                                                  : withOpacity(KLTheme::inkPrimary(), 0.22)};
    }
    // Without a scale, needleAngle keeps its 135° default, the 0 rpm position.
    g.needleTail = g.pointAt(-16, g.needleAngle);
    g.needleTip = g.pointAt(R - 14, g.needleAngle);

    // The readout uses the raw rpm, so it can show values the needle is clamped away from.
    g.readout = roundedText(rpm);
    g.readoutPointSize = std::min(0.32 * R, 34.0);
    g.readoutCentre = g.centre + QPointF(0, 0.5 * R);
    g.mapLine = QStringLiteral("RPM · ") + activeMapLabel;
    g.mapLineCentre = g.centre + QPointF(0, 0.72 * R);
    g.subtitle = subtitle.toUpper();
    g.subtitleCentre = g.centre - QPointF(0, 0.34 * R);
    return g;
}
