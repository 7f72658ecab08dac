/*
 * Paints the round rpm gauge into the largest centred square of the item. Each paint asks
 * KLTachometerGeometry::compute for every position, angle, colour and text, then draws them back
 * to front: dial, red zone, ticks and numbers, progress arc, needle, hub and texts. Later strokes
 * cover earlier ones, so the hub is painted over the needle's root.
 */
#include "theme/InstrumentTachometer.h"

#include "theme/TachometerGeometry.h"
#include "theme/Theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cstring>

namespace {
using KLTheme::drawCentred;

// Our angles grow clockwise on screen; QPainter's grow counter-clockwise, in 1/16 degree.
void drawArc(QPainter *p, const KLTachometerGeometry &g, const KLTachometerGeometry::Arc &arc)
{
    QPen pen(arc.colour, arc.lineWidth);
    pen.setCapStyle(Qt::FlatCap);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    const QRectF box(g.centre.x() - arc.radius, g.centre.y() - arc.radius, 2 * arc.radius, 2 * arc.radius);
    // Both angles are negated to turn our clockwise degrees into QPainter's counter-clockwise
    // ones, then scaled by 16. A zone from 351° to 405° gives start −5616 and span −864, which is
    // a clockwise sweep.
    p->drawArc(box, int(std::lround(-arc.startAngle * 16)), int(std::lround(-(arc.endAngle - arc.startAngle) * 16)));
}
} // namespace

KLInstrumentTachometer::KLInstrumentTachometer(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // A transparent, non-opaque fill lets the corners of the square outside the dial show what
    // lies beneath the item.
    setOpaquePainting(false);
    setFillColor(Qt::transparent);
}

void KLInstrumentTachometer::paint(QPainter *p)
{
    // The largest square that fits, centred.
    const double side = std::min(width(), height());
    const QPointF offset((width() - side) / 2, (height() - side) / 2);
    // The geometry is worked out for a side × side square with its own origin, and the translate
    // moves it into place. For example, 300 × 200 gives side 200 and offset (50, 0).
    KLTachometerGeometry g =
        KLTachometerGeometry::compute(QSizeF(side, side), m_rpm, m_maxRpm, m_redlineStart, m_subtitle, m_activeMapLabel);
    p->translate(offset);
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::TextAntialiasing);
    const double R = g.radius;
    if (R <= 0)
        return;

    // 1. Dial
    p->setPen(Qt::NoPen);
    p->setBrush(Qt::black);
    p->drawEllipse(g.centre, R, R);
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(KLTheme::surfaceRaised(), 5));
    // The 5-wide rim pen spans R − 2.5 to R + 2.5, so the hairline sits on its inner edge.
    p->drawEllipse(g.centre, R, R);
    QColor rim = KLTheme::inkPrimary();
    rim.setAlphaF(0.26f);
    p->setPen(QPen(rim, 1));
    p->drawEllipse(g.centre, R - 2.5, R - 2.5);

    // 2. Red zone
    if (g.redZone)
        drawArc(p, g, *g.redZone);

    // 3. Ticks and their numbers
    for (const auto &t : g.ticks) {
        QPen pen(t.colour, t.lineWidth);
        pen.setCapStyle(Qt::FlatCap);
        p->setPen(pen);
        p->drawLine(g.pointAt(t.outerRadius, t.angle), g.pointAt(t.innerRadius, t.angle));
    }
    const QFont labelFont = KLTheme::figure(13, QFont::Medium);
    for (const auto &l : g.labels)
        drawCentred(p, l.text, l.centre, labelFont, l.colour);

    // 4. Progress arc
    if (g.progress)
        drawArc(p, g, *g.progress);

    // 5. Needle
    QPen needle(KLTheme::redline(), 2.6);
    needle.setCapStyle(Qt::RoundCap);
    p->setPen(needle);
    p->drawLine(g.needleTail, g.needleTip);

    // 6. Hub
    QColor hubRing = KLTheme::inkPrimary();
    hubRing.setAlphaF(0.45f);
    p->setPen(QPen(hubRing, 1.5));
    p->setBrush(KLTheme::surfaceRaised());
    p->drawEllipse(g.centre, 8, 8);

    // 7–9. Texts
    drawCentred(p, g.readout, g.readoutCentre, KLTheme::figure(g.readoutPointSize, QFont::Normal), KLTheme::inkPrimary());
    drawCentred(p, g.mapLine, g.mapLineCentre, KLTheme::system(10, QFont::DemiBold), KLTheme::inkMedium());
    drawCentred(p, g.subtitle, g.subtitleCentre, KLTheme::system(9.5, QFont::DemiBold), KLTheme::inkLow());
}
