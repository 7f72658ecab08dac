#pragma once
#include "link/BleCentral.h"
#include "link/BleProfiles.h"
#include "link/Link.h"

#include <QPointer>
#include <QTimer>
#include <QUuid>

// BLE adapters: a GATT serial service found on the connected peripheral, written in chunks and
// heard through notifications. Only reports about its own peripheral reach it.
class KLBleLink : public KLLink
{
    Q_OBJECT
public:
    // Slow adapters overflow when chunks arrive back to back.
    static constexpr int chunkPauseMs = 4;
    // Every BLE link carries at least this much per write.
    static constexpr int minimumChunkBytes = 20;

    KLBleLink(KLBleCentral *central, const QUuid &peripheral, const QString &peripheralName,
              QObject *parent = nullptr);
    ~KLBleLink() override;

    // Connects and sets up the serial service; exactly one of ready() / setupFailed() follows
    // unless close() comes first.
    void open();

    QUuid peripheral() const { return m_peripheral; }
    // Name of the GATT profile in use, once ready.
    QString profileName() const { return m_choice.profileName; }

    bool isOpen() const override;
    bool write(const QByteArray &bytes) override;
    void close() override;

signals:
    void ready();
    void setupFailed(const QString &text);

private:
    void onConnected(const QUuid &id);
    void onConnectFailed(const QUuid &id, const QString &error);
    void onDisconnected(const QUuid &id, const QString &error);
    void onServices(const QUuid &id, const QList<QBluetoothUuid> &services, const QString &error);
    void onCharacteristics(const QUuid &id, const QBluetoothUuid &service,
                           const QList<KLBleCharacteristic> &characteristics);
    void onValue(const QUuid &id, const QByteArray &value, const QString &error);
    void selectCharacteristics();
    void fail(const QString &text);
    void sendNextChunk();

    QPointer<KLBleCentral> m_central;
    QUuid m_peripheral;
    QString m_peripheralName;
    enum class Phase { idle, connecting, discoveringServices, discoveringCharacteristics, ready, ended };
    Phase m_phase = Phase::idle;
    bool m_opened = false;

    QList<KLBleProfiles::GattService> m_services;
    QList<bool> m_serviceReported;
    int m_pendingServiceDiscoveries = 0;
    KLBleProfiles::GattChoice m_choice;

    QByteArray m_outgoing;
    QTimer m_chunkTimer;
};
