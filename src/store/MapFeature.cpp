/*
 * Turns the map state into the badges, the immobilizer state and the engine-stopped check, and
 * turns an answer's status byte into its flags. The derived values are static functions of their
 * inputs, so the instance getters and any other caller run the same code. The constructor ties the
 * badge signal to each input the badges read.
 */
#include "store/MapFeature.h"

KLMapFeature::KLMapFeature(QObject *parent) : KLFeature(parent)
{
    // Any change to one of these four inputs re-emits mapBadgesChanged, so all three badge
    // properties refresh together.
    for (auto signal : {&KLMapFeature::appliedMapSlotChanged, &KLMapFeature::immoLockedFlagChanged,
                        &KLMapFeature::eepromPersistedChanged, &KLMapFeature::controlSourceChanged})
        connect(this, signal, this, &KLMapFeature::mapBadgesChanged);
}

bool KLMapFeature::immoActive(std::optional<int> appliedSlot, bool immoLockedFlag)
{
    return appliedSlot == 5 || immoLockedFlag;
}

QString KLMapFeature::immoLockedBadgeText(bool eepromPersisted)
{
    return eepromPersisted ? QStringLiteral("🔒 MAP 5 · IMMO LOCKED (EEPROM)") : QStringLiteral("🔒 MAP 5 · IMMO LOCKED");
}

QString KLMapFeature::activeMapBadge(std::optional<int> appliedSlot, KLControlSource source, bool immoLockedFlag)
{
    if (immoActive(appliedSlot, immoLockedFlag))
        return QStringLiteral("🔒 MAP 5 · IMMO");
    // With no slot known, the badge names the control source instead: the steering wheel gives
    // STALK, and any other source gives NO PATCH.
    if (!appliedSlot)
        return source == KLControlSource::steeringWheel ? QStringLiteral("STALK") : QStringLiteral("NO PATCH");
    return QStringLiteral("MAP ") + QString::number(*appliedSlot);
}

bool KLMapFeature::rpmConfirmedZero(const EngineReading &reading, const QDateTime &now)
{
    if (!reading.connected || !reading.lastValidRpmTime.isValid())
        return false;
    // An rpm reading 13000 ms old exceeds rpmConfirmationMs (12000), so the check fails even if
    // that reading was 0.
    if (reading.lastValidRpmTime.msecsTo(now) > rpmConfirmationMs)
        return false;
    return reading.rpm == 0 && reading.speedKmh == 0 && reading.gpsSpeedKmh < 1;
}

void KLMapFeature::publishStatusFlags(quint8 flags, std::optional<int> activeMap, bool patchInstalled)
{
    setMapStatusFlags(int(flags));
    // Without the patch every flag is false, though the raw byte is still published.
    setColdEngineCapped(patchInstalled && (flags & KLMapFlag::coldCapped));
    setEepromPersisted(patchInstalled && (flags & KLMapFlag::eepromPersisted));
    setImmoLockedFlag(patchInstalled && ((flags & KLMapFlag::immoArmed) || activeMap == 5));
}

QVariant KLMapFeature::requestedMapSlotVariant() const
{
    // An absent slot becomes a null QVariant, so QML sees null rather than 0.
    return m_requestedMapSlot ? QVariant(*m_requestedMapSlot) : QVariant::fromValue(nullptr);
}

QVariant KLMapFeature::appliedMapSlotVariant() const
{
    return m_appliedMapSlot ? QVariant(*m_appliedMapSlot) : QVariant::fromValue(nullptr);
}

QVariant KLMapFeature::plexmapPatchDetectedVariant() const
{
    return m_plexmapPatchDetected ? QVariant(*m_plexmapPatchDetected) : QVariant::fromValue(nullptr);
}
