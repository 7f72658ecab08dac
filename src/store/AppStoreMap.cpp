// Reading and switching the ECU's calibration map, with the immobilizer gate.
#include "store/AppStore.h"

#include "link/ObdProtocol.h"
#include "link/VciTransport.h"

namespace P = KLObdProtocol;
using Tone = KLToastMessage::Tone;

namespace {
// The FD02 routine form carries the slot after the FD 02 bytes. The select form of MAP 2,
// "3101FD02", shares the prefix but is not that form.
bool isFd02Form(const QString &cmd)
{
    return cmd.startsWith(QLatin1String("3101FD02")) && cmd.size() > 8;
}
} // namespace

// ---- derived values --------------------------------------------------------------------------

bool KLAppStore::isImmoActive() const
{
    return m_appliedMapSlot == 5 || m_immoLockedFlag;
}

QString KLAppStore::immoLockedBadgeText() const
{
    return m_eepromPersisted ? QStringLiteral("🔒 MAP 5 · IMMO LOCKED (EEPROM)") : QStringLiteral("🔒 MAP 5 · IMMO LOCKED");
}

QString KLAppStore::activeMapBadge() const
{
    if (isImmoActive())
        return QStringLiteral("🔒 MAP 5 · IMMO");
    if (!m_appliedMapSlot)
        return m_controlSource == KLControlSource::steeringWheel ? QStringLiteral("STALK") : QStringLiteral("NO PATCH");
    return QStringLiteral("MAP ") + QString::number(*m_appliedMapSlot);
}

bool KLAppStore::isRpmConfirmedZero() const
{
    if (!m_isConnected || !m_lastValidRpmTime.isValid())
        return false;
    if (m_lastValidRpmTime.msecsTo(m_clock->now()) > rpmConfirmationMs)
        return false;
    return m_rpm == 0 && m_speedKmh == 0 && m_gpsSpeedKmh < 1;
}

bool KLAppStore::canArmImmoLock() const
{
    return m_isConnected && isRpmConfirmedZero() && m_rpm == 0 && m_speedKmh == 0 && m_gpsSpeedKmh < 1;
}

void KLAppStore::wireDerivedValues()
{
    for (auto signal : {&KLAppStore::appliedMapSlotChanged, &KLAppStore::immoLockedFlagChanged,
                        &KLAppStore::eepromPersistedChanged, &KLAppStore::controlSourceChanged})
        connect(this, signal, this, &KLAppStore::mapBadgesChanged);
    for (auto signal : {&KLAppStore::isConnectedChanged, &KLAppStore::lastValidRpmTimeChanged, &KLAppStore::rpmChanged,
                        &KLAppStore::speedKmhChanged, &KLAppStore::gpsSpeedKmhChanged})
        connect(this, signal, this, &KLAppStore::watchRpmConfirmation);
    m_adapterLease.setOnChanged([this] { emit pausePollingForExclusiveCmdChanged(); });
}

// Re-evaluates the zero-rpm confirmation and wakes up again when it goes stale, so that a screen
// never keeps offering the lock after the confirmation expired.
void KLAppStore::watchRpmConfirmation()
{
    if (m_rpmExpiryTimer) {
        m_clock->cancel(*m_rpmExpiryTimer);
        m_rpmExpiryTimer.reset();
    }
    const bool confirmed = isRpmConfirmedZero();
    if (confirmed) {
        const qint64 left = rpmConfirmationMs - m_lastValidRpmTime.msecsTo(m_clock->now());
        m_rpmExpiryTimer = m_clock->schedule(qMax<qint64>(0, left) + 1, [this] {
            m_rpmExpiryTimer.reset();
            watchRpmConfirmation();
        });
    }
    if (confirmed != m_lastRpmConfirmation) {
        m_lastRpmConfirmation = confirmed;
        emit rpmConfirmationChanged();
    }
}

// ---- fields ----------------------------------------------------------------------------------

QVariant KLAppStore::requestedMapSlotVariant() const
{
    return m_requestedMapSlot ? QVariant(*m_requestedMapSlot) : QVariant();
}

QVariant KLAppStore::appliedMapSlotVariant() const
{
    return m_appliedMapSlot ? QVariant(*m_appliedMapSlot) : QVariant();
}

QVariant KLAppStore::plexmapPatchDetectedVariant() const
{
    return m_plexmapPatchDetected ? QVariant(*m_plexmapPatchDetected) : QVariant();
}

void KLAppStore::setAppliedMapSlot(std::optional<int> slot)
{
    assign(m_appliedMapSlot, slot, &KLAppStore::appliedMapSlotChanged);
}

void KLAppStore::setImmoLockedFlag(bool locked)
{
    assign(m_immoLockedFlag, locked, &KLAppStore::immoLockedFlagChanged);
}

void KLAppStore::setEepromPersisted(bool persisted)
{
    assign(m_eepromPersisted, persisted, &KLAppStore::eepromPersistedChanged);
}

void KLAppStore::setControlSource(KLControlSource source)
{
    assign(m_controlSource, source, &KLAppStore::controlSourceChanged);
}

void KLAppStore::beginMapOperation()
{
    if (m_mapOperations++ == 0)
        emit isSwitchingMapChanged();
}

void KLAppStore::endMapOperation()
{
    if (--m_mapOperations == 0)
        emit isSwitchingMapChanged();
}

void KLAppStore::applyReadOutcome(const KLReadMapOutcome &outcome, bool patch)
{
    assign(m_plexmapPatchDetected, std::optional<bool>(patch), &KLAppStore::plexmapPatchDetectedChanged);
    if (outcome.activeMap)
        setAppliedMapSlot(outcome.activeMap);
    setControlSource(outcome.controlSource);
    assign(m_mapStatusFlags, int(outcome.flags), &KLAppStore::mapStatusFlagsChanged);
    assign(m_coldEngineCapped, patch && (outcome.flags & KLMapFlag::coldCapped), &KLAppStore::coldEngineCappedChanged);
    setEepromPersisted(patch && (outcome.flags & KLMapFlag::eepromPersisted));
    setImmoLockedFlag(patch && ((outcome.flags & KLMapFlag::immoArmed) || outcome.activeMap == 5));
    assign(m_mapStatusText, outcome.summary, &KLAppStore::mapStatusTextChanged);
    assign(m_mapLastRawFrame, outcome.rawHex, &KLAppStore::mapLastRawFrameChanged);
}

void KLAppStore::publishSwitchOutcome(const KLMapSwitchOutcome &outcome)
{
    assign(m_plexmapPatchDetected, std::optional<bool>(outcome.patchInstalled),
           &KLAppStore::plexmapPatchDetectedChanged);
    if (outcome.appliedMap)
        setAppliedMapSlot(outcome.appliedMap);
    setControlSource(outcome.controlSource);
    // A zero flags byte says nothing about the flags: they keep what was known.
    if (outcome.flags != 0) {
        assign(m_mapStatusFlags, int(outcome.flags), &KLAppStore::mapStatusFlagsChanged);
        assign(m_coldEngineCapped, outcome.isColdCapped(), &KLAppStore::coldEngineCappedChanged);
        setEepromPersisted(outcome.isEepromPersisted());
        setImmoLockedFlag(outcome.isImmoLocked());
    }
    assign(m_mapStatusText, outcome.summary, &KLAppStore::mapStatusTextChanged);
    assign(m_mapLastRawFrame, outcome.rawHex, &KLAppStore::mapLastRawFrameChanged);
}

// ---- map read --------------------------------------------------------------------------------

QCoro::Task<> KLAppStore::readActiveMap(bool silent)
{
    if (!m_isConnected) {
        showToast(QStringLiteral("Not Connected"), QStringLiteral("Connect vLinker MC+ or ELM327 first"), Tone::warn);
        co_return;
    }
    const auto alive = m_alive;
    beginMapOperation();
    auto lease = co_await m_adapterLease.acquire();
    if (!*alive)
        co_return;

    const KLReadMapOutcome first = P::decodeReadActiveMap(co_await m_transport->sendCommand(P::cmdReadActiveMap, 1.6, true));
    if (!*alive)
        co_return;
    std::optional<KLReadMapOutcome> applied;
    if (first.patchInstalled) {
        applied = first;
    } else {
        const KLReadMapOutcome second =
            P::decodeReadActiveMap(co_await m_transport->sendCommand(P::cmdPollFd02Map, 1.6, true));
        if (!*alive)
            co_return;
        if (second.patchInstalled) {
            assign(m_usesFd02SubCmd, true, &KLAppStore::usesFd02SubCmdChanged);
            applied = second;
        }
    }
    applyReadOutcome(applied ? *applied : first, applied.has_value());

    if (!silent) {
        if (applied) {
            KLHaptics::success();
            showReadToast(*applied);
        } else {
            KLHaptics::warning();
            showToast(QStringLiteral("ECU Query Result"), first.summary, Tone::warn);
        }
    }
    lease.release();
    endMapOperation();
}

void KLAppStore::showReadToast(const KLReadMapOutcome &outcome)
{
    if (isImmoActive())
        showToast(immoLockedBadgeText(), outcome.summary, Tone::redline);
    else
        showToast(QStringLiteral("Active Map Verified"), outcome.summary, m_coldEngineCapped ? Tone::warn : Tone::ok);
}

// ---- zero-rpm probe --------------------------------------------------------------------------

QCoro::Task<KLAppStore::LiveReading> KLAppStore::readRpmAndSpeed(double timeout, bool logTraffic)
{
    const auto alive = m_alive;
    LiveReading reading;
    const QString rpmRaw = co_await m_transport->sendCommand(QStringLiteral("010C"), timeout, logTraffic);
    if (!*alive)
        co_return reading;
    if ((reading.rpm = P::decodeRpm(rpmRaw))) {
        setRpm(*reading.rpm);
        setLastValidRpmTime(m_clock->now());
    }
    const QString speedRaw = co_await m_transport->sendCommand(QStringLiteral("010D"), timeout, logTraffic);
    if (!*alive)
        co_return reading;
    if ((reading.speedKmh = P::decodeSpeedKmh(speedRaw))) {
        setSpeedKmh(*reading.speedKmh);
        setLastValidSpeedTime(m_clock->now());
    }
    co_return reading;
}

QCoro::Task<> KLAppStore::probeZeroRpmForImmoSafety()
{
    if (!m_isConnected || pausePollingForExclusiveCmd())
        co_return;
    co_await readRpmAndSpeed(0.9, false);
}

// ---- map selection ---------------------------------------------------------------------------

void KLAppStore::startSelectMap(int slot)
{
    if (const auto s = KLMapSlots::fromRawValue(slot))
        selectMap(*s);
}

QCoro::Task<> KLAppStore::selectMap(KLMapSlot slot)
{
    const int value = KLMapSlots::rawValue(slot);
    if (slot != KLMapSlot::map5) {
        const QString select = KLMapSlots::udsSelectCommand(slot);
        const QString fd02 = KLMapSlots::udsFd02Command(slot);
        if (m_appliedMapSlot == 5 || m_usesFd02SubCmd)
            co_await executeMapRoutine(value, fd02, select);
        else
            co_await executeMapRoutine(value, select, fd02);
        co_return;
    }

    // MAP 5 keeps the engine from starting: only with the engine confirmed stopped, and
    // confirmed once more live right before arming.
    if (!canArmImmoLock()) {
        KLHaptics::error();
        showToast(QStringLiteral("IMMO Lock Blocked"), QStringLiteral("Stop engine (0 RPM) to arm IMMO"), Tone::warn);
        co_return;
    }
    const auto alive = m_alive;
    auto lease = co_await m_adapterLease.acquire();
    if (!*alive)
        co_return;
    const LiveReading live = co_await readRpmAndSpeed(1.0, true);
    if (!*alive)
        co_return;
    lease.release();

    if (live.rpm && *live.rpm == 0 && (!live.speedKmh || *live.speedKmh == 0) && m_gpsSpeedKmh < 1) {
        co_await executeMapRoutine(5, KLMapSlots::udsFd02Command(KLMapSlot::map5), QStringLiteral("3101FD05"));
        co_return;
    }
    KLHaptics::error();
    showToast(QStringLiteral("IMMO Lock Aborted (Safety)"),
              QStringLiteral("Stop engine (0 RPM) to arm IMMO · Dadu check did not confirm 0 RPM / 0 km/h"), Tone::warn);
}

QCoro::Task<> KLAppStore::releaseToSteeringWheelButtons()
{
    co_await executeMapRoutine(0, QString(P::cmdReleaseToButtons), std::nullopt);
}

// ---- map routine -----------------------------------------------------------------------------

QCoro::Task<> KLAppStore::executeMapRoutine(int slotValue, QString cmd, std::optional<QString> fallbackCmd)
{
    if (!m_isConnected) {
        KLHaptics::warning();
        showToast(QStringLiteral("Adapter Offline"), QStringLiteral("Connect vLinker MC+ / ELM327 in Connect tab"),
                  Tone::warn);
        co_return;
    }
    const auto alive = m_alive;
    KLHaptics::detent();
    beginMapOperation();
    assign(m_requestedMapSlot, std::optional<int>(slotValue), &KLAppStore::requestedMapSlotChanged);
    auto lease = co_await m_adapterLease.acquire();
    if (!*alive)
        co_return;

    auto send = [this, slotValue](QString text, double timeout) -> QCoro::Task<KLMapSwitchOutcome> {
        const QString raw = co_await m_transport->sendCommand(text, timeout, true);
        co_return P::decodeMapSwitch(slotValue, raw, isFd02Form(text));
    };
    auto learnForm = [this](const QString &sent) {
        if (isFd02Form(sent))
            assign(m_usesFd02SubCmd, true, &KLAppStore::usesFd02SubCmdChanged);
    };

    KLMapSwitchOutcome outcome = co_await send(cmd, 2.0);
    if (!*alive)
        co_return;
    if (!outcome.success && (outcome.nrc == 0x7E || outcome.nrc == 0x7F)) {
        // The routine wants the extended session: open it and try once more.
        co_await m_transport->sendCommand(P::cmdExtendedSession, 1.2, true);
        if (!*alive)
            co_return;
        outcome = co_await send(cmd, 2.0);
        if (!*alive)
            co_return;
    }
    if (outcome.success) {
        learnForm(cmd);
    } else if (!outcome.isRpmLockRejected() && fallbackCmd && *fallbackCmd != cmd) {
        const KLMapSwitchOutcome fallback = co_await send(*fallbackCmd, 2.0);
        if (!*alive)
            co_return;
        if (fallback.success || fallback.isRpmLockRejected()) {
            outcome = fallback;
            learnForm(*fallbackCmd);
        }
    }

    publishSwitchOutcome(outcome);

    if (outcome.isRpmLockRejected()) {
        KLHaptics::error();
        showToast(QStringLiteral("Blocked by ECU Safety"),
                  QStringLiteral("Blocked by ECU safety: Stop engine (0 RPM) to arm IMMO"), Tone::warn);
    } else if (outcome.success) {
        const QString readBack = m_usesFd02SubCmd ? QString(P::cmdPollFd02Map) : QString(P::cmdReadActiveMap);
        const KLReadMapOutcome read = P::decodeReadActiveMap(co_await m_transport->sendCommand(readBack, 1.2, false));
        if (!*alive)
            co_return;
        if (read.patchInstalled) {
            assign(m_mapStatusFlags, int(read.flags), &KLAppStore::mapStatusFlagsChanged);
            assign(m_coldEngineCapped, bool(read.flags & KLMapFlag::coldCapped), &KLAppStore::coldEngineCappedChanged);
            setEepromPersisted(read.flags & KLMapFlag::eepromPersisted);
            setImmoLockedFlag((read.flags & KLMapFlag::immoArmed) || read.activeMap == 5);
            if (read.activeMap)
                setAppliedMapSlot(read.activeMap);
        }
        KLHaptics::success();
        showRoutineToast(slotValue, outcome);
    } else {
        KLHaptics::warning();
        showToast(outcome.patchInstalled ? QStringLiteral("Switch Rejected") : QStringLiteral("Plexmap Patch Needed"),
                  outcome.summary, Tone::warn);
    }
    lease.release();
    endMapOperation();
}

void KLAppStore::showRoutineToast(int slotValue, const KLMapSwitchOutcome &outcome)
{
    const bool coldCap = (slotValue == 3 || slotValue == 4) && m_coldEngineCapped;
    QString title;
    if (slotValue == 0)
        title = QStringLiteral("Tempomat Stalk Active");
    else if (isImmoActive())
        title = immoLockedBadgeText();
    else if (coldCap)
        title = QStringLiteral("COLD <70°C · Capped to M2");
    else
        title = QStringLiteral("Map Switch Confirmed");
    const Tone tone = coldCap ? Tone::warn : slotValue <= 2 ? Tone::ok : Tone::redline;
    showToast(title, outcome.summary, tone);
}
