/*
 * Holds a scan result exposed to QML as constant properties, with the id shown as upper-case text
 * without braces.
 */
#pragma once
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

// One BLE peripheral seen by the scan.
struct KLDiscoveredDevice {
    Q_GADGET
    Q_PROPERTY(QString id READ idText CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(int rssi MEMBER rssi CONSTANT)
    Q_PROPERTY(bool isKnownObd MEMBER isKnownObd CONSTANT)
    Q_PROPERTY(QString matchedHint MEMBER matchedHint CONSTANT)
public:
    QUuid id;
    QString name;
    // deviceFromAdvert fills this from normalisedRssi, where -99 means no reading.
    int rssi = 0;
    bool isKnownObd = false;
    QString matchedHint;

    QString idText() const { return id.toString(QUuid::WithoutBraces).toUpper(); }
    // Compares all five fields, id included.
    bool operator==(const KLDiscoveredDevice &) const = default;
};
Q_DECLARE_METATYPE(KLDiscoveredDevice)
