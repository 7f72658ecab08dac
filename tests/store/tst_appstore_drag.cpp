// The drag timer in the store: the GPS intake, the OBD feed, arming with the standstill check,
// the saved records.
#include "FeatureTestAccess.h"
#include "NmeaLog.h"
#include "StoreFixture.h"

#include <QTemporaryDir>

#include <QTest>

using Tone = KLToastMessage::Tone;
using H = KLHapticKind;
using Kind = KLDragState::Kind;
using Status = KLLocationPermission::Status;

namespace {
const QString comeToStop = QStringLiteral("Come to a complete stop (< 1.5 km/h)");
const QString ready = QStringLiteral("Ready — Launch whenever ready");
} // namespace

class TestAppStoreDrag : public QObject
{
    Q_OBJECT

    KLStoreFixture f;
    KLAppStore *store = nullptr;
    KLManualClock *clock = nullptr;
    KLRecordingHaptics *haptics = nullptr;
    using A = KLFeatureTestAccess;

    bool gpsRunning()
    {
        return kltest::waitUntil([this] { return f.drag().gpsStatusText() == "GPS Active (BestForNavigation)"; }, 5000);
    }
    // Connected and polling as far as the store can tell, with no loop running: the test feeds
    // the OBD samples itself.
    void pretendConnected()
    {
        A::setIsConnected(f.connection(), true);
        A::setIsLivePolling(f.live(), true);
    }
    int fixes = 0;
    // One GPS fix after `ms` on the store's clock; the fix carries the clock's time. Each has an
    // accuracy of its own, which tells when the store has taken it in.
    void fix(double speedKmh, qint64 ms = 100)
    {
        clock->advance(ms);
        const double accuracy = 3.0 + ++fixes * 0.01;
        f.gps->fix(speedKmh / 3.6, accuracy, clock->now());
        QVERIFY(kltest::waitUntil([&] { return f.drag().gpsAccuracyM() == accuracy; }, 5000));
    }
    // One OBD speed as the poll loop hands it on, after `ms`.
    void obd(double speedKmh, qint64 ms = 100)
    {
        clock->advance(ms);
        A::setSpeedKmh(f.live(), speedKmh);
        A::setLastValidSpeedTime(f.live(), clock->now());
        KLStoreTestAccess::dragObdSample(*store, clock->now(), speedKmh);
    }

private slots:
    void init()
    {
        fixes = 0;
        f.withGps = true;
        f.gpsPermissionStatus = Status::authorizedWhenInUse;
        QVERIFY(f.start());
        store = f.store.get();
        clock = f.clock.get();
        haptics = f.haptics.get();
    }
    void cleanup() { f.stop(); }

    void targetRangeAndChoices()
    {
        QCOMPARE(f.drag().dragTargetLabel(), QString("0–100 km/h"));
        store->setDragDiscipline("Rolling");
        QCOMPARE(f.drag().dragTargetLabel(), QString("60–130 km/h"));
        store->setRollingStartKmh(80.7);
        QCOMPARE(f.drag().dragTargetLabel(), QString("80–130 km/h"));
        QCOMPARE(f.drag().dragTargetStartKmh(), 80.7);
        store->setRollingEndKmh(qQNaN());
        QCOMPARE(f.drag().dragTargetLabel(), QString("80–0 km/h"));
        store->setDragDiscipline("100-200 km/h"); // ASCII hyphen: not a discipline
        QCOMPARE(f.drag().dragDiscipline(), KLDragDiscipline::rolling);
        store->setDragDiscipline("100–200 km/h");
        QCOMPARE(f.drag().dragTargetEndKmh(), 200.0);

        // The current speed follows the chosen source.
        A::setSpeedKmh(f.live(), 42);
        QCOMPARE(f.drag().currentDragSpeedKmh(), 0.0);
        store->setDragSource("OBD 010D");
        QCOMPARE(f.drag().currentDragSpeedKmh(), 42.0);
    }

    // The GPS status and fixes reach the store; a fix reaches the timer only with the GPS source.
    void gpsIntake()
    {
        QVERIFY(gpsRunning());
        QVERIFY(f.drag().gpsAuthorized());
        QCOMPARE(f.gps->startCount, 1);
        store->setDragSource("OBD 010D");
        pretendConnected();
        store->armDragTimer();
        QCOMPARE(f.drag().dragState(), KLDragState::armed(comeToStop));
        fix(1.0);
        QCOMPARE(f.drag().gpsSpeedKmh(), 1.0);
        QCOMPARE(f.drag().gpsHz(), 1.0);
        QCOMPARE(f.drag().dragState(), KLDragState::armed(comeToStop)); // not confirmed by a GPS fix

        f.gps->fail(QGeoPositionInfoSource::ClosedError);
        QVERIFY(kltest::waitUntil([&] { return !f.drag().gpsAuthorized(); }, 5000));
        QVERIFY(f.drag().gpsStatusText().startsWith("GPS Error: "));
    }

    // A machine without a position source: denied, no crash, and the OBD source still times.
    void noPositionSource()
    {
        f.stop();
        f.withGps = false;
        QVERIFY(f.start());
        store = f.store.get();
        clock = f.clock.get();
        haptics = f.haptics.get();
        QVERIFY(kltest::waitUntil([&] { return f.drag().gpsStatusText() == "GPS Permission Denied"; }, 5000));
        store->prepareDragSource();
        QVERIFY(kltest::waitUntil(
            [&] { return f.drag().gpsStatusText() == "GPS Permission Denied — enable in iOS Settings"; }, 5000));
        QVERIFY(!f.drag().gpsAuthorized());

        store->setDragSource("OBD 010D");
        pretendConnected();
        obd(0);
        store->armDragTimer();
        QCOMPARE(f.drag().dragState(), KLDragState::armed(ready));
        obd(0);
        obd(50, 2000);
        obd(101, 2000);
        QCOMPARE(f.drag().dragState().kind, Kind::finished);
    }

    void prepareAsksPermissionOnlyForGps()
    {
        f.stop();
        f.gpsPermissionStatus = Status::notDetermined;
        QVERIFY(f.start());
        store = f.store.get();
        QVERIFY(kltest::waitUntil([&] { return f.drag().gpsStatusText() == "GPS Permission Pending"; }, 5000));
        store->setDragSource("OBD 010D");
        store->prepareDragSource();
        QCOMPARE(f.gpsPermission->requests, 0);
        store->setDragSource("GPS");
        f.gpsPermission->answer = Status::authorizedWhenInUse;
        store->prepareDragSource();
        QCOMPARE(f.gpsPermission->requests, 1);
        QVERIFY(gpsRunning());
    }

    void obdOffline()
    {
        store->setDragSource("OBD 010D");
        store->armDragTimer();
        QCOMPARE(f.toasts, QStringList{"OBD Offline | Connect adapter or switch Drag source to GPS"});
        QCOMPARE(f.toastTone(), Tone::warn);
        QVERIFY(haptics->fired.isEmpty());
        QCOMPARE(f.drag().dragState(), KLDragState::idle());
    }

    // A standing start is only "Ready" at arming when a recent sample of the chosen source says
    // the car stands; a stale or missing one arms unconfirmed, so a rolling car is not timed
    // from its first sample as a start from 0.
    void standstillAtArming_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<double>("lastSpeed"); // < 0: no sample yet
        QTest::addColumn<int>("ageMs");
        QTest::addColumn<QString>("message");
        QTest::newRow("GPS, no fix yet") << "GPS" << -1.0 << 0 << comeToStop;
        QTest::newRow("GPS, fresh stop") << "GPS" << 0.0 << 1500 << ready;
        QTest::newRow("GPS, stale stop") << "GPS" << 0.0 << 1600 << comeToStop;
        QTest::newRow("GPS, fresh rolling") << "GPS" << 3.0 << 100 << comeToStop;
        QTest::newRow("OBD, no sample yet") << "OBD 010D" << -1.0 << 0 << comeToStop;
        QTest::newRow("OBD, fresh stop") << "OBD 010D" << 0.0 << 1500 << ready;
        QTest::newRow("OBD, stale stop") << "OBD 010D" << 0.0 << 1600 << comeToStop;
    }
    void standstillAtArming()
    {
        QFETCH(QString, source);
        QFETCH(double, lastSpeed);
        QFETCH(int, ageMs);
        QFETCH(QString, message);
        QVERIFY(gpsRunning());
        store->setDragSource(source);
        pretendConnected();
        if (lastSpeed >= 0) {
            if (source == "GPS")
                fix(lastSpeed);
            else
                obd(lastSpeed);
        }
        clock->advance(ageMs);
        store->armDragTimer();
        QCOMPARE(f.drag().dragState(), KLDragState::armed(message));
    }

    // The case the check exists for, with both sources: armed while rolling at 40 km/h with an
    // old 0 on record, the car is not launched by its first sample; it must stop first.
    void rollingCarIsNotTimedFromZero_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("GPS") << "GPS";
        QTest::newRow("OBD") << "OBD 010D";
    }
    void rollingCarIsNotTimedFromZero()
    {
        QFETCH(QString, source);
        QVERIFY(gpsRunning());
        store->setDragSource(source);
        pretendConnected();
        const bool gps = source == "GPS";
        auto feed = [&](double kmh, qint64 ms) {
            if (gps)
                fix(kmh, ms);
            else
                obd(kmh, ms);
        };
        feed(0, 100);
        if (gps) {
            clock->advance(10000);
        } else {
            // The link dropped while standing; it is back at once, and the car now rolls at 40 km/h.
            KLStoreTestAccess::linkDropped(*store, "lost");
            QCOMPARE(f.drag().currentDragSpeedKmh(), 0.0);
            pretendConnected();
        }
        store->armDragTimer();
        QCOMPARE(f.drag().dragState(), KLDragState::armed(comeToStop));
        feed(40, 100);
        feed(60, 1000);
        QCOMPARE(f.drag().dragState(), KLDragState::armed(comeToStop));

        haptics->fired.clear();
        feed(1.0, 10000);
        QCOMPARE(f.drag().dragState(), KLDragState::armed(ready));
        QCOMPARE(haptics->fired, QList<H>{H::detent});
        feed(1.2, 1000);
        feed(2.4, 400); // launch at the midpoint in time, 0.2 s before this sample
        QCOMPARE(f.drag().dragState().kind, Kind::running);
        QVERIFY(std::abs(f.drag().dragElapsedSec() - 0.2) < 1e-6);
        QCOMPARE(haptics->fired, (QList<H>{H::detent, H::detent}));
    }

    // The application's replay option end to end: a store whose GPS is a recorded log times a
    // standing start from it. Armed before the first fix, so the log's standstill confirms it.
    void gpsRunFromNmeaLog()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile log(dir.filePath("launch.nmea"));
        QVERIFY(log.open(QIODevice::WriteOnly));
        const QDateTime t0(QDate(2026, 5, 3), QTime(10, 0), Qt::UTC);
        for (int k = 0; k < 16; ++k) {
            KLNmea::Fix fix;
            fix.utc = t0.addMSecs(100 * k);
            fix.latitude = 48;
            fix.longitude = 11;
            fix.speedMs = std::max(0, k - 3) * 10.0 / 3.6; // standing, then +10 km/h every 0.1 s
            log.write(KLNmea::fixSentences(fix));
        }
        log.close();

        KLAppStoreEnvironment env;
        env.clock = std::make_shared<KLManualClock>();
        env.haptics = std::make_shared<KLRecordingHaptics>();
        env.settingsFile = dir.filePath("settings.ini");
        env.nmeaLogFile = log.fileName();
        KLAppStore replaying(env);
        replaying.armDragTimer();
        QCOMPARE(replaying.drag()->dragState(), KLDragState::armed(comeToStop));
        QVERIFY(kltest::waitUntil([&] { return replaying.drag()->dragState().kind == Kind::finished; }, 30000));
        // 1.8 km/h is crossed 0.018 s after the last standing fix, 100 km/h at the fix 1.0 s later
        // (less a hair: the log carries speeds in knots to two decimals).
        QVERIFY2(std::abs(replaying.drag()->dragElapsedSec() - 0.982) < 5e-4,
                 qPrintable(QString::number(replaying.drag()->dragElapsedSec())));
        QVERIFY(replaying.drag()->gpsAuthorized());
        QCOMPARE(replaying.drag()->dragRecords().first().source, QString("GPS"));
    }

    // A whole GPS run: launch, finish interpolated, the record saved first among equals' later,
    // the toast and haptics.
    void gpsRunSavesRecord()
    {
        QVERIFY(gpsRunning());
        A::setAppliedMapSlot(f.map(), 2);
        KLDragRecord older;
        older.id = QUuid::createUuid();
        older.date = clock->now().addDays(-1);
        older.discipline = "0–100 km/h";
        older.source = "OBD 010D";
        older.mapLabel = "MAP 1";
        older.elapsedSec = 3.1;
        A::setDragRecords(f.drag(), {older});
        fix(0);
        store->armDragTimer();
        QCOMPARE(f.drag().dragState(), KLDragState::armed(ready));
        fix(0, 500);
        fix(5, 500);  // launch at 1.8/5 of the interval: 0.18 s
        fix(50, 1000);
        fix(98, 1000);
        fix(102, 500); // finish halfway: 0.25 s
        QCOMPARE(f.drag().dragState().kind, Kind::finished);
        QVERIFY(std::abs(f.drag().dragState().elapsedSec - (0.32 + 1.0 + 1.0 + 0.25)) < 1e-6);
        QCOMPARE(haptics->fired, (QList<H>{H::heavy, H::detent, H::success}));

        const auto &records = f.drag().dragRecords();
        QCOMPARE(records.size(), 2);
        QCOMPARE(records[1], older);
        const KLDragRecord &r = records[0];
        QCOMPARE(r.discipline, QString("0–100 km/h"));
        QCOMPARE(r.source, QString("GPS"));
        QCOMPARE(r.mapLabel, QString("MAP 2"));
        QCOMPARE(r.date, clock->now());
        QVERIFY(std::abs(r.elapsedSec - 2.57) < 1e-6);
        QCOMPARE(r.peakG, f.drag().dragPeakG());
        QCOMPARE(r.distanceM, f.drag().dragDistanceM());
        QCOMPARE(f.toastTitle(), QString("0–100 km/h · 2.57 s"));
        QCOMPARE(f.toastDetail(), QString("Peak %1 G · %2 m · GPS")
                                      .arg(r.peakG, 0, 'f', 2)
                                      .arg(r.distanceM, 0, 'f', 0));

        // Finished: more fixes change nothing until a reset.
        fix(120);
        QCOMPARE(f.drag().dragState(), KLDragState::finished(r.elapsedSec));
        haptics->fired.clear();
        store->resetDragTimer();
        QCOMPARE(haptics->fired, QList<H>{H::tap});
        QCOMPARE(f.drag().dragState(), KLDragState::idle());
        QCOMPARE(f.drag().dragElapsedSec(), 0.0);
        QCOMPARE(f.drag().dragRecords().size(), 2);

        // Saved: a restarted store reads both back, in order.
        const QList<KLDragRecord> saved = f.drag().dragRecords();
        f.restartStore();
        QCOMPARE(f.drag().dragRecords().size(), 2);
        QCOMPARE(f.drag().dragRecords()[0].id, saved[0].id);
        QCOMPARE(f.drag().dragRecords()[0].discipline, saved[0].discipline);
        QCOMPARE(f.drag().dragRecords()[1].id, saved[1].id);
    }
};

QTEST_GUILESS_MAIN(TestAppStoreDrag)
#include "tst_appstore_drag.moc"
