// The Qt Bluetooth central on a machine as it is: with or without an adapter, nothing hangs.
#include "ManualClock.h"
#include "link/QtBleCentral.h"
#include "link/VciTransport.h"

#include <QBluetoothLocalDevice>
#include <QTest>

// Runs the real Qt central against whatever Bluetooth hardware the machine has, so each check
// passes for any adapter state except where no adapter is present.
class TestBleQtCentral : public QObject
{
    Q_OBJECT
    static bool noAdapter() { return QBluetoothLocalDevice::allDevices().isEmpty(); }

private slots:
    void reportsItsStateAndAnswersEveryCall()
    {
        KLQtBleCentral central;
        QList<KLBleCentral::State> states;
        QList<QUuid> failedConnects;
        connect(&central, &KLBleCentral::stateChanged, this, [&](KLBleCentral::State s) { states.append(s); });
        connect(&central, &KLBleCentral::peripheralConnectFailed, this,
                [&](const QUuid &id, const QString &) { failedConnects.append(id); });
        QVERIFY(states.isEmpty()); // reported from the event loop, never from the constructor
        // Waits up to 20 s for that first report to come in once the event loop runs.
        QTRY_VERIFY_WITH_TIMEOUT(!states.isEmpty(), 20000);
        // Only the no-adapter case pins a state; with an adapter, any first state passes.
        if (noAdapter())
            QCOMPARE(central.state(), KLBleCentral::State::unsupported);

        // Whatever the state, the calls return and a connect to an unknown peripheral is answered.
        central.startScan();
        // Stopping straight after starting must also return, whether or not the scan ever began.
        central.stopScan();
        const QUuid stranger = QUuid::createUuid();
        central.connectPeripheral(stranger);
        // The unknown id must come back exactly once through peripheralConnectFailed, whatever the
        // adapter state.
        QTRY_COMPARE_WITH_TIMEOUT(failedConnects, QList<QUuid>{stranger}, 20000);
        // An unknown peripheral still gets a maximum write length of 20 bytes rather than zero.
        QCOMPARE(central.maximumWriteLength(stranger, KLBleCentral::WriteType::withoutResponse), 20);
    }

    void transportWithoutAdapter()
    {
        if (!noAdapter())
            QSKIP("this machine has a Bluetooth adapter");
        KLVciTransport transport;
        QStringList logLines;
        QList<std::pair<QString, bool>> reports;
        QObject::connect(&transport, &KLVciTransport::logged, [&](const QString &, const QString &t) { logLines.append(t); });
        QObject::connect(&transport, &KLVciTransport::bluetoothStateChanged, [&](const QString &t, bool on) { reports.append({t, on}); });
        // Without an adapter the transport reports exactly once, with "BLE Unsupported" and not
        // powered on.
        QTRY_COMPARE_WITH_TIMEOUT(reports, (QList<std::pair<QString, bool>>{{"BLE Unsupported", false}}), 20000);
        QCOMPARE(transport.bleStateText(), QStringLiteral("BLE Unsupported"));
        transport.startBleScan();
        QCOMPARE(logLines, QStringList{QStringLiteral("Bluetooth is not powered on (BLE Unsupported)")});
        QVERIFY(!transport.isScanning());
        // kltest::run gives an empty optional if the connect does not finish within 20 s, so
        // has_value checks that it was answered at all.
        const auto result = kltest::run(transport.connectBle(QUuid::createUuid()), 20000);
        QVERIFY(result.has_value());
        QCOMPARE(result->error->code, -1);
    }

    void deviceIdsAreStable()
    {
        const QBluetoothDeviceInfo a(QBluetoothAddress(QStringLiteral("00:1A:7D:DA:71:13")), QStringLiteral("OBDII"), 0);
        const QBluetoothDeviceInfo sameAddress(QBluetoothAddress(QStringLiteral("00:1A:7D:DA:71:13")),
                                               QStringLiteral("renamed"), 0);
        const QBluetoothDeviceInfo other(QBluetoothAddress(QStringLiteral("00:1A:7D:DA:71:14")), QStringLiteral("OBDII"), 0);
        // The id follows the address alone: a new name keeps it, and a different address changes
        // it.
        QCOMPARE(KLQtBleCentral::deviceId(a), KLQtBleCentral::deviceId(sameAddress));
        QVERIFY(KLQtBleCentral::deviceId(a) != KLQtBleCentral::deviceId(other));
        QVERIFY(!KLQtBleCentral::deviceId(a).isNull());

        const QBluetoothUuid platformId(QStringLiteral("{3f2504e0-4f89-41d3-9a0c-0305e82c3301}"));
        const QBluetoothDeviceInfo apple(platformId, QStringLiteral("OBDII"), 0);
        // A device known only by a platform UUID, with no address, keeps that UUID as its id.
        QCOMPARE(KLQtBleCentral::deviceId(apple), QUuid(platformId));
    }
};

QTEST_GUILESS_MAIN(TestBleQtCentral)
#include "tst_bleqtcentral.moc"
