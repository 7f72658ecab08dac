#pragma once
#include <QColor>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

// Everything the round rpm gauge draws, worked out without a painter so that it can be checked
// by itself. Angles are degrees, 0° pointing right and growing clockwise on screen (y down):
// 0 rpm sits at 135°, the full scale at 405°.
struct KLTachometerGeometry {
    struct Tick {
        double value = 0; // rpm
        double angle = 0;
        double innerRadius = 0;
        double outerRadius = 0;
        double lineWidth = 1;
        QColor colour;
        bool major = false;
    };
    struct Label {
        QString text;
        QPointF centre;
        QColor colour;
    };
    struct Arc {
        double radius = 0;
        double startAngle = 0;
        double endAngle = 0;
        double lineWidth = 1;
        QColor colour;
    };

    QPointF centre;
    double radius = 0; // of the dial

    std::optional<Arc> redZone;
    QList<Tick> ticks;
    QList<Label> labels; // one per major tick
    std::optional<Arc> progress;
    double needleAngle = 135;
    QPointF needleTail; // behind the centre
    QPointF needleTip;

    QString readout; // the rounded rpm, unclamped
    double readoutPointSize = 0;
    QPointF readoutCentre;
    QString mapLine; // "RPM · " + the map label
    QPointF mapLineCentre;
    QString subtitle; // upper-cased
    QPointF subtitleCentre;

    // Beyond this many ticks (a 100 000 rpm scale) the scale is left bare rather than drawn solid.
    static constexpr int maxTicks = 400;

    static KLTachometerGeometry compute(QSizeF size, double rpm, double maxRpm, double redlineStart,
                                        const QString &subtitle, const QString &activeMapLabel);
    // A point at radius r and angle θ around the centre.
    QPointF pointAt(double r, double angle) const;
};
