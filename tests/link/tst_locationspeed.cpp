/*
 * Checks how the location speed provider handles permission states, position fixes, source errors
 * and recorded NMEA logs. Most tests use a Rig, which builds the provider on a fake position
 * source and a fake permission and records each status and speed sample. Tests then push fixes or
 * failures through the fake and compare the recorded lists. The provider emits nothing from its
 * constructor, and its first permission report comes later, so tests wait with kltest::waitUntil
 * before calling requestPermissionAndStart or injecting fixes. The last two tests replay a written
 * NMEA file through createSource and compare the shipped drive log with the generator's output.
 */
#include "FakeLocation.h"
#include "ManualClock.h"
#include "DriveProfile.h"
#include "NmeaDrive.h"
#include "NmeaLog.h"
#include "link/LocationSpeedProvider.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Status = KLLocationPermission::Status;

namespace {
// One speedSample emission, in signal order: speed in km/h, accuracy in metres, update rate in Hz
// and fix time in seconds since the epoch, as sampleRules shows by comparing t with milliseconds /
// 1000.
struct Sample {
    double speedKmh, accuracyM, rateHz, t;
};

// A provider on a fake source and permission, recording what it reports.
struct Rig {
    // The Rig keeps this raw pointer after handing it to the provider, so tests can call fix and
    // fail on the fake and read its startCount and stopCount.
    KLFakePositionSource *source = new KLFakePositionSource;
    // Non-owning pointer, taken before the unique_ptr is moved into the provider, so tests can
    // still set answer or status and read requests.
    KLFakeLocationPermission *permission;
    std::unique_ptr<KLLocationSpeedProvider> provider;
    QStringList statuses; // "text|active"
    QList<Sample> samples;

    // With withSource false the fake source is deleted and a null source is passed, so the
    // provider is built without a position source.
    explicit Rig(Status status, bool withSource = true)
    {
        auto p = std::make_unique<KLFakeLocationPermission>(status);
        permission = p.get();
        if (!withSource) {
            delete source;
            source = nullptr;
        }
        // p must have given up its pointer to permission above, because it is empty after this
        // move.
        provider = std::make_unique<KLLocationSpeedProvider>(source, std::move(p));
        // The connections are made only after construction; permissionReportsAndStarts checks that
        // the constructor emits nothing, so no status is lost here.
        QObject::connect(provider.get(), &KLLocationSpeedProvider::authStatusChanged,
                         [this](const QString &text, bool active) { statuses << text + (active ? "|1" : "|0"); });
        QObject::connect(provider.get(), &KLLocationSpeedProvider::speedSample,
                         [this](double s, double a, double r, double t) { samples.append({s, a, r, t}); });
    }
};

// Fixed UTC reference for fix timestamps, so expected sample times can be computed exactly as t0
// milliseconds / 1000.
const QDateTime t0 = QDateTime(QDate(2026, 5, 3), QTime(10, 0), Qt::UTC);
} // namespace

class TestLocationSpeed : public QObject
{
    Q_OBJECT
private slots:
    void permissionReportsAndStarts_data();
    void permissionReportsAndStarts();
    void pendingPermissionAskedThenGranted();
    void sampleRules();
    void rateWindow();
    void errorKeepsUpdatesRunning();
    void nmeaLogReplay();
    void shippedDriveLogFollowsTheProfile();
};

// The platform's first report after creation, then what one or two start requests add.
void TestLocationSpeed::permissionReportsAndStarts_data()
{
    // atCreation is what arrives after construction with no call made; afterTwoRequests is the
    // whole list after two requestPermissionAndStart calls; starts is the expected source
    // startCount.
    QTest::addColumn<Status>("status");
    QTest::addColumn<bool>("withSource");
    QTest::addColumn<QStringList>("atCreation");
    QTest::addColumn<QStringList>("afterTwoRequests");
    QTest::addColumn<int>("starts");

    // A grant yields two active statuses, and a second request adds nothing, so both columns are
    // equal and the source starts once.
    const QStringList granted{"GPS Authorized|1", "GPS Active (BestForNavigation)|1"};
    const QString denyHint = "GPS Permission Denied — enable in iOS Settings|0";
    QTest::newRow("granted: starts once") << Status::authorizedWhenInUse << true << granted << granted << 1;
    QTest::newRow("always") << Status::authorizedAlways << true << granted << granted << 1;
    // Denied and restricted keep the first report, and each request appends the hint, so two
    // requests add two identical lines and never start the source.
    QTest::newRow("denied") << Status::denied << true << QStringList{"GPS Permission Denied|0"}
                            << QStringList{"GPS Permission Denied|0", denyHint, denyHint} << 0;
    QTest::newRow("restricted") << Status::restricted << true << QStringList{"GPS Permission Denied|0"}
                                << QStringList{"GPS Permission Denied|0", denyHint, denyHint} << 0;
}

void TestLocationSpeed::permissionReportsAndStarts()
{
    QFETCH(Status, status);
    QFETCH(bool, withSource);
    QFETCH(QStringList, atCreation);
    QFETCH(QStringList, afterTwoRequests);
    QFETCH(int, starts);

    Rig rig(status, withSource);
    QVERIFY(rig.statuses.isEmpty()); // nothing from the constructor itself
    QVERIFY(kltest::waitUntil([&] { return rig.statuses.size() >= atCreation.size(); }, 5000));
    QCOMPARE(rig.statuses, atCreation);
    rig.provider->requestPermissionAndStart();
    rig.provider->requestPermissionAndStart();
    QCOMPARE(rig.statuses, afterTwoRequests);
    QCOMPARE(rig.source->startCount, starts);
    QCOMPARE(rig.provider->isRunning(), starts > 0);
    // A status that is already settled must not lead to asking the platform for permission.
    QCOMPARE(rig.permission->requests, 0);
}

void TestLocationSpeed::pendingPermissionAskedThenGranted()
{
    Rig rig(Status::notDetermined);
    QVERIFY(kltest::waitUntil([&] { return !rig.statuses.isEmpty(); }, 5000));
    QCOMPARE(rig.statuses, QStringList{"GPS Permission Pending|0"});

    // The fake hands out this status when it is asked; the provider receives it asynchronously,
    // not inside requestPermissionAndStart.
    rig.permission->answer = Status::authorizedWhenInUse;
    rig.provider->requestPermissionAndStart();
    QCOMPARE(rig.permission->requests, 1);
    QCOMPARE(rig.statuses.size(), 1); // the answer comes later
    QVERIFY(kltest::waitUntil([&] { return rig.statuses.size() == 3; }, 5000));
    QCOMPARE(rig.statuses.mid(1), (QStringList{"GPS Authorized|1", "GPS Active (BestForNavigation)|1"}));
    QCOMPARE(rig.source->startCount, 1);

    // A later report of the same grant does not start a second time.
    rig.permission->setStatus(Status::authorizedAlways);
    // The new report still appends an authorized status, but no active status follows it.
    QCOMPARE(rig.statuses.last(), QString("GPS Authorized|1"));
    QCOMPARE(rig.source->startCount, 1);
}

void TestLocationSpeed::sampleRules()
{
    Rig rig(Status::authorizedWhenInUse);
    QVERIFY(kltest::waitUntil([&] { return rig.provider->isRunning(); }, 5000));

    // 27.78 m/s × 3.6 = 100.008 km/h; accuracy and time pass through unchanged.
    rig.source->fix(27.78, 4.0, t0);
    // Negative values mean no reading: speed is reported as 0 km/h and accuracy as 99 m.
    rig.source->fix(-1, -1, t0.addMSecs(100)); // no speed, no accuracy reading
    // 12.5 m/s × 3.6 = 45 km/h; an accuracy of exactly 0 is kept, so only negative values count as
    // missing.
    rig.source->fix(12.5, 0, t0.addMSecs(200));
    QCOMPARE(rig.samples.size(), 3);
    QVERIFY(qFuzzyCompare(rig.samples[0].speedKmh, 100.008));
    QCOMPARE(rig.samples[0].accuracyM, 4.0);
    QCOMPARE(rig.samples[0].t, t0.toMSecsSinceEpoch() / 1000.0);
    QCOMPARE(rig.samples[1].speedKmh, 0.0);
    QCOMPARE(rig.samples[1].accuracyM, 99.0);
    QCOMPARE(rig.samples[2].speedKmh, 45.0);
    QCOMPARE(rig.samples[2].accuracyM, 0.0);
    QCOMPARE(rig.provider->lastUpdateTime(), rig.samples[2].t);
}

void TestLocationSpeed::rateWindow()
{
    Rig rig(Status::authorizedWhenInUse);
    QVERIFY(kltest::waitUntil([&] { return rig.provider->isRunning(); }, 5000));

    // Five fixes 100 ms apart, giving 10 Hz once a previous fix is in the window.
    for (int i = 0; i < 5; ++i)
        rig.source->fix(10, 3, t0.addMSecs(100 * i));
    // The 3500 ms gap drops every earlier fix from the window, so the rate falls back to the
    // first-fix value of 1 Hz.
    rig.source->fix(10, 3, t0.addMSecs(400 + 3500)); // a gap longer than the window
    rig.source->fix(10, 3, t0.addMSecs(400 + 3500 + 500));

    QList<double> rates;
    for (const auto &s : rig.samples)
        rates << s.rateHz;
    QCOMPARE(rates.size(), 7);
    QCOMPARE(rates[0], 1.0); // first fix after the start
    for (int i = 1; i < 5; ++i)
        QVERIFY2(std::abs(rates[i] - 10.0) < 1e-3, qPrintable(QString::number(rates[i])));
    QCOMPARE(rates[5], 1.0); // the window holds only this fix
    // One fix 500 ms after the previous one gives 2 Hz.
    QVERIFY(std::abs(rates[6] - 2.0) < 1e-3);
}

void TestLocationSpeed::errorKeepsUpdatesRunning()
{
    Rig rig(Status::authorizedWhenInUse);
    QVERIFY(kltest::waitUntil([&] { return rig.provider->isRunning(); }, 5000));
    // An access error is reported as an inactive "GPS Error: ..." status, but the source is never
    // stopped, and the following fix still produces a sample.
    rig.source->fail(QGeoPositionInfoSource::AccessError);
    QVERIFY(rig.statuses.last().startsWith("GPS Error: "));
    QVERIFY(rig.statuses.last().endsWith("|0"));
    QCOMPARE(rig.source->stopCount, 0);
    rig.source->fix(5, 3, t0);
    QCOMPARE(rig.samples.size(), 1);
}

// A recorded log through the same path the application's replay option takes.
void TestLocationSpeed::nmeaLogReplay()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("short.nmea");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Speeds are given in km/h and stored in each fix as m/s; the decoded samples must give
        // back these values.
        const double speedsKmh[] = {0, 0, 3.6, 18, 36, 54};
        for (int i = 0; i < 6; ++i) {
            KLNmea::Fix fix;
            fix.utc = t0.addMSecs(100 * i);
            fix.latitude = 48.1;
            fix.longitude = 11.5 + i * 1e-5;
            fix.speedMs = speedsKmh[i] / 3.6;
            // With hdop 0.8, each replayed sample must report 2 × 0.8 × 2.5 = 4 m accuracy.
            fix.hdop = 0.8;
            file.write(KLNmea::fixSentences(fix));
        }
    }
    // A path that does not exist yields no source.
    QVERIFY(!KLLocationSpeedProvider::createSource(dir.filePath("missing.nmea")));

    QGeoPositionInfoSource *source = KLLocationSpeedProvider::createSource(path);
    QVERIFY(source);
    KLLocationSpeedProvider provider(source, std::make_unique<KLDesktopLocationPermission>(true));
    QList<Sample> samples;
    connect(&provider, &KLLocationSpeedProvider::speedSample,
            [&](double s, double a, double r, double t) { samples.append({s, a, r, t}); });
    // The replay follows the 100 ms spacing of the fix times, so the wait is longer than in the
    // fake-source tests.
    QVERIFY(kltest::waitUntil([&] { return samples.size() == 6; }, 20000));

    const double expected[] = {0, 0, 3.6, 18, 36, 54};
    for (int i = 0; i < 6; ++i) {
        // Speed passes through NMEA text and is converted again, so a tolerance of 0.02 km/h is
        // allowed.
        QVERIFY2(std::abs(samples[i].speedKmh - expected[i]) < 0.02, qPrintable(QString::number(samples[i].speedKmh)));
        QCOMPARE(samples[i].t, t0.addMSecs(100 * i).toMSecsSinceEpoch() / 1000.0);
        QVERIFY2(std::abs(samples[i].accuracyM - 2 * 0.8 * 2.5) < 1e-9, qPrintable(QString::number(samples[i].accuracyM)));
    }
    // The last fix follows a run of 100 ms steps, so its rate is 10 Hz.
    QVERIFY(std::abs(samples[5].rateHz - 10.0) < 1e-3);
}

// sim/drive.nmea is the generator's output for two cycles of the drive at 10 Hz: a change of the
// drive profile must come with a new log (build-*/sim/kylith-nmea-drive --cycles 2 sim/drive.nmea).
void TestLocationSpeed::shippedDriveLogFollowsTheProfile()
{
    QFile shipped(QStringLiteral(KL_SOURCE_DIR "/sim/drive.nmea"));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    // The file must match byte for byte the generator's log for two drive cycles at 10 Hz.
    QVERIFY(shipped.readAll() == KLNmeaDrive::log(2 * klSimDriveCycleSeconds, 10));
}

// Runs the tests in a core application without a GUI, which the asynchronous status and replay
// tests need.
QTEST_GUILESS_MAIN(TestLocationSpeed)
#include "tst_locationspeed.moc"
