#pragma once
#include "link/LocationPermission.h"

#include <QDateTime>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>

#include <optional>

// A position source the test feeds by hand: each fix() is one report, delivered at once.
class KLFakePositionSource : public QGeoPositionInfoSource
{
    Q_OBJECT
public:
    explicit KLFakePositionSource(QObject *parent = nullptr) : QGeoPositionInfoSource(parent) {}

    int startCount = 0;
    int stopCount = 0;

    // speedMs or accuracyM below 0: the fix has no such reading.
    void fix(double speedMs, double accuracyM, const QDateTime &time)
    {
        QGeoPositionInfo info(QGeoCoordinate(48.1, 11.5), time);
        if (speedMs >= 0)
            info.setAttribute(QGeoPositionInfo::GroundSpeed, speedMs);
        if (accuracyM >= 0)
            info.setAttribute(QGeoPositionInfo::HorizontalAccuracy, accuracyM);
        m_last = info;
        emit positionUpdated(info);
    }
    void fail(Error error)
    {
        m_error = error;
        emit errorOccurred(error);
    }

    QGeoPositionInfo lastKnownPosition(bool = false) const override { return m_last; }
    PositioningMethods supportedPositioningMethods() const override { return AllPositioningMethods; }
    int minimumUpdateInterval() const override { return 0; }
    Error error() const override { return m_error; }
    void startUpdates() override { ++startCount; }
    void stopUpdates() override { ++stopCount; }
    void requestUpdate(int = 0) override {}

private:
    QGeoPositionInfo m_last;
    Error m_error = NoError;
};

// A permission the test sets. A request is counted and, when `answer` is set, answered from the
// event loop like a user tapping the system prompt.
class KLFakeLocationPermission : public KLLocationPermission
{
    Q_OBJECT
public:
    explicit KLFakeLocationPermission(Status initial = Status::notDetermined, QObject *parent = nullptr)
        : KLLocationPermission(parent), m_status(initial)
    {
    }

    int requests = 0;
    std::optional<Status> answer;

    Status status() const override { return m_status; }
    void requestWhenInUse() override
    {
        ++requests;
        if (answer)
            QMetaObject::invokeMethod(this, [this, a = *answer] { setStatus(a); }, Qt::QueuedConnection);
    }
    // The platform reports a change now.
    void setStatus(Status status)
    {
        m_status = status;
        emit statusChanged(status);
    }

private:
    Status m_status;
};
