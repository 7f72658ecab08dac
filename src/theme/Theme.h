#pragma once
#include <QColor>
#include <QFont>
#include <QList>
#include <QMetaType>
#include <QPointF>
#include <QVariantList>

class QPainter;

// A spring of response r and damping fraction z: unit mass, stiffness (2π/r)², damping 4πz/r.
struct KLSpring {
    Q_GADGET
    Q_PROPERTY(double response MEMBER response CONSTANT)
    Q_PROPERTY(double dampingFraction MEMBER dampingFraction CONSTANT)
    Q_PROPERTY(double blendDuration MEMBER blendDuration CONSTANT)
    Q_PROPERTY(double stiffness READ stiffness CONSTANT)
    Q_PROPERTY(double damping READ damping CONSTANT)
    Q_PROPERTY(double mass READ mass CONSTANT)
    // QML's SpringAnimation takes other parameters, so screens animate with a NumberAnimation of
    // this duration and easing (Easing.BezierSpline): a cubic fitted to progress(), within 1 %,
    // the last fraction of a percent folded into the end.
    Q_PROPERTY(int durationMs MEMBER durationMs CONSTANT)
    Q_PROPERTY(QVariantList bezierCurve READ bezierCurveVariant CONSTANT)
public:
    double response = 0;        // seconds
    double dampingFraction = 0; // damping ratio
    double blendDuration = 0;   // 0: a new animation takes over at once
    int durationMs = 0;
    QList<qreal> bezierCurve; // x1, y1, x2, y2, 1, 1

    double stiffness() const;
    double damping() const;
    double mass() const { return 1.0; }
    // Position (0 → 1) of a spring released at rest from 0 towards 1, t seconds later.
    double progress(double t) const;
    QVariantList bezierCurveVariant() const;
};
Q_DECLARE_METATYPE(KLSpring)

// The application's visual constants: a dark instrument-panel look.
namespace KLTheme {
// Colours
const QColor &canvas();
const QColor &surface();
const QColor &surfaceRaised();
const QColor &frosted();
const QColor &inkPrimary();
const QColor &inkHigh();
const QColor &inkMedium();
const QColor &inkLow();
const QColor &hairline();
const QColor &hairlineLight();
const QColor &redline();
const QColor &okGreen();
const QColor &warnAmber();
const QColor &hudIce();

// Metrics (points)
inline constexpr double radiusXS = 2;
inline constexpr double radiusSM = 4;
inline constexpr double radiusMD = 8;
inline constexpr double gutter = 18;

// Springs
const KLSpring &detentSpring();
const KLSpring &quickSnap();

// Sizes are in layout points, the unit every length of the screens is given in (one QML pixel).
// Qt sizes fonts in typographic points of 1/72 inch, which the screen's logical DPI turns into
// pixels (96 on a desktop: 4/3 px per pt), so a font of n layout points gets n × pointScale().
double pointScale();
inline double fontPoints(double layoutPoints) { return layoutPoints * pointScale(); }
// Large numeric read-outs: proportional face with tabular digits, so changing digits keep their place.
QFont figure(double size, QFont::Weight weight);
// Labels, codes, units and console text.
QFont mono(double size, QFont::Weight weight = QFont::Medium);
// Every other text: the platform's sans-serif face; tracking in layout points.
QFont system(double size, QFont::Weight weight = QFont::Normal, double tracking = 0);
// A painted label centred on a point: half its advance to the left, the middle of its ink box on
// the point (the gauge's and the dyno chart's labels).
void drawCentred(QPainter *painter, const QString &text, QPointF centre, const QFont &font, const QColor &colour);
} // namespace KLTheme

namespace KLTheme {
// Our faces have no emoji; the "🔒" of the immobilizer badges comes from the colour emoji font.
// Called once at start, before the first text is laid out.
void installFontFallbacks();
inline constexpr char emojiFamily[] = "Noto Color Emoji";
} // namespace KLTheme
