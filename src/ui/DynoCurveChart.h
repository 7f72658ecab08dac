#pragma once
#include "store/DynoRecords.h"

#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqml.h>

// The dyno's power and torque chart: grid with the power scale, the current pull's two curves,
// a saved pull's power dashed behind them, or the hint while there is no curve. Stateless: it
// redraws from its inputs whenever one changes. Where things go is KLDynoChartGeometry's (in the
// theme, on plain samples); this item only hands it the store's records and paints.
class KLDynoCurveChart : public QQuickPaintedItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(KLDynoCurveChart)
    Q_PROPERTY(double minRpm READ minRpm WRITE setMinRpm NOTIFY inputsChanged)
    Q_PROPERTY(double maxRpm READ maxRpm WRITE setMaxRpm NOTIFY inputsChanged)
    Q_PROPERTY(double massKg READ massKg WRITE setMassKg NOTIFY inputsChanged)
    Q_PROPERTY(double peakHp READ peakHp WRITE setPeakHp NOTIFY inputsChanged)
    Q_PROPERTY(double peakNm READ peakNm WRITE setPeakNm NOTIFY inputsChanged)
    Q_PROPERTY(QList<KLDynoPoint> points READ points WRITE setPoints NOTIFY inputsChanged)
    // A dynoRun to overlay, or null.
    Q_PROPERTY(QVariant compareRun READ compareRun WRITE setCompareRun NOTIFY inputsChanged)
public:
    explicit KLDynoCurveChart(QQuickItem *parent = nullptr);

    double minRpm() const { return m_minRpm; }
    double maxRpm() const { return m_maxRpm; }
    double massKg() const { return m_massKg; }
    double peakHp() const { return m_peakHp; }
    double peakNm() const { return m_peakNm; }
    const QList<KLDynoPoint> &points() const { return m_points; }
    const QVariant &compareRun() const { return m_compareRun; }
    void setMinRpm(double v) { setNumber(m_minRpm, v); }
    void setMaxRpm(double v) { setNumber(m_maxRpm, v); }
    void setMassKg(double v) { setNumber(m_massKg, v); }
    void setPeakHp(double v) { setNumber(m_peakHp, v); }
    void setPeakNm(double v) { setNumber(m_peakNm, v); }
    void setPoints(const QList<KLDynoPoint> &v);
    void setCompareRun(const QVariant &v);

    void paint(QPainter *painter) override;

signals:
    void inputsChanged();

private:
    void setNumber(double &field, double value);
    void changed();

    double m_minRpm = 1600;
    double m_maxRpm = 4400;
    double m_massKg = 0;
    double m_peakHp = 0;
    double m_peakNm = 0;
    QList<KLDynoPoint> m_points;
    QVariant m_compareRun;
};
