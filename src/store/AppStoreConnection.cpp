// Scanning, connecting, the set-up that follows every link, and the user's disconnect.
#include "store/AppStore.h"

#include "link/CFormat.h"
#include "link/ObdProtocol.h"
#include "link/VciTransport.h"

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

QVariantList KLAppStore::discoveredDevicesVariant() const
{
    QVariantList out;
    out.reserve(m_discoveredDevices.size());
    for (const auto &device : m_discoveredDevices)
        out.append(QVariant::fromValue(device));
    return out;
}

void KLAppStore::handleDevicesUpdated(const QList<KLDiscoveredDevice> &devices)
{
    if (m_discoveredDevices == devices)
        return;
    m_discoveredDevices = devices;
    emit discoveredDevicesChanged();
}

void KLAppStore::handleBluetoothState(const QString &text, bool poweredOn)
{
    setBluetoothStatus(text);
    setBluetoothReady(poweredOn);
}

void KLAppStore::toggleBleScan()
{
    KLHaptics::tap();
    if (m_isScanningBle) {
        m_transport->stopBleScan();
        setIsScanningBle(false);
    } else {
        setIsScanningBle(true);
        m_transport->startBleScan();
    }
}

void KLAppStore::connectBle(const KLDiscoveredDevice &device)
{
    if (m_isConnecting)
        return;
    KLHaptics::detent();
    setIsConnecting(true);
    setIsScanningBle(false); // connecting ends the scan
    completeConnect(m_transport->connectBle(device.id), KLTransportKind::ble, QStringLiteral("BLE Connect Failed"));
}

void KLAppStore::connectWifi()
{
    if (m_isConnecting)
        return;
    const QString host = m_wifiHost.trimmed();
    const quint16 port = wifiPortFromText(m_wifiPort);
    if (host.isEmpty()) {
        showToast(QStringLiteral("Invalid IP"), QStringLiteral("Enter Wi-Fi adapter IP (default %1)").arg(defaultWifiHost),
                  KLToastMessage::Tone::warn);
        return;
    }
    KLHaptics::detent();
    setIsConnecting(true);
    completeConnect(m_transport->connectWifi(host, port), KLTransportKind::wifi, QStringLiteral("Wi-Fi Connect Failed"));
}

QCoro::Task<> KLAppStore::completeConnect(QCoro::Task<KLConnectResult> connecting, KLTransportKind kind,
                                          QString failureTitle)
{
    const auto alive = m_alive;
    const KLConnectResult result = co_await std::move(connecting);
    if (!*alive)
        co_return;
    if (!result.ok()) {
        setIsConnecting(false);
        KLHaptics::error();
        showToast(failureTitle, result.error->description, KLToastMessage::Tone::warn);
        co_return;
    }
    co_await finishConnectionSetup(kind, result.name);
}

QCoro::Task<> KLAppStore::finishConnectionSetup(KLTransportKind kind, QString name)
{
    namespace P = KLObdProtocol;
    const auto alive = m_alive;
    // A set-up whose link has ended (dropped, or replaced by a newer connect) stops at its next
    // step: it must not publish into the fields of a link it does not belong to.
    const quint64 link = m_transport->linkGeneration();
    auto ended = [this, alive, link] { return !*alive || m_transport->linkGeneration() != link; };
    auto ask = [this](const char *cmd, double timeout) {
        return m_transport->sendCommand(QString::fromLatin1(cmd), timeout, false);
    };

    const KLAdapterInitResult init = co_await m_transport->runAdapterInitSequence();
    if (ended())
        co_return;
    setConnectedKind(kind);
    setConnectedName(name);
    setAdapterBanner(init.banner);
    setStnFirmware(init.stn.isEmpty() ? QStringLiteral("Standard ELM327") : init.stn);
    if (init.voltage)
        setBatteryVolts(*init.voltage);
    setCanBusVerified(init.busOk);
    setIsConnected(true);
    setIsConnecting(false);

    QString raw = co_await ask("0133", 1.0);
    if (ended())
        co_return;
    if (const auto baro = P::decodeBaroKpa(raw); baro && *baro >= 60 && *baro <= 110) {
        setBaroKpa(*baro);
        setHasPid33Baro(true);
    } else {
        setHasPid33Baro(false);
        raw = co_await ask("010B", 0.9);
        if (ended())
            co_return;
        if (const auto map = P::decodeMapKpa(raw); map && *map >= 70 && *map <= 103) {
            setMapKpa(*map);
            setBaroKpa(*map);
        }
    }

    raw = co_await ask("0163", 1.0);
    if (ended())
        co_return;
    if (const auto torque = P::decodeReferenceTorqueNm(raw); torque && *torque > 100)
        setRefTorqueNm(*torque);

    raw = co_await ask("22F187", 1.2);
    if (ended())
        co_return;
    if (const auto text = P::decodeAsciiDid(raw, 0x62))
        setEcuPartNumber(*text);

    raw = co_await ask("22F189", 1.2);
    if (ended())
        co_return;
    if (const auto text = P::decodeAsciiDid(raw, 0x62))
        setEcuSwVersion(*text);

    raw = co_await ask("22F190", 1.5);
    if (ended())
        co_return;
    if (const auto vin = P::decodeAsciiDid(raw, 0x62)) {
        setVehicleVin(*vin);
    } else {
        raw = co_await ask("0902", 1.5);
        if (ended())
            co_return;
        if (const auto vin09 = P::decodeAsciiDid(raw, 0x49))
            setVehicleVin(*vin09);
    }

    co_await readActiveMap(true);
    if (ended())
        co_return;
    co_await probeZeroRpmForImmoSafety();
    if (ended())
        co_return;

    KLHaptics::success();
    const QString detail = m_adapterBanner + QStringLiteral(" · ") + klFormat("%.1fV", m_batteryVolts);
    if (init.busOk)
        showToast(QStringLiteral("ECU Online · 0x7E0/0x7E8"), detail, KLToastMessage::Tone::ok);
    else
        showToast(QStringLiteral("Adapter Linked · Check Ignition"), detail, KLToastMessage::Tone::warn);
}

void KLAppStore::disconnectAdapter()
{
    KLHaptics::tap();
    stopLivePolling();
    m_transport->disconnect();
    setIsConnected(false);
    setConnectedKind(KLTransportKind::none);
    setConnectedName(QString());
    setCanBusVerified(false);
}
