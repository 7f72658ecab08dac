#pragma once
#include <QColor>
#include <QFont>
#include <QMetaType>

// A spring of response r and damping fraction z: unit mass, stiffness (2π/r)², damping 4πz/r.
struct KLSpring {
    Q_GADGET
    Q_PROPERTY(double response MEMBER response CONSTANT)
    Q_PROPERTY(double dampingFraction MEMBER dampingFraction CONSTANT)
    Q_PROPERTY(double blendDuration MEMBER blendDuration CONSTANT)
    Q_PROPERTY(double stiffness READ stiffness CONSTANT)
    Q_PROPERTY(double damping READ damping CONSTANT)
    Q_PROPERTY(double mass READ mass CONSTANT)
public:
    double response = 0;        // seconds
    double dampingFraction = 0; // damping ratio
    double blendDuration = 0;   // 0: a new animation takes over at once

    double stiffness() const;
    double damping() const;
    double mass() const { return 1.0; }
    // Position (0 → 1) of a spring released at rest from 0 towards 1, t seconds later.
    double progress(double t) const;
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

// Large numeric read-outs: proportional face with tabular digits, so changing digits keep their place.
QFont figure(double pointSize, QFont::Weight weight);
// Labels, codes, units and console text.
QFont mono(double pointSize, QFont::Weight weight = QFont::Medium);
} // namespace KLTheme

namespace KLTheme {
// Our faces have no emoji; the "🔒" of the immobilizer badges comes from the colour emoji font.
// Called once at start, before the first text is laid out.
void installFontFallbacks();
inline constexpr char emojiFamily[] = "Noto Color Emoji";
} // namespace KLTheme
