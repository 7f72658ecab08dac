#include "theme/Theme.h"

#include <QGuiApplication>
#include <QStringList>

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
    const double w = 2.0 * std::numbers::pi / response;
    return w * w;
}

double KLSpring::damping() const
{
    return 4.0 * std::numbers::pi * dampingFraction / response;
}

double KLSpring::progress(double t) const
{
    if (t <= 0)
        return 0;
    const double w0 = 2.0 * std::numbers::pi / response;
    const double z = dampingFraction;
    if (z < 1.0) {
        const double wd = w0 * std::sqrt(1.0 - z * z);
        return 1.0 - std::exp(-z * w0 * t) * (std::cos(wd * t) + (z * w0 / wd) * std::sin(wd * t));
    }
    return 1.0 - std::exp(-w0 * t) * (1.0 + w0 * t); // critically damped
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
    static const KLSpring s{0.32, 0.82, 0};
    return s;
}

const KLSpring &quickSnap()
{
    static const KLSpring s{0.22, 0.88, 0};
    return s;
}

QFont figure(double pointSize, QFont::Weight weight)
{
    // DejaVu Sans draws every digit on the same advance, which is what tabular digits need
    // (Qt 6.4 cannot switch the OpenType "tnum" feature on).
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(pointSize);
    f.setWeight(weight);
    return f;
}

QFont mono(double pointSize, QFont::Weight weight)
{
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
    f.setPointSizeF(pointSize);
    f.setWeight(weight);
    return f;
}
} // namespace KLTheme

void KLTheme::installFontFallbacks()
{
    const QString emoji = QString::fromLatin1(emojiFamily);
    const QStringList families{QGuiApplication::font().family(), QStringLiteral("DejaVu Sans"),
                               QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Sans Serif"),
                               QStringLiteral("Monospace")};
    for (const QString &family : families)
        if (!QFont::substitutes(family).contains(emoji))
            QFont::insertSubstitution(family, emoji);
}
