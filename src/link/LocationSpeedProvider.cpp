#include "link/LocationSpeedProvider.h"

#include <QFile>
#include <QGeoPositionInfo>
#include <QNmeaPositionInfoSource>

namespace {
QString errorDescription(QGeoPositionInfoSource::Error error)
{
    switch (error) {
    case QGeoPositionInfoSource::AccessError: return QStringLiteral("Location access denied");
    case QGeoPositionInfoSource::ClosedError: return QStringLiteral("Location source closed");
    case QGeoPositionInfoSource::UpdateTimeoutError: return QStringLiteral("No fix in time");
    case QGeoPositionInfoSource::NoError: return QStringLiteral("No error");
    case QGeoPositionInfoSource::UnknownSourceError: break;
    }
    return QStringLiteral("Unknown location error");
}
} // namespace

KLLocationSpeedProvider::KLLocationSpeedProvider(QGeoPositionInfoSource *source,
                                                 std::unique_ptr<KLLocationPermission> permission, QObject *parent)
    : QObject(parent), m_source(source), m_permission(std::move(permission))
{
    if (!m_permission)
        m_permission = std::make_unique<KLDesktopLocationPermission>(source != nullptr);
    if (m_source) {
        m_source->setParent(this);
        // Every fix, from every method the source has: the timer wants the freshest speed.
        m_source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
        m_source->setUpdateInterval(0);
        connect(m_source, &QGeoPositionInfoSource::positionUpdated, this, &KLLocationSpeedProvider::handlePosition);
        connect(m_source, &QGeoPositionInfoSource::errorOccurred, this, &KLLocationSpeedProvider::handleError);
    }
    connect(m_permission.get(), &KLLocationPermission::statusChanged, this, &KLLocationSpeedProvider::handlePermission);
    // A phone reports the permission once as soon as someone listens; the desktop and test
    // backends are told to do the same from the event loop.
    QMetaObject::invokeMethod(this, [this] { handlePermission(m_permission->status()); }, Qt::QueuedConnection);
}

KLLocationSpeedProvider::~KLLocationSpeedProvider() = default;

QGeoPositionInfoSource *KLLocationSpeedProvider::createSource(const QString &nmeaLogFile, QObject *parent)
{
    if (nmeaLogFile.isEmpty())
        return QGeoPositionInfoSource::createDefaultSource(parent);
    auto file = std::make_unique<QFile>(nmeaLogFile);
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    // Simulation mode replays the fixes at the pace of their own time stamps.
    auto *source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode, parent);
    // A typical receiver's range error, so that the log's HDOP gives a horizontal accuracy
    // (Qt reports 2 x HDOP x this).
    source->setUserEquivalentRangeError(2.5);
    file->setParent(source);
    source->setDevice(file.release());
    return source;
}

void KLLocationSpeedProvider::requestPermissionAndStart()
{
    const auto status = m_permission->status();
    if (KLLocationPermission::isGranted(status)) {
        startUpdates();
        return;
    }
    if (status == KLLocationPermission::Status::notDetermined) {
        m_permission->requestWhenInUse();
        return;
    }
    emit authStatusChanged(QStringLiteral("GPS Permission Denied — enable in iOS Settings"), false);
}

void KLLocationSpeedProvider::handlePermission(KLLocationPermission::Status status)
{
    switch (status) {
    case KLLocationPermission::Status::denied:
    case KLLocationPermission::Status::restricted:
        emit authStatusChanged(QStringLiteral("GPS Permission Denied"), false);
        return;
    case KLLocationPermission::Status::authorizedWhenInUse:
    case KLLocationPermission::Status::authorizedAlways:
        emit authStatusChanged(QStringLiteral("GPS Authorized"), true);
        startUpdates();
        return;
    case KLLocationPermission::Status::notDetermined:
        emit authStatusChanged(QStringLiteral("GPS Permission Pending"), false);
        return;
    }
}

void KLLocationSpeedProvider::startUpdates()
{
    // A permission without a source (a backend that grants regardless) has nothing to start.
    if (m_isRunning || !m_source)
        return;
    m_isRunning = true;
    m_rateWindow.clear();
    m_source->startUpdates();
    emit authStatusChanged(QStringLiteral("GPS Active (BestForNavigation)"), true);
}

void KLLocationSpeedProvider::handlePosition(const QGeoPositionInfo &info)
{
    if (!info.isValid())
        return;
    const double t = double(info.timestamp().toMSecsSinceEpoch()) / 1000.0;
    m_rateWindow.append(t);
    m_rateWindow.removeIf([t](double x) { return t - x > rateWindowSeconds; });
    const qsizetype n = m_rateWindow.size();
    const double first = m_rateWindow.isEmpty() ? t : m_rateWindow.first();
    const double rate = (n >= 2 && first < t) ? double(n - 1) / (t - first) : 1.0;

    // Without a reading (or with the platform's negative "none") the speed counts as standing
    // and the accuracy as poor.
    double speedMs = info.hasAttribute(QGeoPositionInfo::GroundSpeed) ? info.attribute(QGeoPositionInfo::GroundSpeed) : -1;
    if (!(speedMs >= 0))
        speedMs = 0;
    double accuracy = info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy)
                          ? info.attribute(QGeoPositionInfo::HorizontalAccuracy)
                          : -1;
    if (!(accuracy >= 0))
        accuracy = 99;

    m_lastUpdateTime = t;
    emit speedSample(speedMs * 3.6, accuracy, rate, t);
}

void KLLocationSpeedProvider::handleError(QGeoPositionInfoSource::Error error)
{
    if (error == QGeoPositionInfoSource::NoError)
        return;
    emit authStatusChanged(QStringLiteral("GPS Error: ") + errorDescription(error), false);
}
