// The simulator's drive and engine state: the figures agree with each other, so that what the
// app derives from them (gear, power, boost) comes out plausible.
#include "DriveProfile.h"
#include "SimEcu.h"
#include "link/ObdProtocol.h"

#include <QTest>

#include <cmath>

class TestSimDrive : public QObject
{
    Q_OBJECT

private slots:
    void phases_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("rpm");
        QTest::addColumn<double>("speedKmh");
        QTest::addColumn<double>("pedalPct");
        using Ph = KLSimDrivePhases;
        QTest::newRow("idle") << 1.0 << 820.0 << 0.0 << 0.0;
        QTest::newRow("pull starts") << Ph::pull << 1500.0 << 45.0 << 100.0;
        QTest::newRow("pull ends") << Ph::shift - 1e-9 << 4500.0 << 135.0 << 100.0;
        QTest::newRow("top gear ends") << Ph::coast - 1e-9 << 140.0 / 38 * 1000 << 140.0 << 100.0;
        QTest::newRow("stopped") << Ph::pause + 1 << 820.0 << 0.0 << 0.0;
        QTest::newRow("next cycle") << klSimDriveCycleSeconds + 1.0 << 820.0 << 0.0 << 0.0;
    }
    void phases()
    {
        QFETCH(double, t);
        QFETCH(double, rpm);
        QFETCH(double, speedKmh);
        QFETCH(double, pedalPct);
        const KLSimEngineState s = klSimDriveAt(t);
        QVERIFY2(std::abs(s.rpm - rpm) < 0.5, qPrintable(QString::number(s.rpm)));
        QVERIFY(std::abs(s.speedKmh - speedKmh) < 0.01);
        QCOMPARE(s.pedalPct, pedalPct);
    }

    void continuousAndConsistent()
    {
        KLSimEngineState previous = klSimDriveAt(0);
        for (double t = 0.1; t < klSimDriveCycleSeconds; t += 0.1) {
            const KLSimEngineState s = klSimDriveAt(t);
            QVERIFY2(std::abs(s.speedKmh - previous.speedKmh) < 1.5, qPrintable(QString::number(t)));
            QVERIFY(s.mapKpa >= s.baroKpa);
            QVERIFY(s.mafGramsPerSec > 0);
            if (t >= KLSimDrivePhases::pull && t < KLSimDrivePhases::shift)
                QVERIFY(std::abs(s.speedKmh / s.rpm * 1000 - klSimDrivePullGearKmhPer1000) < 1e-9);
            if (s.pedalPct == 0 && s.speedKmh > 5 && s.rpm > 1000)
                QCOMPARE(s.loadPct, 0.0); // overrun: no fuel
            previous = s;
        }
        // Full throttle at 2500 rpm: the full boost, and a torque near the top of the scale.
        const KLSimEngineState full = klSimEngineState(2500, 80, 100);
        QCOMPARE(full.mapKpa - full.baroKpa, 150.0);
        QVERIFY(full.torquePct > 90);
    }

    // The ECU answers from the state it follows.
    void ecuFollowsTheDrive()
    {
        KLSimEngineEcu ecu;
        double now = KLSimDrivePhases::pull;
        ecu.followDrive([&now] { return now; });
        const auto ask = [&ecu](const char *hex) {
            return KLObdProtocol::bytesToHex(KLObdProtocol::hexToBytes(QString::fromLatin1(ecu.handle(QByteArray::fromHex(hex))->toHex())));
        };
        QCOMPARE(ask("010C"), QStringLiteral("41 0C 17 70")); // 1500 rpm
        QCOMPARE(ask("010D"), QStringLiteral("41 0D 2D"));    // 45 km/h
        now = KLSimDrivePhases::shift - 1e-9;
        QCOMPARE(ask("010D"), QStringLiteral("41 0D 87"));    // 135 km/h
        QCOMPARE(ask("0111"), QStringLiteral("41 11 FF"));    // pedal down
    }
};

QTEST_GUILESS_MAIN(TestSimDrive)
#include "tst_simdrive.moc"
