/*
 * Holds the shared look behind the gauges and screens. Colours and two spring presets are
 * function-local statics, built on first call. Font factories scale layout sizes by pointScale,
 * and there is also the emoji fallback and centred text drawing. KLSpring turns response and
 * damping fraction into stiffness, damping and a closed-form step response.
 */
#include "theme/Theme.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>


#include <cmath>
#include <numbers>

namespace {
QColor rgb(int r, int g, int b, double opacity = 1.0)
{
    QColor c(r, g, b);
    c.setAlphaF(float(opacity));
    return c;
}
} // namespace

double KLSpring::stiffness() const
{
    // The angular frequency 2π/response, squared, over unit mass. Response 0.32 gives about 19.6
    // rad/s and a stiffness near 385.
    const double w = 2.0 * std::numbers::pi / response;
    return w * w;
}

double KLSpring::damping() const
{
    // Equal to 2 · z · w0 for unit mass.
    return 4.0 * std::numbers::pi * dampingFraction / response;
}

double KLSpring::progress(double t) const
{
    // Before release, the spring is still at 0.
    if (t <= 0)
        return 0;
    const double w0 = 2.0 * std::numbers::pi / response;
    const double z = dampingFraction;
    // Below a ratio of 1, the response oscillates at the damped frequency wd. Any ratio of 1 or
    // more takes the critically damped curve under it.
    if (z < 1.0) {
        const double wd = w0 * std::sqrt(1.0 - z * z);
        return 1.0 - std::exp(-z * w0 * t) * (std::cos(wd * t) + (z * w0 / wd) * std::sin(wd * t));
    }
    return 1.0 - std::exp(-w0 * t) * (1.0 + w0 * t); // critically damped
}

QVariantList KLSpring::bezierCurveVariant() const
{
    QVariantList list;
    for (qreal v : bezierCurve)
        list << v;
    return list;
}

namespace KLTheme {
// Function-local statics: built once on first use, thread-safe by the language.
#define KL_COLOUR(name, ...)                                                                                           \
    const QColor &name()                                                                                               \
    {                                                                                                                  \
        static const QColor c = rgb(__VA_ARGS__);                                                                      \
        return c;                                                                                                      \
    }
KL_COLOUR(canvas, 1, 2, 5)
KL_COLOUR(surface, 20, 21, 24)
KL_COLOUR(surfaceRaised, 29, 31, 36)
KL_COLOUR(frosted, 107, 107, 112, 0.22)
KL_COLOUR(inkPrimary, 250, 251, 255)
KL_COLOUR(inkHigh, 245, 245, 248, 0.72)
KL_COLOUR(inkMedium, 245, 245, 248, 0.56)
KL_COLOUR(inkLow, 245, 245, 248, 0.42)
KL_COLOUR(hairline, 156, 156, 160, 0.24)
KL_COLOUR(hairlineLight, 156, 156, 160, 0.14)
KL_COLOUR(redline, 213, 0, 28)
KL_COLOUR(okGreen, 52, 211, 153)
KL_COLOUR(warnAmber, 251, 191, 36)
KL_COLOUR(hudIce, 129, 196, 255)
#undef KL_COLOUR

const KLSpring &detentSpring()
{
    // Fields in declaration order are response, dampingFraction, blendDuration, durationMs and
    // bezierCurve.
    static const KLSpring s{0.32, 0.82, 0, 288, {0.233, 0.103, 0.241, 1.096, 1, 1}};
    return s;
}

const KLSpring &quickSnap()
{
    static const KLSpring s{0.22, 0.88, 0, 198, {0.225, 0.098, 0.244, 1.038, 1, 1}};
    return s;
}

double pointScale()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // With no screen, or a non-positive DPI, the scale is 1. At 96 DPI it is 0.75, so 16 layout
    // points become 12 typographic points.
    const double dpi = screen ? screen->logicalDotsPerInchY() : 72.0;
    return dpi > 0 ? 72.0 / dpi : 1.0;
}

QFont system(double size, QFont::Weight weight, double tracking)
{
    QFont f = QGuiApplication::font();
    f.setPointSizeF(fontPoints(size));
    f.setWeight(weight);
    // Zero tracking leaves the face's own spacing untouched.
    if (tracking != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return f;
}

QFont figure(double size, QFont::Weight weight)
{
    // DejaVu Sans draws every digit on the same advance, which is what tabular digits need
    // (Qt 6.4 cannot switch the OpenType "tnum" feature on).
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(fontPoints(size));
    f.setWeight(weight);
    return f;
}

QFont mono(double size, QFont::Weight weight)
{
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
    f.setPointSizeF(fontPoints(size));
    f.setWeight(weight);
    return f;
}
} // namespace KLTheme

void KLTheme::installFontFallbacks()
{
    // Only behind real faces: a generic name ("Sans Serif") resolves through its substitutes
    // first, and the emoji font has digits and a space of its own that would then win.
    const QString emoji = QString::fromLatin1(emojiFamily);
    for (const QString &family : {QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans Mono")})
        if (!QFont::substitutes(family).contains(emoji))
            QFont::insertSubstitution(family, emoji);
}

void KLTheme::drawCentred(QPainter *painter, const QString &text, QPointF centre, const QFont &font, const QColor &colour)
{
    painter->setFont(font);
    painter->setPen(colour);
    const QFontMetricsF m(font);
    const double w = m.horizontalAdvance(text);
    // The text starts half its advance left of the point, with the baseline (ascent − descent)/2
    // below it. With ascent 12 and descent 3, the baseline is 4.5 under the centre, which puts the
    // middle of the ascent-to-descent box on the point.
    painter->drawText(QPointF(centre.x() - w / 2, centre.y() + (m.ascent() - m.descent()) / 2), text);
}
