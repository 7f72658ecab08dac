#include "store/AppStore.h"

#include "link/CFormat.h"
#include "link/LocationSpeedProvider.h"

#include <QUuid>

void KLAppStore::wireGpsCallbacks()
{
    // One queued call per report, like the transport's events; a call still queued when the
    // store goes away is dropped with it.
    constexpr auto queued = Qt::QueuedConnection;
    connect(m_gpsProvider, &KLLocationSpeedProvider::authStatusChanged, this, &KLAppStore::handleGpsStatus, queued);
    connect(m_gpsProvider, &KLLocationSpeedProvider::speedSample, this, &KLAppStore::handleGpsSample, queued);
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
    m_drag.setGpsSpeedKmh(speedKmh);
    m_drag.setGpsAccuracyM(accuracyM);
    m_drag.setGpsHz(rateHz);
    m_lastGpsSampleAt = m_clock->now();
    if (m_drag.dragSource() == KLDragSource::gps)
        feedDragSpeedSample(speedKmh, timestamp);
}

void KLAppStore::dragObdSampleStep(const QDateTime &t, double speedKmh)
{
    if (m_drag.dragSource() == KLDragSource::obd)
        feedDragSpeedSample(speedKmh, double(t.toMSecsSinceEpoch()) / 1000.0);
}

void KLAppStore::updateCurrentDragSpeed()
{
    m_drag.setCurrentDragSpeedKmh(m_drag.dragSource() == KLDragSource::obd ? m_live.speedKmh() : m_drag.gpsSpeedKmh());
}

void KLAppStore::prepareDragSource()
{
    if (m_drag.dragSource() == KLDragSource::gps)
        m_gpsProvider->requestPermissionAndStart();
}

// The current speed only vouches for a standstill when it is a recent sample of the chosen
// source: before the first fix it is the initial 0, and an OBD speed can be from before the link
// dropped, which would time a car already rolling as a start from 0.
bool KLAppStore::dragSpeedIsFresh() const
{
    const QDateTime at = m_drag.dragSource() == KLDragSource::obd ? m_live.lastValidSpeedTime() : m_lastGpsSampleAt;
    if (!at.isValid())
        return false;
    const qint64 age = at.msecsTo(m_clock->now());
    return age >= 0 && age <= dragStandstillFreshMs;
}

void KLAppStore::armDragTimer()
{
    const bool obd = m_drag.dragSource() == KLDragSource::obd;
    if (obd && !m_connection.isConnected()) {
        showToast(QStringLiteral("OBD Offline"), QStringLiteral("Connect adapter or switch Drag source to GPS"),
                  KLToastMessage::Tone::warn);
        return;
    }
    if (!obd)
        m_gpsProvider->requestPermissionAndStart();
    KLHaptics::heavy();
    const KLDragFeature::Range range = m_drag.dragTargetRange();
    const bool standstill = dragSpeedIsFresh() && m_drag.currentDragSpeedKmh() < KLDragTimer::standstillKmh;
    m_dragTimer.arm(range.startKmh, standstill);
    publishDragTimer();
    // Started once armed: the loop fixes each round's length as it begins, and its first round
    // begins at once, so it must already see the armed timer to keep the rounds short.
    if (obd && !m_live.isLivePolling())
        startLivePolling();
}

void KLAppStore::resetDragTimer()
{
    KLHaptics::tap();
    m_dragTimer.reset();
    publishDragTimer();
}

void KLAppStore::publishDragTimer()
{
    m_drag.setDragElapsedSec(m_dragTimer.elapsedSec());
    m_drag.setDragPeakG(m_dragTimer.peakG());
    m_drag.setDragDistanceM(m_dragTimer.distanceM());
    m_drag.setDragState(m_dragTimer.state());
}

void KLAppStore::feedDragSpeedSample(double speedKmh, double timestamp)
{
    const KLDragFeature::Range range = m_drag.dragTargetRange();
    const KLDragState::Kind before = m_dragTimer.state().kind;
    const KLDragTimer::Event event = m_dragTimer.feed(speedKmh, timestamp, range.startKmh, range.endKmh);
    // Idle and finished only note the sample: there is nothing new to publish.
    if (before == KLDragState::Kind::armed || before == KLDragState::Kind::running)
        publishDragTimer();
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

    KLDragRecord record;
    record.id = QUuid::createUuid();
    record.date = m_clock->now();
    record.discipline = range.label;
    record.source = m_drag.dragSourceRaw();
    record.mapLabel = m_map.activeMapBadge();
    record.elapsedSec = m_dragTimer.elapsedSec();
    record.peakG = m_dragTimer.peakG();
    record.distanceM = m_dragTimer.distanceM();
    QList<KLDragRecord> records = m_drag.dragRecords();
    KLDragTimer::insertRecord(records, record, KLDragFeature::recordsLimit);
    m_drag.setDragRecords(records);
    saveDragRecords();

    KLHaptics::success();
    showToast(klFormat("%s · %.2f s", range.label.toUtf8().constData(), record.elapsedSec),
              klFormat("Peak %.2f G · %.0f m · %s", record.peakG, record.distanceM, record.source.toUtf8().constData()),
              KLToastMessage::Tone::ok);
}

void KLAppStore::setDragDiscipline(const QString &raw)
{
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
