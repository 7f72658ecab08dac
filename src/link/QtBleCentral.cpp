/*
 * Implements the KLBleCentral interface over Qt Bluetooth. An adapter probe sets the reported
 * state. A discovery agent turns each low-energy device it sees into an advertisement keyed by a
 * stable id, and remembers its device info so that id can later be connected. Each connected
 * peripheral has a Connection record holding its controller, the service objects created on it and
 * a phase that moves between connecting, connected and discovering. Controller and service signals
 * are matched back to the record by id and controller pointer, so signals from a controller
 * already dropped do nothing. Most calls into the platform, and failures found before any call,
 * are deferred with zero-delay single-shot timers so listeners hear of them from the event loop
 * rather than inside the calling method.
 */
#include "link/QtBleCentral.h"

#include "link/BleProfiles.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QTimer>

#include <algorithm>

namespace {
// Namespace of the address-derived device ids; changing it would orphan every remembered id.
const QUuid deviceIdNamespace(QStringLiteral("{6b1f3c52-8e0d-4a71-b9c4-2d5e7f0a9316}"));

// Only the low eight bits of Qt's property flags are kept, which hold the standard GATT
// characteristic property bits.
KLBleCharacteristic toCharacteristic(const QBluetoothUuid &service, const QLowEnergyCharacteristic &c)
{
    return {service, c.uuid(), quint8(int(c.properties()) & 0xFF)};
}
} // namespace

// state() reads unknown until probeAdapter has run on the first event-loop turn.
KLQtBleCentral::KLQtBleCentral(QObject *parent) : KLBleCentral(parent)
{
    // The platform's first state report arrives from the event loop, as every later one.
    QTimer::singleShot(0, this, &KLQtBleCentral::probeAdapter);
}

KLQtBleCentral::~KLQtBleCentral()
{
    // Signals are blocked first so nothing this object emits during teardown reaches listeners.
    blockSignals(true);
    // The keys are copied because cancelConnection removes entries from m_connections while the
    // loop runs.
    const auto ids = m_connections.keys();
    for (const QUuid &id : ids)
        cancelConnection(id);
    if (m_agent) {
        // The agent is a child of this object; detaching its signals before stop() keeps anything
        // stop raises from reaching handlers that call back into this object while it is being
        // destroyed.
        m_agent->disconnect(this);
        m_agent->stop();
    }
}

QUuid KLQtBleCentral::deviceId(const QBluetoothDeviceInfo &info)
{
    const QBluetoothUuid platformId = info.deviceUuid();
    if (!platformId.isNull())
        return platformId;
    // Upper-casing the address text makes the id independent of letter case, and a version-5 UUID
    // is a hash of namespace and name, so the same address yields the same id on every scan and
    // every run.
    return QUuid::createUuidV5(deviceIdNamespace, info.address().toString().toUpper());
}

// ---- adapter state ---------------------------------------------------------------------------

void KLQtBleCentral::probeAdapter()
{
#if defined(Q_OS_IOS)
    // iOS has no local-device API; the discovery agent's errors tell the real state.
    setState(State::poweredOn);
#else
    // Only the first host adapter is used; with none, or an invalid one, the state becomes
    // unsupported and no host-mode signal is ever connected.
    const auto hosts = QBluetoothLocalDevice::allDevices();
    if (hosts.isEmpty()) {
        setState(State::unsupported);
        return;
    }
    m_localDevice = new QBluetoothLocalDevice(hosts.first().address(), this);
    if (!m_localDevice->isValid()) {
        setState(State::unsupported);
        return;
    }
    // Any host mode other than powered off, whether connectable or discoverable, counts as
    // poweredOn.
    connect(m_localDevice, &QBluetoothLocalDevice::hostModeStateChanged, this,
            [this](QBluetoothLocalDevice::HostMode mode) {
                setState(mode == QBluetoothLocalDevice::HostPoweredOff ? State::poweredOff : State::poweredOn);
            });
    setState(m_localDevice->hostMode() == QBluetoothLocalDevice::HostPoweredOff ? State::poweredOff
                                                                                 : State::poweredOn);
#endif
}

void KLQtBleCentral::setState(State state)
{
    // Repeated reports of the same state, such as one agent error after another, emit nothing.
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
}

// ---- scan ------------------------------------------------------------------------------------

void KLQtBleCentral::startScan()
{
    // The agent is created on the first scan and kept for every later one, so its signal
    // connections are made only once.
    if (!m_agent) {
        m_agent = new QBluetoothDeviceDiscoveryAgent(this);
        m_agent->setLowEnergyDiscoveryTimeout(0); // until stopped
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this, &KLQtBleCentral::onDiscovered);
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
                [this](const QBluetoothDeviceInfo &info, QBluetoothDeviceInfo::Fields) {
                    // One report per peripheral, except that a name learnt later is worth a second.
                    const QUuid id = deviceId(info);
                    // Only ids already passed through onDiscovered qualify, so a device filtered
                    // out there, or not yet reported in this scan, is not reported here either.
                    // For example, a device first reported with an empty name and later updated
                    // with a real name is reported again, and onDiscovered then records that name
                    // so further updates with it are dropped.
                    if (m_reportedNames.contains(id) && m_reportedNames.value(id) != info.name())
                        onDiscovered(info);
                });
        // Agent errors map to adapter states; any other error kind leaves the state as it is.
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this,
                [this](QBluetoothDeviceDiscoveryAgent::Error error) {
                    switch (error) {
                    case QBluetoothDeviceDiscoveryAgent::PoweredOffError:
                        setState(State::poweredOff);
                        break;
                    case QBluetoothDeviceDiscoveryAgent::MissingPermissionsError:
                    case QBluetoothDeviceDiscoveryAgent::LocationServiceTurnedOffError:
                        setState(State::unauthorized);
                        break;
                    case QBluetoothDeviceDiscoveryAgent::InvalidBluetoothAdapterError:
                    case QBluetoothDeviceDiscoveryAgent::UnsupportedPlatformError:
                    case QBluetoothDeviceDiscoveryAgent::UnsupportedDiscoveryMethod:
                        setState(State::unsupported);
                        break;
                    default:
                        break;
                    }
                });
    }
    // Clearing the reported names makes each new scan report every peripheral afresh; calling
    // startScan while already scanning only does this and does not restart the agent.
    m_reportedNames.clear();
    if (!m_agent->isActive())
        m_agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
}

void KLQtBleCentral::stopScan()
{
    if (m_agent && m_agent->isActive())
        m_agent->stop();
}

void KLQtBleCentral::onDiscovered(const QBluetoothDeviceInfo &info)
{
    // Devices without a low-energy configuration, such as classic-only ones, are not reported or
    // remembered.
    if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration))
        return;
    const QUuid id = deviceId(info);
    // m_seen keeps the latest info per id, and connectPeripheral needs it to create a controller,
    // so only ids seen in some scan can be connected.
    m_seen.insert(id, info);
    m_reportedNames.insert(id, info.name());
    emit advertisementReceived(advertFrom(info, id));
}

KLBleAdvert KLQtBleCentral::advertFrom(const QBluetoothDeviceInfo &info, const QUuid &id) const
{
    // Qt folds the advertised local name and the device name into one.
    return {id, info.name(), info.name(), info.serviceUuids(), info.rssi()};
}

// ---- connection ------------------------------------------------------------------------------

void KLQtBleCentral::connectPeripheral(const QUuid &id)
{
    // Any earlier connection for this id is torn down first, so connecting again always starts
    // from a new controller.
    dropConnection(id);
    if (!m_seen.contains(id)) {
        // An id never seen fails with an empty reason, deferred so the caller hears of it only
        // after connectPeripheral has returned.
        QTimer::singleShot(0, this, [this, id] { emit peripheralConnectFailed(id, QString()); });
        return;
    }
    auto connection = std::make_shared<Connection>();
    QLowEnergyController *controller = QLowEnergyController::createCentral(m_seen.value(id), this);
    connection->controller = controller;
    m_connections.insert(id, connection);

    // current() yields the record only while it still holds this controller. After a drop or a
    // reconnect, a late signal from the old controller finds no record or a different controller
    // and is ignored.
    auto current = [this, id, controller]() -> Connection * {
        const auto c = m_connections.value(id);
        return c && c->controller == controller ? c.get() : nullptr;
    };
    connect(controller, &QLowEnergyController::connected, this, [this, id, current] {
        // connected() counts only in the connecting phase; a repeat while connected or discovering
        // changes nothing.
        if (Connection *c = current(); c && c->phase == Connection::Phase::connecting) {
            c->phase = Connection::Phase::connected;
            emit peripheralConnected(id);
        }
    });
    connect(controller, &QLowEnergyController::errorOccurred, this,
            [this, id, current, controller](QLowEnergyController::Error) {
                Connection *c = current();
                if (!c)
                    return;
                const QString text = controller->errorString();
                // What an error means depends on the phase. Before the link is up it ends the
                // attempt. During service discovery the connection is kept and an empty service
                // list is reported with the error text. Once connected, the text is saved for the
                // disconnect report.
                switch (c->phase) {
                case Connection::Phase::connecting:
                    dropConnection(id);
                    emit peripheralConnectFailed(id, text);
                    break;
                // A generic text stands in when the controller gives none, so listeners can always
                // tell this failure from a successful empty discovery.
                case Connection::Phase::discovering:
                    c->phase = Connection::Phase::connected;
                    emit servicesDiscovered(id, {}, text.isEmpty() ? QStringLiteral("Service discovery failed") : text);
                    break;
                case Connection::Phase::connected:
                    // The disconnected() that usually follows carries this text.
                    c->lastError = text;
                    // If the controller is already unconnected, the loss is reported here and the
                    // record dropped; a later disconnected() then finds no record.
                    if (controller->state() == QLowEnergyController::UnconnectedState) {
                        dropConnection(id);
                        emit peripheralDisconnected(id, text);
                    }
                    break;
                }
            });
    connect(controller, &QLowEnergyController::disconnected, this, [this, id, current] {
        Connection *c = current();
        if (!c)
            return;
        // A disconnect before connected() is reported as a failed connect; after it, in the
        // connected or discovering phase, as a lost peripheral. The text is the last saved error
        // and may be empty.
        const bool wasConnected = c->phase != Connection::Phase::connecting;
        const QString text = c->lastError;
        // The record is removed before listeners hear of it, so a listener that calls back in, for
        // example to reconnect, finds no stale connection.
        dropConnection(id);
        if (wasConnected)
            emit peripheralDisconnected(id, text);
        else
            emit peripheralConnectFailed(id, text);
    });
    connect(controller, &QLowEnergyController::discoveryFinished, this, [this, id, current, controller] {
        Connection *c = current();
        // A finish outside the discovering phase, such as one from a request that already failed,
        // is ignored.
        if (!c || c->phase != Connection::Phase::discovering)
            return;
        c->phase = Connection::Phase::connected;
        emit servicesDiscovered(id, controller->services(), QString());
    });
    // Errors the platform raises at once must still arrive as reports of the event loop.
    QTimer::singleShot(0, controller, [controller] { controller->connectToDevice(); });
}

void KLQtBleCentral::dropConnection(const QUuid &id)
{
    // take() removes the record first, so from here on every current() check for this controller
    // fails. An unknown id makes this a no-op.
    const auto connection = m_connections.take(id);
    if (!connection)
        return;
    QLowEnergyController *controller = connection->controller;
    // Service objects are created with the controller as parent, so deleting the controller frees
    // them too; only their signals to this object need cutting. deleteLater is used because this
    // can run inside one of the controller's own signal handlers.
    controller->disconnect(this);
    for (QLowEnergyService *service : std::as_const(connection->services))
        service->disconnect(this);
    if (controller->state() != QLowEnergyController::UnconnectedState)
        controller->disconnectFromDevice();
    controller->deleteLater();
}

void KLQtBleCentral::cancelConnection(const QUuid &id)
{
    // Cancelling emits nothing: unlike a loss seen by the controller, the caller gets neither
    // peripheralDisconnected nor peripheralConnectFailed.
    dropConnection(id);
}

void KLQtBleCentral::discoverServices(const QUuid &id)
{
    const auto connection = m_connections.value(id);
    // Discovery starts only from the connected phase; a call before the link is up or while
    // discovery is running is silently ignored.
    if (!connection || connection->phase != Connection::Phase::connected)
        return;
    connection->phase = Connection::Phase::discovering;
    QLowEnergyController *controller = connection->controller;
    QTimer::singleShot(0, controller, [controller] { controller->discoverServices(); });
}

void KLQtBleCentral::discoverCharacteristics(const QUuid &id, const QBluetoothUuid &serviceUuid)
{
    const auto connection = m_connections.value(id);
    if (!connection)
        return;
    // Service objects are cached per service UUID, so the signal wiring below is done once per
    // service and connection.
    QLowEnergyService *service = connection->services.value(serviceUuid);
    if (!service) {
        // createServiceObject gives null when the controller has no such service, for example
        // before discoverServices has finished; the failure is reported from the event loop.
        service = connection->controller->createServiceObject(serviceUuid, connection->controller);
        if (!service) {
            QTimer::singleShot(0, this, [this, id, serviceUuid] {
                emit characteristicsDiscovered(id, serviceUuid, {}, QStringLiteral("Service not found"));
            });
            return;
        }
        connection->services.insert(serviceUuid, service);
        auto report = [this, id, serviceUuid, service](const QString &error) {
            QList<KLBleCharacteristic> list;
            const auto characteristics = service->characteristics();
            for (const QLowEnergyCharacteristic &c : characteristics)
                list.append(toCharacteristic(serviceUuid, c));
            emit characteristicsDiscovered(id, serviceUuid, list, error);
        };
        connect(service, &QLowEnergyService::stateChanged, this, [report](QLowEnergyService::ServiceState state) {
            if (state == QLowEnergyService::RemoteServiceDiscovered)
                report(QString());
        });
        // Only UnknownError, and only while details are not yet discovered, is treated as a failed
        // characteristic discovery; other error kinds produce no report.
        connect(service, &QLowEnergyService::errorOccurred, this,
                [report, service](QLowEnergyService::ServiceError error) {
                    if (error == QLowEnergyService::UnknownError
                        && service->state() != QLowEnergyService::RemoteServiceDiscovered)
                        report(QStringLiteral("Characteristic discovery failed"));
                });
        // Notified values arrive as valueUpdated with an empty error text.
        connect(service, &QLowEnergyService::characteristicChanged, this,
                [this, id, serviceUuid](const QLowEnergyCharacteristic &c, const QByteArray &value) {
                    emit valueUpdated(id, toCharacteristic(serviceUuid, c), value, QString());
                });
    }
    // A service already discovered is answered from its cached characteristics, deferred, without
    // asking the peripheral again.
    if (service->state() == QLowEnergyService::RemoteServiceDiscovered) {
        QTimer::singleShot(0, service, [this, id, serviceUuid, service] {
            QList<KLBleCharacteristic> list;
            const auto characteristics = service->characteristics();
            for (const QLowEnergyCharacteristic &c : characteristics)
                list.append(toCharacteristic(serviceUuid, c));
            emit characteristicsDiscovered(id, serviceUuid, list, QString());
        });
        return;
    }
    QTimer::singleShot(0, service, [service] {
        // Discovery is requested only from the RemoteService state; if it is already running, the
        // pending stateChanged delivers the report. Skipping value discovery means characteristic
        // values are not read during discovery.
        if (service->state() == QLowEnergyService::RemoteService)
            service->discoverDetails(QLowEnergyService::SkipValueDiscovery);
    });
}

// Only services created by discoverCharacteristics are found here, so write and
// enableNotifications do nothing for a service not yet discovered that way.
QLowEnergyService *KLQtBleCentral::serviceFor(const QUuid &id, const QBluetoothUuid &service) const
{
    const auto connection = m_connections.value(id);
    return connection ? connection->services.value(service) : nullptr;
}

int KLQtBleCentral::maximumWriteLength(const QUuid &id, WriteType) const
{
    // The ATT header takes 3 bytes of the MTU; 23 is the MTU every link starts with.
    const auto connection = m_connections.value(id);
    // For example, with no connection the mtu is -1 and max(20, -4) gives 20; with an mtu of 185
    // the result is 182. The write type does not change the result.
    const int mtu = connection ? connection->controller->mtu() : -1;
    return std::max(20, mtu - 3);
}

void KLQtBleCentral::write(const QUuid &id, const KLBleCharacteristic &characteristic, const QByteArray &bytes,
                           WriteType type)
{
    QLowEnergyService *service = serviceFor(id, characteristic.service);
    // Writes to an unknown service or characteristic are dropped without any report.
    if (!service)
        return;
    const QLowEnergyCharacteristic c = service->characteristic(characteristic.uuid);
    if (!c.isValid())
        return;
    service->writeCharacteristic(c, bytes,
                                 type == WriteType::withoutResponse ? QLowEnergyService::WriteWithoutResponse
                                                                    : QLowEnergyService::WriteWithResponse);
}

void KLQtBleCentral::enableNotifications(const QUuid &id, const KLBleCharacteristic &characteristic)
{
    QLowEnergyService *service = serviceFor(id, characteristic.service);
    if (!service)
        return;
    const QLowEnergyCharacteristic c = service->characteristic(characteristic.uuid);
    const QLowEnergyDescriptor config =
        c.descriptor(QBluetoothUuid(QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration));
    // If the characteristic has no client configuration descriptor, nothing is written and no
    // report follows.
    if (config.isValid())
        service->writeDescriptor(config, KLBleProfiles::notificationConfigValue(characteristic.properties));
}
