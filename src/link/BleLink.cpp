/*
 * Carries a byte stream to and from an adapter over a BLE central. open() wires the central's
 * reports to this link and starts a connection; each report moves m_phase forward only from the
 * phase that expects it: connecting, then discovering services, then discovering characteristics,
 * then ready, where KLBleProfiles picks the write and notify characteristics. Incoming
 * notifications become bytesReceived. Writes are cut into chunks no longer than the central allows
 * and sent one per timer tick, with writeSettled once the queue is empty. close() or a disconnect
 * ends the link for good: the phase never returns to idle, so the link cannot be reopened.
 */
#include "link/BleLink.h"

#include <algorithm>
#include <utility>

KLBleLink::KLBleLink(KLBleCentral *central, const QUuid &peripheral, const QString &peripheralName, QObject *parent)
    : KLLink(parent), m_central(central), m_peripheral(peripheral), m_peripheralName(peripheralName)
{
    // One chunk goes out per timeout, and the timer is restarted until m_outgoing is empty. That
    // spaces the pieces of a long command by chunkPauseMs.
    m_chunkTimer.setSingleShot(true);
    m_chunkTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_chunkTimer, &QTimer::timeout, this, [this] {
        // If the link closed or was lost while a write was still leaving, the queued bytes are
        // dropped, but writeSettled is still emitted, so whoever waits for the write hears that it
        // ended.
        if (!isOpen()) {
            m_outgoing.clear();
            emit writeSettled();
            return;
        }
        sendNextChunk();
        if (m_outgoing.isEmpty())
            emit writeSettled();
        else
            m_chunkTimer.start(chunkPauseMs);
    });
}

KLBleLink::~KLBleLink()
{
    if (m_central)
        m_central->disconnect(this);
}

void KLBleLink::open()
{
    // Opens only from idle. A second call, or a call after close(), which sets the phase to ended,
    // does nothing.
    if (!m_central || m_phase != Phase::idle)
        return;
    // Records that a connection was requested, so close() knows it has one to cancel.
    m_opened = true;
    m_phase = Phase::connecting;
    // Every report names its peripheral: one about another peripheral (an adapter we moved on
    // from, reporting late) must neither pick characteristics nor feed bytes into this link.
    connect(m_central, &KLBleCentral::peripheralConnected, this, &KLBleLink::onConnected);
    connect(m_central, &KLBleCentral::peripheralConnectFailed, this, &KLBleLink::onConnectFailed);
    connect(m_central, &KLBleCentral::peripheralDisconnected, this, &KLBleLink::onDisconnected);
    connect(m_central, &KLBleCentral::servicesDiscovered, this, &KLBleLink::onServices);
    connect(m_central, &KLBleCentral::characteristicsDiscovered, this,
            [this](const QUuid &id, const QBluetoothUuid &service, const QList<KLBleCharacteristic> &characteristics,
                   const QString &) { onCharacteristics(id, service, characteristics); });
    connect(m_central, &KLBleCentral::valueUpdated, this,
            [this](const QUuid &id, const KLBleCharacteristic &, const QByteArray &value, const QString &error) {
                onValue(id, value, error);
            });
    m_central->connectPeripheral(m_peripheral);
}

bool KLBleLink::isOpen() const
{
    return m_phase == Phase::ready && m_central;
}

// ---- set-up ----------------------------------------------------------------------------------

void KLBleLink::onConnected(const QUuid &id)
{
    if (id != m_peripheral || m_phase != Phase::connecting)
        return;
    m_phase = Phase::discoveringServices;
    m_pendingServiceDiscoveries = 0;
    m_central->discoverServices(m_peripheral);
}

void KLBleLink::onConnectFailed(const QUuid &id, const QString &error)
{
    // Once the link is ready, losing the peripheral comes through onDisconnected as lost(), not as
    // a setup failure.
    if (id != m_peripheral || m_phase == Phase::ready || m_phase == Phase::ended)
        return;
    fail(error.isEmpty() ? QStringLiteral("Failed to connect BLE peripheral") : error);
}

void KLBleLink::onServices(const QUuid &id, const QList<QBluetoothUuid> &services, const QString &error)
{
    if (id != m_peripheral || m_phase != Phase::discoveringServices)
        return;
    if (!error.isEmpty())
        return fail(error);
    if (services.isEmpty())
        return fail(QStringLiteral("No GATT services discovered"));

    m_phase = Phase::discoveringCharacteristics;
    m_services.clear();
    for (const QBluetoothUuid &uuid : services)
        m_services.append({uuid, {}});
    // One flag per service, in the order the services were reported. A second report for the same
    // service finds no unreported entry and leaves the stored characteristics alone.
    m_serviceReported = QList<bool>(services.size(), false);
    m_pendingServiceDiscoveries = int(services.size());
    for (const QBluetoothUuid &uuid : services)
        m_central->discoverCharacteristics(m_peripheral, uuid);
}

void KLBleLink::onCharacteristics(const QUuid &id, const QBluetoothUuid &service,
                                  const QList<KLBleCharacteristic> &characteristics)
{
    if (id != m_peripheral || m_phase != Phase::discoveringCharacteristics)
        return;
    // A service whose discovery failed still counts down, with whatever it reported.
    for (qsizetype i = 0; i < m_services.size(); ++i) {
        if (m_services[i].uuid == service && !m_serviceReported[i]) {
            m_services[i].characteristics = characteristics;
            m_serviceReported[i] = true;
            break;
        }
    }
    // Every report counts down once, whether it matched a service or not. With three services the
    // count goes 3, 2, 1, and the report that finds 1 left triggers the selection. The max() keeps
    // the count from going below zero.
    const int left = m_pendingServiceDiscoveries;
    m_pendingServiceDiscoveries = std::max(left - 1, 0);
    if (left <= 1)
        selectCharacteristics();
}

void KLBleLink::selectCharacteristics()
{
    const auto choice = KLBleProfiles::selectCharacteristics(m_services);
    if (!choice)
        return fail(QStringLiteral("No OBD UART characteristics found on ")
                    + (m_peripheralName.isEmpty() ? QStringLiteral("device") : m_peripheralName));
    m_choice = *choice;
    // Notifications are requested before the phase becomes ready and ready() is emitted, so the
    // answer to a first command sent on ready() has a characteristic to arrive on.
    m_central->enableNotifications(m_peripheral, m_choice.notify);
    m_phase = Phase::ready;
    emit ready();
}

void KLBleLink::fail(const QString &text)
{
    m_phase = Phase::ended;
    emit setupFailed(text);
}

// ---- established link ------------------------------------------------------------------------

void KLBleLink::onDisconnected(const QUuid &id, const QString &error)
{
    if (id != m_peripheral)
        return;
    switch (m_phase) {
    case Phase::connecting:
    case Phase::discoveringServices:
    case Phase::discoveringCharacteristics:
        fail(error.isEmpty() ? QStringLiteral("Peripheral disconnected during setup") : error);
        break;
    case Phase::ready:
        m_phase = Phase::ended;
        m_chunkTimer.stop();
        m_outgoing.clear();
        emit lost(error.isEmpty() ? QStringLiteral("BLE adapter disconnected") : error);
        break;
    default:
        break;
    }
}

void KLBleLink::onValue(const QUuid &id, const QByteArray &value, const QString &error)
{
    // Reports with an error and empty values are dropped without a word, as are values arriving
    // before ready or after the link ended.
    if (id != m_peripheral || m_phase != Phase::ready || !error.isEmpty() || value.isEmpty())
        return;
    emit bytesReceived(value);
}

bool KLBleLink::write(const QByteArray &bytes)
{
    if (!isOpen())
        return true;
    // Returns true when all bytes left within this call, and false when chunks are still queued;
    // writeSettled follows once they have gone.
    m_outgoing.append(bytes);
    // Chunks of an earlier write still leaving: these follow them.
    if (m_chunkTimer.isActive())
        return false;
    sendNextChunk();
    if (m_outgoing.isEmpty())
        return true;
    m_chunkTimer.start(chunkPauseMs);
    return false;
}

void KLBleLink::sendNextChunk()
{
    const auto type = m_choice.write.has(KLBleCharacteristic::writeWithoutResponse)
                          ? KLBleCentral::WriteType::withoutResponse
                          : KLBleCentral::WriteType::withResponse;
    // The chunk size is never below minimumChunkBytes. If the central allows 20 bytes per write
    // and 20 is at least that minimum, a 50-byte command goes as 20, 20 and 10 bytes, with two
    // timer pauses between them.
    const int chunk = std::max(minimumChunkBytes, m_central->maximumWriteLength(m_peripheral, type));
    const QByteArray piece = m_outgoing.left(chunk);
    m_outgoing.remove(0, piece.size());
    m_central->write(m_peripheral, m_choice.write, piece, type);
}

void KLBleLink::close()
{
    // Cancels the connection only once, and only if open() asked for one.
    const bool cancel = std::exchange(m_opened, false);
    m_phase = Phase::ended;
    m_chunkTimer.stop();
    m_outgoing.clear();
    if (!m_central)
        return;
    // Detaches from the central before cancelling, so no report of the cancelled connection
    // reaches this link.
    m_central->disconnect(this);
    if (cancel)
        m_central->cancelConnection(m_peripheral);
}
