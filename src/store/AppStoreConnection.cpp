// Scanning, connecting, the set-up that follows every link, and the user's disconnect.
#include "store/AppStore.h"

#include "link/CFormat.h"
#include "link/ObdProtocol.h"
#include "link/VciTransport.h"
#include "store/TextLimits.h"

#include <QRegularExpression>

namespace {
constexpr quint16 defaultWifiPort = 35000;
} // namespace

quint16 KLAppStore::wifiPortFromText(const QString &text)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!decimal.match(trimmed).hasMatch())
        return defaultWifiPort;
    bool ok = false;
    const qlonglong value = trimmed.toLongLong(&ok);
    return ok && value >= 0 && value <= 65535 ? quint16(value) : defaultWifiPort;
}

void KLAppStore::handleDevicesUpdated(const QList<KLDiscoveredDevice> &devices)
{
    m_connection.m_devices.replace(devices);
}

void KLAppStore::handleBluetoothState(const QString &text, bool poweredOn)
{
    m_connection.setBluetoothStatus(text);
    m_connection.setBluetoothReady(poweredOn);
}

void KLAppStore::toggleBleScan()
{
    KLHaptics::tap();
    if (m_connection.isScanningBle()) {
        m_transport->stopBleScan();
        m_connection.setIsScanningBle(false);
    } else {
        m_connection.setIsScanningBle(true);
        m_transport->startBleScan();
    }
}

void KLAppStore::connectBle(const KLDiscoveredDevice &device)
{
    if (m_connection.isConnecting())
        return;
    KLHaptics::detent();
    m_connection.setIsScanningBle(false); // connecting ends the scan
    const QUuid id = device.id;
    beginConnect(KLTransportKind::ble, QStringLiteral("BLE Connect Failed"),
                 [this, id] { return m_transport->connectBle(id); });
}

void KLAppStore::connectWifi()
{
    if (m_connection.isConnecting())
        return;
    const QString host = m_connection.wifiHost().trimmed();
    const quint16 port = wifiPortFromText(m_connection.wifiPort());
    if (host.isEmpty()) {
        showToast(QStringLiteral("Invalid IP"),
                  QStringLiteral("Enter Wi-Fi adapter IP (default %1)").arg(KLConnectionFeature::defaultWifiHost),
                  KLToastMessage::Tone::warn);
        return;
    }
    KLHaptics::detent();
    beginConnect(KLTransportKind::wifi, QStringLiteral("Wi-Fi Connect Failed"),
                 [this, host, port] { return m_transport->connectWifi(host, port); });
}

void KLAppStore::beginConnect(KLTransportKind kind, QString failureTitle,
                              std::function<QCoro::Task<KLConnectResult>()> connect)
{
    // A live link, or one whose set-up still runs, ends as Disconnect ends it (the haptic was
    // Link's): the screens show it ended from the tap on, so an operation asked before the new
    // link is set up is refused rather than sent to an adapter not yet initialised.
    const bool linked = m_connection.isConnected() || m_transport->isConnected();
    if (linked)
        endLink();
    m_linkAtConnect = m_transport->linkGeneration();
    const quint64 attempt = ++m_connectAttempt;
    m_connection.setIsConnecting(true);
    if (!linked) {
        completeConnect(connect(), kind, std::move(failureTitle), attempt);
        return;
    }
    // The ended link's report is queued already: its intake, toast included, comes before
    // anything of the new connect, which may fail at once. A Disconnect meanwhile undoes the
    // connect, as it undoes one still waiting in the transport.
    const quint64 disconnects = m_disconnectsAsked;
    QMetaObject::invokeMethod(
        this,
        [this, kind, title = std::move(failureTitle), connect = std::move(connect), disconnects, attempt] {
            if (disconnects != m_disconnectsAsked)
                connectFailed(title, KLVciTransport::cancelledConnect(kind));
            else
                completeConnect(connect(), kind, title, attempt);
        },
        Qt::QueuedConnection);
}

void KLAppStore::connectFailed(const QString &title, const KLConnectResult &result)
{
    m_connection.setIsConnecting(false);
    KLHaptics::error();
    showToast(title, result.error->description, KLToastMessage::Tone::warn);
}

QCoro::Task<> KLAppStore::completeConnect(QCoro::Task<KLConnectResult> connecting, KLTransportKind kind,
                                          QString failureTitle, quint64 attempt)
{
    const auto guard = m_lifetime.guard();
    const KLConnectResult result = co_await std::move(connecting);
    if (!guard)
        co_return;
    if (!result.ok()) {
        connectFailed(failureTitle, result);
        co_return;
    }
    m_connection.forgetIdentity();
    co_await finishConnectionSetup(kind, result.name, attempt);
}

QCoro::Task<> KLAppStore::finishConnectionSetup(KLTransportKind kind, QString name, quint64 attempt)
{
    // The set-up owns the adapter from the initialisation to its result: a scan or a map operation
    // started as soon as the link is up waits for it, so that neither's requests land among the
    // other's (the set-up's queries would reach an adapter switched to raw CAN) and its verdict
    // comes after the set-up's toast. It may have to wait for a sequence that owned the adapter
    // first; the store or the link may be gone when its turn comes.
    const auto guard = m_lifetime.guard();
    KLAdapterSession session = co_await adapterSession(Exclusive::yes);
    bool completed = false;
    if (session.isLive())
        completed = co_await setUpAdapter(session, kind, std::move(name));
    if (!guard || completed)
        co_return;
    // The link ended before the set-up did, which then ended without a word: it must not publish
    // into another link's fields, nor initialise the next adapter (that link has its own set-up).
    // A newer connect owns the connection fields now; else nothing is linked or connecting any
    // more, whether or not the store has heard of the end yet.
    if (attempt != m_connectAttempt)
        co_return;
    m_connection.markLinkEnded();
    m_connection.setIsConnecting(false);
}

QCoro::Task<bool> KLAppStore::setUpAdapter(KLAdapterSession &session, KLTransportKind kind, QString name)
{
    namespace P = KLObdProtocol;
    using KLTextLimits::clip;
    auto ask = [&session](QLatin1StringView cmd, double timeout) { return session.ask(QString(cmd), timeout, false); };

    const KLAdapterInitResult init = co_await m_transport->runAdapterInitSequence();
    if (!session.isLive())
        co_return false;
    m_connection.setConnectedKind(kind);
    m_connection.setConnectedName(clip(name));
    m_connection.setAdapterBanner(clip(init.banner));
    m_connection.setStnFirmware(init.stn.isEmpty() ? QStringLiteral("Standard ELM327") : clip(init.stn));
    if (init.voltage)
        m_live.setBatteryVolts(*init.voltage);
    m_connection.setCanBusVerified(init.busOk);
    m_connection.setIsConnected(true);
    m_connection.setIsConnecting(false);

    auto raw = co_await ask(P::cmdBaro, 1.0);
    if (!raw)
        co_return false;
    if (!m_live.takePid33Baro(P::decodeBaroKpa(*raw))) {
        m_live.setHasPid33Baro(false);
        if (!(raw = co_await ask(P::cmdManifoldPressure, 0.9)))
            co_return false;
        if (const auto map = P::decodeMapKpa(*raw); map && *map >= 70 && *map <= 103) {
            m_live.setMapKpa(*map);
            m_live.setBaroKpa(*map);
        }
    }

    if (!(raw = co_await ask(P::cmdReferenceTorque, 1.0)))
        co_return false;
    if (const auto torque = P::decodeReferenceTorqueNm(*raw); torque && *torque > 100)
        m_live.setRefTorqueNm(*torque);

    if (!(raw = co_await ask(P::cmdEcuPartNumber, 1.2)))
        co_return false;
    if (const auto text = P::decodeAsciiDid(*raw, 0x62))
        m_connection.setEcuPartNumber(clip(*text));

    if (!(raw = co_await ask(P::cmdEcuSwVersion, 1.2)))
        co_return false;
    if (const auto text = P::decodeAsciiDid(*raw, 0x62))
        m_connection.setEcuSwVersion(clip(*text));

    if (!(raw = co_await ask(P::cmdVinDid, 1.5)))
        co_return false;
    if (const auto vin = P::decodeAsciiDid(*raw, 0x62)) {
        m_connection.setVehicleVin(clip(*vin));
    } else {
        if (!(raw = co_await ask(P::cmdVinMode09, 1.5)))
            co_return false;
        if (const auto vin09 = P::decodeAsciiDid(*raw, 0x49))
            m_connection.setVehicleVin(clip(*vin09));
    }

    {
        // Counted as a map read, as the Map screen shows one.
        const KLBusyCounter::Hold reading = m_map.operations().hold();
        co_await readActiveMap(session, true);
    }
    if (!session.isLive())
        co_return false;
    co_await probeZeroRpm(session);
    if (!session.isLive())
        co_return false;

    KLHaptics::success();
    const QString detail = m_connection.adapterBanner() + QStringLiteral(" · ") + klFormat("%.1fV", m_live.batteryVolts());
    // The ECU may have answered the map read or the probe after its 0100 check went unanswered.
    if (m_connection.canBusVerified())
        showToast(QStringLiteral("ECU Online · 0x7E0/0x7E8"), detail, KLToastMessage::Tone::ok);
    else
        showToast(QStringLiteral("Adapter Linked · Check Ignition"), detail, KLToastMessage::Tone::warn);
    co_return true;
}

void KLAppStore::disconnectAdapter()
{
    KLHaptics::tap();
    ++m_disconnectsAsked;
    endLink();
}

void KLAppStore::endLink()
{
    stopLivePolling();
    // Reports "Disconnected by user" when there was a link; the intake then shows it.
    m_transport->disconnect();
    m_connection.markLinkEnded();
}
