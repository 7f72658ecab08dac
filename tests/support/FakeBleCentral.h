#pragma once
#include "link/BleCentral.h"

#include <QElapsedTimer>
#include <QHash>

#include <functional>
#include <optional>

// A scripted BLE central for tests: peripherals with adverts, services, characteristics and
// MTU; records what the link writes and lets the test inject notifications, errors and drops.
// Reports are delivered from the event loop, like a platform's. A cancelled connection reports
// nothing more; a test that wants a late report of an old peripheral emits the signal itself.
class KLFakeBleCentral : public KLBleCentral
{
    Q_OBJECT
public:
    struct Service {
        QBluetoothUuid uuid;
        QList<KLBleCharacteristic> characteristics; // their service field is filled in
    };
    enum class ConnectBehaviour { succeed, fail, never };
    struct Peripheral {
        QUuid id;                 // a fresh one when left null
        QString localName;
        QString name;
        QList<QBluetoothUuid> advertisedServices;
        int rssi = -60;
        QList<Service> services;
        int maxWriteWithoutResponse = 182;
        int maxWriteWithResponse = 182;
        ConnectBehaviour connect = ConnectBehaviour::succeed;
        QString connectError;     // reported when connect fails
        bool answersServiceDiscovery = true;
        QString servicesError;    // reported by service discovery
        // A tiny adapter: answers every complete line written to it (without its '\r') through
        // the enabled notifications, in pieces of notifyPieceSize bytes.
        std::function<QByteArray(const QByteArray &line)> responder;
        int notifyPieceSize = 20;
    };
    struct Write {
        QUuid peripheral;
        KLBleCharacteristic characteristic;
        QByteArray bytes;
        WriteType type;
        qint64 atNs; // since the fake was made
    };
    struct Subscription {
        QUuid peripheral;
        KLBleCharacteristic characteristic;
        QByteArray configValue;
    };

    explicit KLFakeBleCentral(State initial = State::poweredOn, QObject *parent = nullptr);

    // A peripheral that answers every line with "OK" and the prompt.
    static std::function<QByteArray(const QByteArray &)> okResponder();

    QUuid addPeripheral(Peripheral peripheral);
    Peripheral &peripheral(const QUuid &id) { return m_peripherals[id].script; }
    // Reports the state now.
    void setState(State state);
    // Reports the peripheral's advertisement now.
    void advertise(const QUuid &id);
    // Reports the peripheral's services now (for a peripheral that does not answer by itself).
    void reportServices(const QUuid &id);
    // Notifies bytes on the peripheral's enabled characteristic (or the given one).
    void notify(const QUuid &id, const QByteArray &bytes, const QString &error = {});
    // The peripheral goes away: reports the disconnect now.
    void drop(const QUuid &id, const QString &error = {});

    bool isScanning() const { return m_scanning; }
    bool isConnected(const QUuid &id) const { return m_peripherals.value(id).connected; }
    QList<QUuid> connectRequests() const { return m_connectRequests; }
    QList<QUuid> cancelled() const { return m_cancelled; }
    QList<Write> writes() const { return m_writes; }
    QList<Subscription> subscriptions() const { return m_subscriptions; }
    void clearWrites() { m_writes.clear(); }

    State state() const override { return m_state; }
    void startScan() override;
    void stopScan() override;
    void connectPeripheral(const QUuid &id) override;
    void cancelConnection(const QUuid &id) override;
    void discoverServices(const QUuid &id) override;
    void discoverCharacteristics(const QUuid &id, const QBluetoothUuid &service) override;
    int maximumWriteLength(const QUuid &id, WriteType type) const override;
    void write(const QUuid &id, const KLBleCharacteristic &characteristic, const QByteArray &bytes,
               WriteType type) override;
    void enableNotifications(const QUuid &id, const KLBleCharacteristic &characteristic) override;

private:
    struct Entry {
        Peripheral script;
        bool connected = false;
        quint64 connection = 0; // bumped by every connect and cancel: pending reports of an old one die
        QByteArray lineBuffer;
        std::optional<KLBleCharacteristic> subscribed;
    };
    // Runs fn from the event loop unless the peripheral's connection changed meanwhile.
    void later(const QUuid &id, std::function<void()> fn);

    State m_state;
    bool m_scanning = false;
    QHash<QUuid, Entry> m_peripherals;
    QList<QUuid> m_connectRequests;
    QList<QUuid> m_cancelled;
    QList<Write> m_writes;
    QList<Subscription> m_subscriptions;
    QElapsedTimer m_clock;
};
