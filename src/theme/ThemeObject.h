/*
 * Exposes KLTheme to QML as one QObject. Each colour, metric and spring is a CONSTANT property
 * whose getter forwards to the matching KLTheme function or constant. The three font factories and
 * fontPoints are invokable, and none of them keeps state here. Since no value changes while
 * running, no property has a change signal.
 */
#pragma once
#include "theme/Theme.h"

#include <QColor>
#include <QFont>
#include <QObject>

// KLTheme as one read-only object for QML (registered once as the "Theme" singleton).
class KLThemeObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QColor canvas READ canvas CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor surfaceRaised READ surfaceRaised CONSTANT)
    Q_PROPERTY(QColor frosted READ frosted CONSTANT)
    Q_PROPERTY(QColor inkPrimary READ inkPrimary CONSTANT)
    Q_PROPERTY(QColor inkHigh READ inkHigh CONSTANT)
    Q_PROPERTY(QColor inkMedium READ inkMedium CONSTANT)
    Q_PROPERTY(QColor inkLow READ inkLow CONSTANT)
    Q_PROPERTY(QColor hairline READ hairline CONSTANT)
    Q_PROPERTY(QColor hairlineLight READ hairlineLight CONSTANT)
    Q_PROPERTY(QColor redline READ redline CONSTANT)
    Q_PROPERTY(QColor okGreen READ okGreen CONSTANT)
    Q_PROPERTY(QColor warnAmber READ warnAmber CONSTANT)
    Q_PROPERTY(QColor hudIce READ hudIce CONSTANT)
    Q_PROPERTY(double radiusXS READ radiusXS CONSTANT)
    Q_PROPERTY(double radiusSM READ radiusSM CONSTANT)
    Q_PROPERTY(double radiusMD READ radiusMD CONSTANT)
    Q_PROPERTY(double gutter READ gutter CONSTANT)
    Q_PROPERTY(KLSpring detentSpring READ detentSpring CONSTANT)
    Q_PROPERTY(KLSpring quickSnap READ quickSnap CONSTANT)
public:
    using QObject::QObject;

    // Each colour is returned as a QColor value, so QML gets its own value and not a reference
    // into the cached statics.
    QColor canvas() const { return KLTheme::canvas(); }
    QColor surface() const { return KLTheme::surface(); }
    QColor surfaceRaised() const { return KLTheme::surfaceRaised(); }
    QColor frosted() const { return KLTheme::frosted(); }
    QColor inkPrimary() const { return KLTheme::inkPrimary(); }
    QColor inkHigh() const { return KLTheme::inkHigh(); }
    QColor inkMedium() const { return KLTheme::inkMedium(); }
    QColor inkLow() const { return KLTheme::inkLow(); }
    QColor hairline() const { return KLTheme::hairline(); }
    QColor hairlineLight() const { return KLTheme::hairlineLight(); }
    QColor redline() const { return KLTheme::redline(); }
    QColor okGreen() const { return KLTheme::okGreen(); }
    QColor warnAmber() const { return KLTheme::warnAmber(); }
    QColor hudIce() const { return KLTheme::hudIce(); }
    double radiusXS() const { return KLTheme::radiusXS; }
    double radiusSM() const { return KLTheme::radiusSM; }
    double radiusMD() const { return KLTheme::radiusMD; }
    double gutter() const { return KLTheme::gutter; }
    // KLSpring is a Q_GADGET, so QML reads response, durationMs, bezierCurve and the other
    // properties straight off the returned value.
    KLSpring detentSpring() const { return KLTheme::detentSpring(); }
    KLSpring quickSnap() const { return KLTheme::quickSnap(); }

    // Sizes and tracking in layout points (QML pixels); QFont weights are 100-900, as in QML's
    // Font.Weight values.
    Q_INVOKABLE QFont figure(double size, int weight) const
    {
        // The int is cast to QFont::Weight without a check, so a number between the named weights
        // goes through as it is.
        return KLTheme::figure(size, QFont::Weight(weight));
    }
    Q_INVOKABLE QFont mono(double size, int weight = QFont::Medium) const
    {
        return KLTheme::mono(size, QFont::Weight(weight));
    }
    Q_INVOKABLE QFont system(double size, int weight = QFont::Normal, double tracking = 0) const
    {
        return KLTheme::system(size, QFont::Weight(weight), tracking);
    }
    // A font.pointSize (or minimumPointSize) for a size in layout points.
    Q_INVOKABLE double fontPoints(double size) const { return KLTheme::fontPoints(size); }
};
