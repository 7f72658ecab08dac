#pragma once
#include <QObject>

// Location permission as the phone platforms have it. Qt 6.4 has no permission API, so the
// speed source asks this small interface; each platform (and each test) puts a backend behind it.
class KLLocationPermission : public QObject
{
    Q_OBJECT
public:
    enum class Status { notDetermined, restricted, denied, authorizedWhenInUse, authorizedAlways };
    Q_ENUM(Status)

    using QObject::QObject;
    ~KLLocationPermission() override;

    virtual Status status() const = 0;
    // Asks the user for when-in-use permission. The answer comes later, as statusChanged.
    virtual void requestWhenInUse() = 0;

    static bool isGranted(Status status)
    {
        return status == Status::authorizedWhenInUse || status == Status::authorizedAlways;
    }

signals:
    void statusChanged(KLLocationPermission::Status status);
};

// A desktop has no location prompt: the permission is granted exactly when there is a position
// source to use, and denied otherwise. Asking changes nothing.
class KLDesktopLocationPermission : public KLLocationPermission
{
    Q_OBJECT
public:
    explicit KLDesktopLocationPermission(bool sourceExists, QObject *parent = nullptr)
        : KLLocationPermission(parent), m_status(sourceExists ? Status::authorizedWhenInUse : Status::denied)
    {
    }

    Status status() const override { return m_status; }
    void requestWhenInUse() override {}

private:
    Status m_status;
};
