#pragma once
#include "link/MapTypes.h"

#include <QObject>
#include <QString>
#include <QtQml/qqml.h>

#include <optional>

// One calibration slot's texts for a screen, by its number: `KLMapSlotInfo { slot: 3 }`. A
// number that names no slot (0 for none) gives empty texts and `valid` false.
class KLMapSlotInfo : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int slot READ slot WRITE setSlot NOTIFY slotChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY slotChanged)
    Q_PROPERTY(QString code READ code NOTIFY slotChanged)
    Q_PROPERTY(QString shortCode READ shortCode NOTIFY slotChanged)
    Q_PROPERTY(QString title READ title NOTIFY slotChanged)
    Q_PROPERTY(QString specLine READ specLine NOTIFY slotChanged)
    Q_PROPERTY(QString stalkRpmTag READ stalkRpmTag NOTIFY slotChanged)
    Q_PROPERTY(QString udsDisplayFrame READ udsDisplayFrame NOTIFY slotChanged)
public:
    using QObject::QObject;

    int slot() const { return m_slot; }
    void setSlot(int slot);
    bool valid() const { return m_mapSlot.has_value(); }
    QString code() const;
    QString shortCode() const;
    QString title() const;
    QString specLine() const;
    QString stalkRpmTag() const;
    QString udsDisplayFrame() const;

signals:
    void slotChanged();

private:
    int m_slot = 0;
    std::optional<KLMapSlot> m_mapSlot;
};
