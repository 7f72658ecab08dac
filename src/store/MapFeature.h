#pragma once
#include "store/Feature.h"
#include "link/MapTypes.h"
#include "store/BusyCounter.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

// store.map: the ECU's calibration map as last read or switched, the patch's status flags, the
// map badges, and the engine-stopped confirmation that guards the immobilizer lock.
class KLMapFeature : public KLFeature
{
    Q_OBJECT
    Q_PROPERTY(bool usesFd02SubCmd READ usesFd02SubCmd NOTIFY usesFd02SubCmdChanged)
    Q_PROPERTY(int mapStatusFlags READ mapStatusFlags NOTIFY mapStatusFlagsChanged)
    Q_PROPERTY(bool coldEngineCapped READ coldEngineCapped NOTIFY coldEngineCappedChanged)
    Q_PROPERTY(bool eepromPersisted READ eepromPersisted NOTIFY eepromPersistedChanged)
    Q_PROPERTY(bool immoLockedFlag READ immoLockedFlag NOTIFY immoLockedFlagChanged)
    Q_PROPERTY(QString mapStatusText READ mapStatusText NOTIFY mapStatusTextChanged)
    Q_PROPERTY(QString mapLastRawFrame READ mapLastRawFrame NOTIFY mapLastRawFrameChanged)
    // The optional values are null in QML while unknown.
    Q_PROPERTY(QVariant requestedMapSlot READ requestedMapSlotVariant NOTIFY requestedMapSlotChanged)
    Q_PROPERTY(QVariant appliedMapSlot READ appliedMapSlotVariant NOTIFY appliedMapSlotChanged)
    Q_PROPERTY(int controlSource READ controlSourceRaw NOTIFY controlSourceChanged)
    Q_PROPERTY(QString controlSourceLabel READ controlSourceLabel NOTIFY controlSourceChanged)
    Q_PROPERTY(QVariant plexmapPatchDetected READ plexmapPatchDetectedVariant NOTIFY plexmapPatchDetectedChanged)
    Q_PROPERTY(bool isSwitchingMap READ isSwitchingMap NOTIFY isSwitchingMapChanged)
    Q_PROPERTY(bool isImmoActive READ isImmoActive NOTIFY mapBadgesChanged)
    Q_PROPERTY(QString immoLockedBadgeText READ immoLockedBadgeText NOTIFY mapBadgesChanged)
    Q_PROPERTY(QString activeMapBadge READ activeMapBadge NOTIFY mapBadgesChanged)
    Q_PROPERTY(bool isRpmConfirmedZero READ isRpmConfirmedZero NOTIFY rpmConfirmationChanged)
    Q_PROPERTY(bool canArmImmoLock READ canArmImmoLock NOTIFY rpmConfirmationChanged)
public:
    explicit KLMapFeature(QObject *parent = nullptr);

    bool usesFd02SubCmd() const { return m_usesFd02SubCmd; }
    int mapStatusFlags() const { return m_mapStatusFlags; }
    bool coldEngineCapped() const { return m_coldEngineCapped; }
    bool eepromPersisted() const { return m_eepromPersisted; }
    bool immoLockedFlag() const { return m_immoLockedFlag; }
    const QString &mapStatusText() const { return m_mapStatusText; }
    const QString &mapLastRawFrame() const { return m_mapLastRawFrame; }

    // How long a decoded 0 rpm counts as confirmation that the engine is stopped.
    static constexpr qint64 rpmConfirmationMs = 12000;

    std::optional<int> requestedMapSlot() const { return m_requestedMapSlot; }
    std::optional<int> appliedMapSlot() const { return m_appliedMapSlot; }
    KLControlSource controlSource() const { return m_controlSource; }
    std::optional<bool> plexmapPatchDetected() const { return m_plexmapPatchDetected; }
    // A map read or switch runs (overlapping ones counted).
    bool isSwitchingMap() const { return m_operations.isBusy(); }

    bool isImmoActive() const { return immoActive(m_appliedMapSlot, m_immoLockedFlag); }
    QString immoLockedBadgeText() const { return immoLockedBadgeText(m_eepromPersisted); }
    QString activeMapBadge() const { return activeMapBadge(m_appliedMapSlot, m_controlSource, m_immoLockedFlag); }
    bool isRpmConfirmedZero() const { return m_rpmConfirmedZero; }
    // The lock may be offered: connected, and the engine confirmed stopped with the car at rest.
    bool canArmImmoLock() const { return m_rpmConfirmedZero; }

    // What the derived values are made of.
    static bool immoActive(std::optional<int> appliedSlot, bool immoLockedFlag);
    static QString immoLockedBadgeText(bool eepromPersisted);
    static QString activeMapBadge(std::optional<int> appliedSlot, KLControlSource source, bool immoLockedFlag);
    struct EngineReading {
        bool connected = false;
        QDateTime lastValidRpmTime; // invalid: no rpm decoded since connecting
        double rpm = 0;
        double speedKmh = 0;
        double gpsSpeedKmh = 0;
    };
    // 0 rpm decoded within the last 12 s, 0 km/h, and GPS below 1 km/h.
    static bool rpmConfirmedZero(const EngineReading &reading, const QDateTime &now);

signals:
    void usesFd02SubCmdChanged();
    void mapStatusFlagsChanged();
    void coldEngineCappedChanged();
    void eepromPersistedChanged();
    void immoLockedFlagChanged();
    void mapStatusTextChanged();
    void mapLastRawFrameChanged();
    void requestedMapSlotChanged();
    void appliedMapSlotChanged();
    void controlSourceChanged();
    void plexmapPatchDetectedChanged();
    void isSwitchingMapChanged();
    void mapBadgesChanged();
    void rpmConfirmationChanged();

private:
    friend class KLAppStore;
    friend struct KLFeatureTestAccess;

    void setUsesFd02SubCmd(bool value) { assign(m_usesFd02SubCmd, value, &KLMapFeature::usesFd02SubCmdChanged); }
    void setMapStatusFlags(int value) { assign(m_mapStatusFlags, value, &KLMapFeature::mapStatusFlagsChanged); }
    void setColdEngineCapped(bool value) { assign(m_coldEngineCapped, value, &KLMapFeature::coldEngineCappedChanged); }
    void setEepromPersisted(bool value) { assign(m_eepromPersisted, value, &KLMapFeature::eepromPersistedChanged); }
    void setImmoLockedFlag(bool value) { assign(m_immoLockedFlag, value, &KLMapFeature::immoLockedFlagChanged); }
    void setMapStatusText(const QString &value) { assign(m_mapStatusText, value, &KLMapFeature::mapStatusTextChanged); }
    void setMapLastRawFrame(const QString &value) { assign(m_mapLastRawFrame, value, &KLMapFeature::mapLastRawFrameChanged); }
    void setRequestedMapSlot(std::optional<int> slot) { assign(m_requestedMapSlot, slot, &KLMapFeature::requestedMapSlotChanged); }
    void setAppliedMapSlot(std::optional<int> slot) { assign(m_appliedMapSlot, slot, &KLMapFeature::appliedMapSlotChanged); }
    void setControlSource(KLControlSource source) { assign(m_controlSource, source, &KLMapFeature::controlSourceChanged); }
    void setPlexmapPatchDetected(std::optional<bool> value) { assign(m_plexmapPatchDetected, value, &KLMapFeature::plexmapPatchDetectedChanged); }
    void setRpmConfirmedZero(bool value) { assign(m_rpmConfirmedZero, value, &KLMapFeature::rpmConfirmationChanged); }
    // The status flags of an answer and what they say: the cold-engine cap, the EEPROM copy and
    // the immobilizer lock (its flag, or MAP 5 reported active). Without the patch the byte is
    // kept but says none of them.
    void publishStatusFlags(quint8 flags, std::optional<int> activeMap, bool patchInstalled = true);
    KLBusyCounter &operations() { return m_operations; }

    QVariant requestedMapSlotVariant() const;
    QVariant appliedMapSlotVariant() const;
    QVariant plexmapPatchDetectedVariant() const;
    int controlSourceRaw() const { return KLControlSources::rawValue(m_controlSource); }
    QString controlSourceLabel() const { return KLControlSources::label(m_controlSource); }

    std::optional<int> m_requestedMapSlot;
    std::optional<int> m_appliedMapSlot;
    KLControlSource m_controlSource = KLControlSource::unknown;
    std::optional<bool> m_plexmapPatchDetected;
    bool m_rpmConfirmedZero = false;
    KLBusyCounter m_operations{[this] { emit isSwitchingMapChanged(); }};

    bool m_usesFd02SubCmd = false; // the patch speaks the FD02 routine form
    int m_mapStatusFlags = 0;
    bool m_coldEngineCapped = false;
    bool m_eepromPersisted = false;
    bool m_immoLockedFlag = false;
    QString m_mapStatusText = QStringLiteral("Connect adapter to query active map (22 FD 01 / FD 02 00)");
    QString m_mapLastRawFrame = QStringLiteral("—");
};
