#pragma once
#include "link/LocationPermission.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QGeoPositionInfoSource>

#include <memory>

class QGeoPositionInfo;

// The GPS speed source: turns the position source's fixes into speed samples for the drag timer
// and the GPS read-outs. Once started, updates run for the life of the object; nothing stops them.
class KLLocationSpeedProvider : public QObject
{
    Q_OBJECT
public:
    // The rate is measured over the fixes of this window.
    static constexpr double rateWindowSeconds = 3.0;

    // Takes both. A null source means the machine has none: no updates ever start, and a
    // permission backend for such a machine reports denied.
    KLLocationSpeedProvider(QGeoPositionInfoSource *source, std::unique_ptr<KLLocationPermission> permission,
                            QObject *parent = nullptr);
    ~KLLocationSpeedProvider() override;

    // The source the application uses when none is given: a real-time replay of a recorded NMEA
    // log when nmeaLogFile is set (null when the file cannot be read), else the platform's
    // default source (null when there is none).
    static QGeoPositionInfoSource *createSource(const QString &nmeaLogFile, QObject *parent = nullptr);

    bool isRunning() const { return m_isRunning; }
    double lastUpdateTime() const { return m_lastUpdateTime; }
    KLLocationPermission &permission() const { return *m_permission; }

    // Starts updates when permitted, asks for permission when not yet asked, and otherwise
    // reports why it cannot start.
    void requestPermissionAndStart();

signals:
    // One per fix: speed km/h, horizontal accuracy m (99 when unknown), update rate Hz, fix time
    // in seconds since 1970.
    void speedSample(double speedKmh, double accuracyM, double rateHz, double timestamp);
    void authStatusChanged(const QString &text, bool isActive);

private:
    void handlePermission(KLLocationPermission::Status status);
    void handlePosition(const QGeoPositionInfo &info);
    void handleError(QGeoPositionInfoSource::Error error);
    void startUpdates();

    QPointer<QGeoPositionInfoSource> m_source;
    std::unique_ptr<KLLocationPermission> m_permission;
    double m_lastUpdateTime = 0;
    QList<double> m_rateWindow;
    bool m_isRunning = false;
};
