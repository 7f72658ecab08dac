/*
 * Paints the dyno chart from its property values. Each setter stores a changed value, emits
 * inputsChanged and schedules a repaint. paint() copies every input into a KLDynoChartGeometry
 * input and lets compute() place lines, labels, hint and curves for the item's size. It then draws
 * them: grid and labels with the hint alone when there is one, otherwise the compare run's power
 * dashed, then torque, then power on top.
 */
#include "ui/DynoCurveChart.h"

#include "theme/DynoChartGeometry.h"
#include "theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstring>

namespace {
using Geometry = KLDynoChartGeometry;

// Copies each point's rpm, hp and nm into a geometry sample, keeping their order.
QList<Geometry::Sample> samples(const QList<KLDynoPoint> &points)
{
    QList<Geometry::Sample> out;
    out.reserve(points.size());
    for (const KLDynoPoint &p : points)
        out.append({p.rpm, p.hp, p.nm});
    return out;
}

using KLTheme::drawCentred;

void drawPolyline(QPainter *p, const QList<QPointF> &line, const QPen &pen)
{
    // A single point gives no line, so one- and zero-point curves draw nothing.
    if (line.size() < 2)
        return;
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    p->drawPolyline(line.constData(), int(line.size()));
}
} // namespace

KLDynoCurveChart::KLDynoCurveChart(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setOpaquePainting(false);
    setFillColor(Qt::transparent);
}

void KLDynoCurveChart::setNumber(double &field, double value)
{
    // Compared bitwise, so that NaN → NaN does not repaint forever.
    if (std::memcmp(&field, &value, sizeof(double)) == 0)
        return;
    field = value;
    changed();
}

void KLDynoCurveChart::setPoints(const QList<KLDynoPoint> &v)
{
    if (m_points == v)
        return;
    m_points = v;
    changed();
}

void KLDynoCurveChart::setCompareRun(const QVariant &v)
{
    // Anything that is not a dynoRun becomes an invalid QVariant, which paint() treats as no
    // overlay; this setter repaints even when the value is unchanged.
    m_compareRun = v.canConvert<KLDynoRun>() ? v : QVariant();
    changed();
}

void KLDynoCurveChart::changed()
{
    emit inputsChanged();
    update();
}

void KLDynoCurveChart::paint(QPainter *p)
{
    Geometry::Input in;
    in.minRpm = m_minRpm;
    in.maxRpm = m_maxRpm;
    in.massKg = m_massKg;
    in.peakHp = m_peakHp;
    in.peakNm = m_peakNm;
    in.points = samples(m_points);
    if (m_compareRun.isValid())
        in.comparePoints = samples(m_compareRun.value<KLDynoRun>().points);
    const Geometry g = Geometry::compute(QSizeF(width(), height()), in);

    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::TextAntialiasing);

    // Grid and labels first, in every state.
    const QFont labelFont = KLTheme::figure(9, QFont::Normal);
    p->setPen(QPen(KLTheme::hairlineLight(), 1));
    for (const auto &l : g.rpmLines)
        p->drawLine(l.from, l.to);
    for (const auto &l : g.powerLines)
        p->drawLine(l.from, l.to);
    for (const auto &l : g.rpmLines)
        drawCentred(p, l.label, l.labelCentre, labelFont, KLTheme::inkLow());
    for (const auto &l : g.powerLines)
        drawCentred(p, l.label, l.labelCentre, labelFont, KLTheme::inkLow());

    if (!g.hint.isEmpty()) {
        // A hint wider than the plot (a long window or mass, a wide font) shrinks, then elides.
        QFont hintFont = KLTheme::system(11.5, QFont::Medium);
        // The room is the width between the plot insets less 8; on a very narrow item it clamps to
        // 0 rather than going negative.
        const double room = std::max(0.0, width() - Geometry::leftInset - Geometry::rightInset - 8);
        const double natural = QFontMetricsF(hintFont).horizontalAdvance(g.hint);
        QString hint = g.hint;
        if (natural > room) {
            // Example: a natural width of 300 in a room of 200 would scale the point size by
            // 0.667, which is floored to 0.75, and the text is then elided to 200.
            hintFont.setPointSizeF(hintFont.pointSizeF() * std::max(0.75, room / natural));
            hint = QFontMetricsF(hintFont).elidedText(hint, Qt::ElideRight, room);
        }
        drawCentred(p, hint, g.hintCentre, hintFont, KLTheme::inkLow());
        return;
    }
    QColor amber = KLTheme::warnAmber();
    amber.setAlphaF(amber.alphaF() * 0.65f);
    QPen dashed(amber, 1.8, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashed.setMiterLimit(10);
    // Qt's pattern is in pen widths; the overlay's is 5 on, 4 off in points.
    dashed.setDashPattern({5 / 1.8, 4 / 1.8});
    // Drawn in this order so the saved run sits behind and the current power curve lands on top of
    // torque.
    drawPolyline(p, g.comparePower, dashed);
    drawPolyline(p, g.torque, QPen(KLTheme::hudIce(), 2, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    drawPolyline(p, g.power, QPen(KLTheme::redline(), 2.6, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
}
