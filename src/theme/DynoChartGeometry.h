#pragma once
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

// Everything the dyno power chart draws, worked out without a painter so that it can be checked by
// itself. It takes its own plain input, not the store's records: the theme depends on nothing of
// ours. Coordinates are points, y down; power in CV and torque in Nm whatever the display units.
struct KLDynoChartGeometry {
    struct Sample {
        double rpm = 0;
        double hp = 0;
        double nm = 0;
    };
    struct Input {
        double minRpm = 1600;
        double maxRpm = 4400;
        double massKg = 0;
        double peakHp = 0;
        double peakNm = 0;
        QList<Sample> points;
        std::optional<QList<Sample>> comparePoints; // set while a saved pull is overlaid
    };
    struct GridLine {
        QPointF from;
        QPointF to;
        QString label;
        QPointF labelCentre;
    };

    QRectF plot;
    double lo = 0; // the rpm window as drawn
    double hi = 0;
    double hpMax = 320;
    double nmMax = 650;
    QList<GridLine> rpmLines;   // vertical, one per 500 rpm from lo
    QList<GridLine> powerLines; // horizontal, five, labelled with the power scale
    QList<QPointF> comparePower; // dashed overlay; empty when not drawn
    QList<QPointF> torque;
    QList<QPointF> power;
    QString hint; // when there is no curve to draw
    QPointF hintCentre;

    static constexpr double leftInset = 34;
    static constexpr double topInset = 16;
    static constexpr double rightInset = 14;
    static constexpr double bottomInset = 24;
    static constexpr double rpmStep = 500;
    // A window wider than this many steps (or one that never ends) is left without its vertical
    // grid rather than drawn solid or looped over without end.
    static constexpr int maxRpmLines = 100;

    static KLDynoChartGeometry compute(QSizeF size, const Input &in);
    // A whole number as the screens show one: truncated toward zero; "—" when there is none
    // within the signed 64-bit range.
    static QString wholeText(double value);
};
