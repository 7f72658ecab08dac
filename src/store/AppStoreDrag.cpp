/*
 * Feeds the drag timer from GPS fixes and OBD speed samples and reacts to the events it returns.
 * GPS status and samples arrive as queued calls on the store's thread. Changes of source, GPS
 * speed or live speed refresh the shown current speed. armDragTimer checks the source before
 * arming and starts GPS or live polling as needed. Each sample's event goes through
 * handleDragEvent, which gives haptic feedback for standstill and launch and, on a finished run,
 * records it, saves the records and shows a toast.
 */
#include "store/AppStore.h"

#include "link/CFormat.h"
#include "link/LocationSpeedProvider.h"

void KLAppStore::wireGpsCallbacks()
{
    // One queued call per report, like the transport's events; a call still queued when the
    // store goes away is dropped with it.
    constexpr auto queued = Qt::QueuedConnection;
    connect(m_gpsProvider, &KLLocationSpeedProvider::authStatusChanged, this, &KLAppStore::handleGpsStatus, queued);
    connect(m_gpsProvider, &KLLocationSpeedProvider::speedSample, this, &KLAppStore::handleGpsSample, queued);
    // These three use the default connection: a change of source, GPS speed or live speed each
    // recomputes the current speed right away.
    connect(&m_drag, &KLDragFeature::dragSourceChanged, this, &KLAppStore::updateCurrentDragSpeed);
    connect(&m_drag, &KLDragFeature::gpsSpeedKmhChanged, this, &KLAppStore::updateCurrentDragSpeed);
    connect(&m_live, &KLLiveFeature::speedKmhChanged, this, &KLAppStore::updateCurrentDragSpeed);
}

void KLAppStore::handleGpsStatus(const QString &text, bool active)
{
    m_drag.setGpsStatusText(text);
    m_drag.setGpsAuthorized(active);
}

void KLAppStore::handleGpsSample(double speedKmh, double accuracyM, double rateHz, double timestamp)
{
    handleDragEvent(m_drag.takeGpsFix(speedKmh, accuracyM, rateHz, timestamp, m_clock->now()));
}

void KLAppStore::dragObdSampleStep(const QDateTime &t, double speedKmh)
{
    handleDragEvent(m_drag.takeObdSpeed(t, speedKmh));
}

void KLAppStore::updateCurrentDragSpeed()
{
    m_drag.updateCurrentSpeed(m_live.speedKmh());
}

void KLAppStore::prepareDragSource()
{
    // Only the GPS source needs the provider started ahead of arming; the OBD source relies on the
    // adapter link.
    if (m_drag.dragSource() == KLDragSource::gps)
        m_gpsProvider->requestPermissionAndStart();
}

void KLAppStore::armDragTimer()
{
    const bool obd = m_drag.dragSource() == KLDragSource::obd;
    // With OBD as source and no adapter connected, nothing is armed: the toast is the only effect.
    if (obd && !m_connection.isConnected()) {
        showToast(QStringLiteral("OBD Offline"), QStringLiteral("Connect adapter or switch Drag source to GPS"),
                  KLToastMessage::Tone::warn);
        return;
    }
    if (!obd)
        m_gpsProvider->requestPermissionAndStart();
    KLHaptics::heavy();
    // The timer is given the time of the last valid live speed as well as now.
    m_drag.armTimer(m_live.lastValidSpeedTime(), m_clock->now());
    // Started once armed: the loop fixes each round's length as it begins, and its first round
    // begins at once, so it must already see the armed timer to keep the rounds short.
    if (obd && !m_live.isLivePolling())
        startLivePolling();
}

void KLAppStore::resetDragTimer()
{
    KLHaptics::tap();
    m_drag.resetTimer();
}

void KLAppStore::handleDragEvent(KLDragTimer::Event event)
{
    switch (event) {
    case KLDragTimer::Event::none:
        return;
    case KLDragTimer::Event::standstillConfirmed:
    case KLDragTimer::Event::launched:
        KLHaptics::detent();
        return;
    case KLDragTimer::Event::finished:
        break;
    }
    // Only a finished run gets here. It is stamped with the active map badge and saved at once,
    // before the haptic and the toast.
    const KLDragRecord record = m_drag.recordFinishedRun(m_clock->now(), m_map.activeMapBadge());
    saveDragRecords();
    KLHaptics::success();
    // Times and G show two decimals and distance none: elapsedSec 6.417, peakG 0.8 and distanceM
    // 402.4 show as "6.42 s" and "Peak 0.80 G · 402 m".
    showToast(klFormat("%s · %.2f s", record.discipline.toUtf8().constData(), record.elapsedSec),
              klFormat("Peak %.2f G · %.0f m · %s", record.peakG, record.distanceM, record.source.toUtf8().constData()),
              KLToastMessage::Tone::ok);
}

void KLAppStore::setDragDiscipline(const QString &raw)
{
    // A raw value that does not parse is ignored and leaves the discipline unchanged;
    // setDragSource below works the same way.
    if (const auto discipline = dragDisciplineFromRaw(raw))
        m_drag.setDragDiscipline(*discipline);
}

void KLAppStore::setDragSource(const QString &raw)
{
    if (const auto source = dragSourceFromRaw(raw))
        m_drag.setDragSource(*source);
}

void KLAppStore::setRollingStartKmh(double kmh)
{
    m_drag.setRollingStartKmh(kmh);
}

void KLAppStore::setRollingEndKmh(double kmh)
{
    m_drag.setRollingEndKmh(kmh);
}
