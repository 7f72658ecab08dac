#include "store/AppStore.h"

#include "link/BleCentral.h"
#include "link/LocationSpeedProvider.h"
#include "link/VciTransport.h"
#include "store/TextLimits.h"

#include <QMetaProperty>
#include <QSettings>

namespace {
struct TabInfo {
    const char *title;
    const char *symbol;
};
constexpr TabInfo tabInfo[] = {
    {"Connect", "antenna.radiowaves.left.and.right"},
    {"Map", "dial.high"},
    {"Dadu", "gauge.with.dots.needle.67percent"},
    {"Dyno", "chart.xyaxis.line"},
    {"Drag", "stopwatch"},
    {"Faults", "exclamationmark.triangle"},
};
} // namespace

QString KLAppStore::tabTitle(Tab tab)
{
    return QString::fromLatin1(tabInfo[int(tab)].title);
}

QString KLAppStore::tabSymbol(Tab tab)
{
    return QString::fromLatin1(tabInfo[int(tab)].symbol);
}

std::optional<KLAppStore::Tab> KLAppStore::tabFromRaw(int raw)
{
    if (raw < 0 || raw > 5)
        return std::nullopt;
    return Tab(raw);
}

QString KLAppStore::titleOfTab(int raw) const
{
    const auto tab = tabFromRaw(raw);
    return tab ? tabTitle(*tab) : QString();
}

QString KLAppStore::symbolOfTab(int raw) const
{
    const auto tab = tabFromRaw(raw);
    return tab ? tabSymbol(*tab) : QString();
}

KLAppStore::KLAppStore(KLAppStoreEnvironment environment, QObject *parent)
    : QObject(parent), m_environment(std::move(environment))
{
    // 1. Fields: the initial values of the feature objects, the link object and the injected services.
    m_clock = m_environment.clock ? m_environment.clock : std::make_shared<KLSystemClock>();
    if (m_environment.haptics)
        KLHaptics::setBackend(m_environment.haptics);
    m_transport = new KLVciTransport(m_environment.bleCentral ? m_environment.bleCentral() : nullptr, this);
    {
        QGeoPositionInfoSource *source = m_environment.positionSource
                                             ? m_environment.positionSource()
                                             : KLLocationSpeedProvider::createSource(m_environment.nmeaLogFile);
        auto permission = m_environment.locationPermission ? m_environment.locationPermission(source != nullptr)
                                                           : nullptr;
        m_gpsProvider = new KLLocationSpeedProvider(source, std::move(permission), this);
    }

    // 2. Stored records.
    openSettings();
    loadStoredRecords();

    // 3. Callbacks.
    wireTransportCallbacks();
    wireGpsCallbacks();
    wireDerivedValues();
    wireLiveValues();

    // 4. Start-up work.
    startStartupWork();
}

namespace {
// Blocks the signals of `object` and of the objects it publishes (the store's feature objects,
// their list models).
void silence(QObject *object)
{
    if (object->signalsBlocked())
        return;
    object->blockSignals(true);
    const QMetaObject *meta = object->metaObject();
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.metaType().flags().testFlag(QMetaType::PointerToQObject))
            if (QObject *published = property.read(object).value<QObject *>())
                silence(published);
    }
}
} // namespace

KLAppStore::~KLAppStore()
{
    m_lifetime.end();
    // Sequences that the teardown below wakes end inside this destructor and release their busy
    // flags and the adapter lease: nobody may hear of that from a store that is going away.
    silence(this);
    // Wake the store's sleeping tasks so that they end now, while everything still exists.
    if (m_toastTask)
        m_toastTask->cancel();
    if (m_pollTask)
        m_pollTask->cancel();
    if (m_rpmExpiryTimer)
        m_clock->cancel(*m_rpmExpiryTimer);
    stopUpdateWork();
    delete m_gpsProvider;
    m_gpsProvider = nullptr;
    delete m_transport;
    m_transport = nullptr;
}

QCoro::Task<KLAdapterSession> KLAppStore::adapterSession(Exclusive exclusive, KLBusyCounter *busy)
{
    const auto guard = m_lifetime.guard();
    KLBusyCounter::Hold hold = busy ? busy->hold() : KLBusyCounter::Hold();
    // The link the sequence was asked on: a sequence that waited for the adapter while that link
    // ended must not send into the next one.
    const quint64 link = m_transport->linkGeneration();
    KLAdapterLease::Guard lease;
    if (exclusive == Exclusive::yes)
        lease = co_await m_adapterLease.acquire();
    if (!guard)
        co_return KLAdapterSession();
    KLAdapterSession session(m_transport, guard, link, std::move(lease));
    session.countIn(std::move(hold));
    co_return session;
}

void KLAppStore::setSelectedTab(Tab tab)
{
    if (m_selectedTab == tab)
        return;
    m_selectedTab = tab;
    emit selectedTabChanged();
}

void KLAppStore::wireTransportCallbacks()
{
    // Each transport event becomes one queued call on the store's thread; a call still queued
    // when the store goes away is dropped with it.
    constexpr auto queued = Qt::QueuedConnection;
    connect(m_transport, &KLVciTransport::devicesUpdated, this, &KLAppStore::handleDevicesUpdated, queued);
    connect(m_transport, &KLVciTransport::bluetoothStateChanged, this, &KLAppStore::handleBluetoothState, queued);
    connect(m_transport, &KLVciTransport::disconnected, this, &KLAppStore::handleDisconnect, queued);
    connect(m_transport, &KLVciTransport::logged, this, &KLAppStore::handleLog, queued);
    connect(m_transport, &KLVciTransport::setAside, this, &KLAppStore::handleSetAside, queued);
}

void KLAppStore::startStartupWork()
{
    checkForUpdatesAfterStartup();
}

void KLAppStore::handleDisconnect(const QString &reason, quint64 endedLink)
{
    // A link that had ended before the newest connect was asked (the user's Link or Disconnect
    // ended it, or it dropped just before the tap): that connect's state is not this report's to
    // end, and the store stopped the link's polling when it showed it ended. The report still
    // tells the user.
    if (endedLink >= m_linkAtConnect) {
        stopLivePolling();
        m_connection.markLinkEnded();
        m_connection.setIsConnecting(false);
    }
    m_live.forgetReadings();
    showToast(QStringLiteral("Adapter Disconnected"), reason, KLToastMessage::Tone::warn);
}

void KLAppStore::handleLog(const QString &direction, const QString &text)
{
    const KLConsoleEntry entry(timeText(), direction, KLTextLimits::clip(text, KLTextLimits::consoleLine));
    m_connection.m_consoleLog.append(entry);
    m_faults.captureLogLine(entry);
}

void KLAppStore::handleSetAside(const QString &text, const QString &command, bool late, bool commandLogged)
{
    if (const auto entry = m_connection.noteSetAside(timeText(), KLTextLimits::clip(text, KLTextLimits::consoleLine),
                                                     command, late, commandLogged))
        m_faults.captureLogLine(*entry);
}

QString KLAppStore::timeText() const
{
    // Local 24-hour time with tenths, e.g. 14:03:27.4.
    const QDateTime now = m_clock->now().toLocalTime();
    return now.toString(QStringLiteral("HH:mm:ss")) + QLatin1Char('.') + QString::number(now.time().msec() / 100);
}

// ---- toasts ----------------------------------------------------------------------------------

void KLAppStore::showToast(const QString &title, const QString &detail, KLToastMessage::Tone tone)
{
    if (m_toastTask)
        m_toastTask->cancel();
    m_activeToast = KLToastMessage(KLTextLimits::clip(title), KLTextLimits::clip(detail), tone);
    emit activeToastChanged();
    m_toastTask = KLCancelToken();
    hideToastLater(*m_toastTask);
}

QCoro::Task<> KLAppStore::hideToastLater(KLCancelToken token)
{
    const auto guard = m_lifetime.guard();
    co_await klSleep(*m_clock, toastDurationMs, token);
    if (!guard || token.isCancelled())
        co_return;
    m_activeToast.reset();
    emit activeToastChanged();
}

void KLAppStore::dismissToast()
{
    if (m_toastTask)
        m_toastTask->cancel();
    if (!m_activeToast)
        return;
    m_activeToast.reset();
    emit activeToastChanged();
}

QVariant KLAppStore::activeToastVariant() const
{
    return m_activeToast ? QVariant::fromValue(*m_activeToast) : QVariant::fromValue(nullptr);
}

// ---- polling ---------------------------------------------------------------------------------

void KLAppStore::stopLivePolling()
{
    if (m_pollTask)
        m_pollTask->cancel();
    m_pollTask.reset();
    m_live.setIsLivePolling(false);
    m_live.setPollHz(0);
}
