#pragma once
#include "store/Feature.h"
#include <QString>

// store.drag: the drag timer and its GPS speed source.
class KLDragFeature : public KLFeature
{
    Q_OBJECT
    Q_PROPERTY(double gpsSpeedKmh READ gpsSpeedKmh NOTIFY gpsSpeedKmhChanged)
    Q_PROPERTY(double gpsAccuracyM READ gpsAccuracyM NOTIFY gpsAccuracyMChanged)
    Q_PROPERTY(double gpsHz READ gpsHz NOTIFY gpsHzChanged)
    Q_PROPERTY(QString gpsStatusText READ gpsStatusText NOTIFY gpsStatusTextChanged)
    Q_PROPERTY(bool gpsAuthorized READ gpsAuthorized NOTIFY gpsAuthorizedChanged)
public:
    using KLFeature::KLFeature;

    double gpsSpeedKmh() const { return m_gpsSpeedKmh; }
    double gpsAccuracyM() const { return m_gpsAccuracyM; }
    double gpsHz() const { return m_gpsHz; }
    const QString &gpsStatusText() const { return m_gpsStatusText; }
    bool gpsAuthorized() const { return m_gpsAuthorized; }

signals:
    void gpsSpeedKmhChanged();
    void gpsAccuracyMChanged();
    void gpsHzChanged();
    void gpsStatusTextChanged();
    void gpsAuthorizedChanged();

private:
    friend class KLAppStore;
    friend struct KLFeatureTestAccess;

    void setGpsSpeedKmh(double value) { assign(m_gpsSpeedKmh, value, &KLDragFeature::gpsSpeedKmhChanged); }
    void setGpsAccuracyM(double value) { assign(m_gpsAccuracyM, value, &KLDragFeature::gpsAccuracyMChanged); }
    void setGpsHz(double value) { assign(m_gpsHz, value, &KLDragFeature::gpsHzChanged); }
    void setGpsStatusText(const QString &value) { assign(m_gpsStatusText, value, &KLDragFeature::gpsStatusTextChanged); }
    void setGpsAuthorized(bool value) { assign(m_gpsAuthorized, value, &KLDragFeature::gpsAuthorizedChanged); }

    double m_gpsSpeedKmh = 0;
    double m_gpsAccuracyM = 99; // horizontal accuracy
    double m_gpsHz = 0; // update rate
    QString m_gpsStatusText = QStringLiteral("GPS Standby");
    bool m_gpsAuthorized = false; // permitted and running
};
