/*
 * Plays the platform BLE central for tests by following each peripheral's script. Connects,
 * service and characteristic discovery, and adapter replies are reported from the event loop
 * through later, while setState, advertise, reportServices, notify and drop report at once. Each
 * peripheral's Entry carries a connection counter that connect, cancel and drop bump, and any
 * queued report taken under an older value is dropped. Writes are cut into '\r'-terminated lines,
 * each line goes to the script's responder, and its reply returns as queued notifications on the
 * subscribed characteristic. Connect requests, cancels, writes and subscriptions are recorded for
 * the test to inspect.
 */
#include "FakeBleCentral.h"

#include "link/BleProfiles.h"

#include <QTimer>

KLFakeBleCentral::KLFakeBleCentral(State initial, QObject *parent) : KLBleCentral(parent), m_state(initial)
{
    // Write timestamps (atNs) count from this start.
    m_clock.start();
    // Like a platform central, it reports its state once it runs.
    QTimer::singleShot(0, this, [this] { emit stateChanged(m_state); });
}

std::function<QByteArray(const QByteArray &)> KLFakeBleCentral::okResponder()
{
    // The written line is ignored; the five-byte reply fits in one notification at the default
    // piece size of 20.
    return [](const QByteArray &) { return QByteArrayLiteral("OK\r\r>"); };
}

QUuid KLFakeBleCentral::addPeripheral(Peripheral peripheral)
{
    if (peripheral.id.isNull())
        peripheral.id = QUuid::createUuid();
    // Stamps each characteristic with its service's uuid, so discovery, writes and notifications
    // carry it without the test filling it in.
    for (Service &service : peripheral.services)
        for (KLBleCharacteristic &c : service.characteristics)
            c.service = service.uuid;
    // The id is taken before the peripheral is moved into the entry.
    const QUuid id = peripheral.id;
    Entry entry;
    entry.script = std::move(peripheral);
    m_peripherals.insert(id, std::move(entry));
    return id;
}

void KLFakeBleCentral::setState(State state)
{
    m_state = state;
    emit stateChanged(state);
}

void KLFakeBleCentral::advertise(const QUuid &id)
{
    const Peripheral &p = m_peripherals[id].script;
    emit advertisementReceived({id, p.localName, p.name, p.advertisedServices, p.rssi});
}

void KLFakeBleCentral::reportServices(const QUuid &id)
{
    QList<QBluetoothUuid> uuids;
    for (const Service &s : std::as_const(m_peripherals[id].script.services))
        uuids.append(s.uuid);
    emit servicesDiscovered(id, uuids, QString());
}

void KLFakeBleCentral::notify(const QUuid &id, const QByteArray &bytes, const QString &error)
{
    const Entry &e = m_peripherals[id];
    // Goes out at once, bypassing later, so it arrives even after the test has cancelled the
    // connection; with no enabled characteristic a default-constructed one is reported.
    emit valueUpdated(id, e.subscribed.value_or(KLBleCharacteristic{}), bytes, error);
}

void KLFakeBleCentral::drop(const QUuid &id, const QString &error)
{
    Entry &e = m_peripherals[id];
    e.connected = false;
    // Bumping the counter discards any reply or discovery still queued for the dropped connection.
    ++e.connection;
    emit peripheralDisconnected(id, error);
}

void KLFakeBleCentral::later(const QUuid &id, std::function<void()> fn)
{
    // The counter is captured now and compared when the queued call runs; a connect, cancel or
    // drop in between turns the call into a no-op.
    const quint64 connection = m_peripherals[id].connection;
    QTimer::singleShot(0, this, [this, id, connection, fn = std::move(fn)] {
        if (m_peripherals.value(id).connection == connection)
            fn();
    });
}

void KLFakeBleCentral::startScan()
{
    m_scanning = true;
}

void KLFakeBleCentral::stopScan()
{
    m_scanning = false;
}

void KLFakeBleCentral::connectPeripheral(const QUuid &id)
{
    m_connectRequests.append(id);
    Entry &e = m_peripherals[id];
    // A new attempt invalidates the queued reports of the previous one and starts with no
    // subscription and no partial line.
    ++e.connection;
    e.subscribed.reset();
    e.lineBuffer.clear();
    switch (e.script.connect) {
    case ConnectBehaviour::succeed:
        later(id, [this, id] {
            m_peripherals[id].connected = true;
            emit peripheralConnected(id);
        });
        break;
    case ConnectBehaviour::fail:
        later(id, [this, id] { emit peripheralConnectFailed(id, m_peripherals[id].script.connectError); });
        break;
    // No report at all: the attempt stays pending until the test cancels it or emits something
    // itself.
    case ConnectBehaviour::never:
        break;
    }
}

void KLFakeBleCentral::cancelConnection(const QUuid &id)
{
    // Cancelling emits nothing; bumping the counter silences whatever was still queued.
    m_cancelled.append(id);
    Entry &e = m_peripherals[id];
    e.connected = false;
    ++e.connection;
}

void KLFakeBleCentral::discoverServices(const QUuid &id)
{
    // A peripheral that does not answer leaves the link waiting until the test calls
    // reportServices.
    if (!m_peripherals[id].script.answersServiceDiscovery)
        return;
    later(id, [this, id] {
        const Peripheral &p = m_peripherals[id].script;
        QList<QBluetoothUuid> uuids;
        for (const Service &s : p.services)
            uuids.append(s.uuid);
        // A scripted error is reported together with an empty uuid list.
        emit servicesDiscovered(id, p.servicesError.isEmpty() ? uuids : QList<QBluetoothUuid>{}, p.servicesError);
    });
}

void KLFakeBleCentral::discoverCharacteristics(const QUuid &id, const QBluetoothUuid &service)
{
    later(id, [this, id, service] {
        for (const Service &s : std::as_const(m_peripherals[id].script.services)) {
            if (s.uuid == service) {
                emit characteristicsDiscovered(id, service, s.characteristics, QString());
                return;
            }
        }
        emit characteristicsDiscovered(id, service, {}, QStringLiteral("Unknown service"));
    });
}

int KLFakeBleCentral::maximumWriteLength(const QUuid &id, WriteType type) const
{
    const Peripheral &p = m_peripherals.value(id).script;
    return type == WriteType::withoutResponse ? p.maxWriteWithoutResponse : p.maxWriteWithResponse;
}

void KLFakeBleCentral::write(const QUuid &id, const KLBleCharacteristic &characteristic, const QByteArray &bytes,
                             WriteType type)
{
    // Every write is recorded first, whether or not the peripheral is connected.
    m_writes.append({id, characteristic, bytes, type, m_clock.nsecsElapsed()});
    Entry &e = m_peripherals[id];
    // A peripheral that is unconnected or has no responder swallows the bytes.
    if (!e.connected || !e.script.responder)
        return;
    e.lineBuffer.append(bytes);
    // Lines may span writes: writing 'AT' and then 'Z\rAT' yields one line 'ATZ' and keeps 'AT'
    // buffered.
    qsizetype end;
    while ((end = e.lineBuffer.indexOf('\r')) >= 0) {
        const QByteArray line = e.lineBuffer.left(end);
        e.lineBuffer.remove(0, end + 1);
        const QByteArray reply = e.script.responder(line);
        // A reply produced while nothing is subscribed is lost, not held for a later subscription.
        if (reply.isEmpty() || !e.subscribed)
            continue;
        // Clamped to 1 so that a zero or negative size still advances the loop.
        const int piece = std::max(1, e.script.notifyPieceSize);
        // With a piece size of 2, the reply 'OK\r\r>' goes out as three notifications: 'OK',
        // '\r\r' and '>'.
        for (qsizetype at = 0; at < reply.size(); at += piece) {
            const QByteArray bytes = reply.mid(at, piece);
            later(id, [this, id, bytes] {
                const Entry &now = m_peripherals[id];
                // The subscription is checked again at delivery, after the queue.
                if (now.subscribed)
                    emit valueUpdated(id, *now.subscribed, bytes, QString());
            });
        }
    }
}

void KLFakeBleCentral::enableNotifications(const QUuid &id, const KLBleCharacteristic &characteristic)
{
    // The configuration value is derived from the characteristic's properties and kept with the
    // record.
    m_subscriptions.append({id, characteristic, KLBleProfiles::notificationConfigValue(characteristic.properties)});
    // Replaces any earlier subscription, so each peripheral has one notifying characteristic.
    m_peripherals[id].subscribed = characteristic;
}
