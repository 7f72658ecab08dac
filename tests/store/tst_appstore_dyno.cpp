// The road dyno in the store: arming, the poll loop's sample step, the computed and saved pull.
#include "FeatureTestAccess.h"
#include "StoreFixture.h"
#include "link/CFormat.h"

#include <QTest>

using Tone = KLToastMessage::Tone;
using H = KLHapticKind;
using Kind = KLDynoState::Kind;

class TestAppStoreDyno : public QObject
{
    Q_OBJECT

    KLStoreFixture f;
    KLAppStore *store = nullptr;
    KLManualClock *clock = nullptr;
    KLRecordingHaptics *haptics = nullptr;
    using A = KLFeatureTestAccess;

    // A store that believes it is connected and polling (no loop runs: the test feeds the
    // samples): arms and clears the records.
    void armConnected()
    {
        A::setIsConnected(f.connection(), true);
        A::setIsLivePolling(f.live(), true);
        A::setAppliedMapSlot(f.map(), 3);
        store->armDynoPull();
        QCOMPARE(f.dyno().dynoState().kind, Kind::armed);
        haptics->fired.clear();
        f.toasts.clear();
    }
    // One poll sample 0.1 s after the previous one, at 30 km/h per 1000 rpm unless told.
    void sample(double rpm, double speedKmh = -1)
    {
        clock->advance(100);
        KLStoreTestAccess::dynoSample(*store, clock->now(), speedKmh >= 0 ? speedKmh : rpm * 30 / 1000, rpm);
    }

private slots:
    void init()
    {
        QVERIFY(f.start());
        store = f.store.get();
        clock = f.clock.get();
        haptics = f.haptics.get();
    }
    void cleanup() { f.stop(); }

    void armOffline()
    {
        store->armDynoPull();
        QCOMPARE(f.toasts, QStringList{"Adapter Required | Connect vLinker MC+ / ELM327 to capture real RPM & Speed"});
        QCOMPARE(f.toastTone(), Tone::warn);
        QVERIFY(haptics->fired.isEmpty());
        QCOMPARE(f.dyno().dynoState().kind, Kind::idle);
    }

    // Arming starts the poll loop when it is off (its own tap follows the heavy one).
    void armStartsPolling()
    {
        QVERIFY(f.connectAndSetUp());
        A::setLiveGear(f.live(), 31.0, true);
        store->armDynoPull();
        QVERIFY(f.live().isLivePolling());
        QCOMPARE(haptics->fired, (QList<H>{H::heavy, H::tap}));
        QCOMPARE(f.toasts, QStringList{"Road Dyno Armed (1990 kg) | Run WOT in 3rd/4th gear from 1600 to 4400 RPM"});
        QCOMPARE(f.toastTone(), Tone::redline);
        QCOMPARE(f.dyno().peakDynoHp(), 0.0);
        QCOMPARE(f.dyno().dynoState(), KLDynoState::armed());
    }

    // Armed: waits for minRpm and 20 km/h; then records every sample up to maxRpm, computes,
    // publishes and saves the pull at the front of the list.
    void recordToMaxRpm()
    {
        armConnected();
        sample(1500);       // below minRpm
        sample(2000, 15);   // too slow
        QCOMPARE(f.dyno().dynoState().kind, Kind::armed);
        double rpm = 1600;
        sample(rpm);
        QCOMPARE(f.dyno().dynoState(), KLDynoState::recording(1));
        while (f.dyno().dynoState().kind == Kind::recording) {
            rpm += 20; // +200 rpm/s
            sample(rpm);
            QVERIFY(rpm <= 4400);
        }
        QCOMPARE(rpm, 4400.0);
        QCOMPARE(f.dyno().dynoState(), KLDynoState::completed());
        QCOMPARE(haptics->fired, QList<H>{H::success});

        const auto &points = f.dyno().currentDynoPoints();
        QCOMPARE(points.size(), 139); // interior samples from 1620 to 4380 rpm
        QCOMPARE(f.dyno().peakDynoHpRpm(), 4380.0);
        QVERIFY(std::abs(f.live().liveGearKmhPer1000Rpm() - 30) < 1e-9);
        QVERIFY(f.live().liveGearAutoCalibrated());
        const KLDynoPoint &at3000 = *std::find_if(points.begin(), points.end(), [](auto &p) { return p.rpm == 3000; });
        QVERIFY(std::abs(at3000.hp - 158.03) < 0.005);
        QVERIFY(std::abs(at3000.nm - 369.97) < 0.005);

        QCOMPARE(f.dyno().savedDynoRuns().size(), 1);
        const KLDynoRun &run = f.dyno().savedDynoRuns().first();
        QCOMPARE(run.points, points);
        QCOMPARE(run.mapLabel, QString("MAP 3"));
        QCOMPARE(run.peakHp, f.dyno().peakDynoHp());
        QCOMPARE(run.peakNmRpm, f.dyno().peakDynoNmRpm());
        QCOMPARE(run.date, clock->now());
        QCOMPARE(f.toasts.size(), 1);
        QCOMPARE(f.toastTitle(), klFormat("%.0f CV · %.0f Nm", run.peakHp, run.peakNm));
        QCOMPARE(f.toastDetail(), klFormat("Peak %.1f kW @ %.0f RPM (MAP 3 · 1990 kg)", run.peakKw, run.peakHpRpm));
        QCOMPARE(f.toastTone(), Tone::ok);

        // Completed: further samples record nothing.
        sample(4000);
        QCOMPARE(f.dyno().dynoState(), KLDynoState::completed());

        // Saved: a restarted store reads the pull back.
        const KLDynoRun saved = run;
        f.restartStore();
        QCOMPARE(f.dyno().savedDynoRuns().size(), 1);
        QCOMPARE(f.dyno().savedDynoRuns().first().id, saved.id);
        QCOMPARE(f.dyno().savedDynoRuns().first().points, saved.points);
        QCOMPARE(f.dyno().savedDynoRuns().first().mapLabel, saved.mapLabel);
    }

    // Nine samples 300 rpm under the peak do not end the pull; the tenth does.
    void rpmDropEndsAtTenthSample()
    {
        KLDynoFeature dyno;
        dyno.armPull(std::nullopt);
        QDateTime t = clock->now();
        auto sample = [&](double rpm) {
            t = t.addMSecs(100);
            return dyno.takeSample(t, rpm * 30 / 1000, rpm);
        };
        QVERIFY(!sample(3000));
        for (int k = 2; k <= 9; ++k)
            QVERIFY(!sample(2700));
        QCOMPARE(dyno.dynoState(), KLDynoState::recording(9));
        QVERIFY(sample(2700));
    }

    void finishEarly_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<double>("rpmStep");
        QTest::addColumn<QString>("toast");
        QTest::newRow("4 samples") << 4 << 20.0 << "Pull Too Short | Need at least 5 RPM/Speed samples during WOT pull";
        QTest::newRow("no acceleration") << 8 << 0.0 << "No Positive Accel | Repeat WOT pull on level road in 3rd/4th gear";
    }
    void finishEarly()
    {
        QFETCH(int, samples);
        QFETCH(double, rpmStep);
        QFETCH(QString, toast);
        armConnected();
        for (int k = 0; k < samples; ++k)
            sample(2000 + k * rpmStep);
        store->stopAndComputeDynoPull();
        QCOMPARE(f.dyno().dynoState().kind, Kind::idle);
        QCOMPARE(f.toasts, QStringList{toast});
        QCOMPARE(f.toastTone(), Tone::warn);
        QCOMPARE(haptics->fired, QList<H>{H::detent});
        QVERIFY(f.dyno().savedDynoRuns().isEmpty());
        QVERIFY(f.dyno().currentDynoPoints().isEmpty());
    }

    // No plausible speed/rpm ratio in the pull: the profile's ratio, still marked as learnt.
    void gearFallbackMarksCalibrated()
    {
        armConnected();
        QVERIFY(!f.live().liveGearAutoCalibrated());
        for (int k = 0; k < 10; ++k)
            sample(1700 + k * 20, 150); // about 85 km/h per 1000 rpm: a slipping clutch
        store->stopAndComputeDynoPull();
        QCOMPARE(f.live().liveGearKmhPer1000Rpm(), 26.5);
        QVERIFY(f.live().liveGearAutoCalibrated());
        QCOMPARE(f.dyno().dynoState(), KLDynoState::completed());
    }

    // The newest pull goes first; the 21st drops the oldest.
    void twentyRunsKept()
    {
        QList<KLDynoRun> runs;
        for (int k = 0; k < 20; ++k) {
            KLDynoRun r;
            r.id = QUuid::createUuid();
            r.peakHp = k;
            runs.append(r);
        }
        A::setSavedDynoRuns(f.dyno(), runs);
        armConnected();
        for (int k = 0; k < 12; ++k)
            sample(2000 + k * 20);
        store->stopAndComputeDynoPull();
        const auto &saved = f.dyno().savedDynoRuns();
        QCOMPARE(saved.size(), 20);
        QVERIFY(saved.first().peakHp > 50);
        QCOMPARE(saved.mid(1), runs.mid(0, 19));
    }

    // Reset clears the curve and the peak values but keeps where the peaks were and the runs.
    void resetKeepsPeakRpmAndRuns()
    {
        armConnected();
        for (int k = 0; k < 12; ++k)
            sample(2000 + k * 20);
        store->stopAndComputeDynoPull();
        const double hpRpm = f.dyno().peakDynoHpRpm();
        QVERIFY(hpRpm > 0);
        haptics->fired.clear();
        store->resetDyno();
        QCOMPARE(haptics->fired, QList<H>{H::tap});
        QCOMPARE(f.dyno().dynoState(), KLDynoState::idle());
        QVERIFY(f.dyno().currentDynoPoints().isEmpty());
        QCOMPARE(f.dyno().peakDynoHp(), 0.0);
        QCOMPARE(f.dyno().peakDynoNm(), 0.0);
        QCOMPARE(f.dyno().peakDynoHpRpm(), hpRpm);
        QCOMPARE(f.dyno().savedDynoRuns().size(), 1);

        // Opening the saved pull shows it again; comparing picks it by id.
        const KLDynoRun run = f.dyno().savedDynoRuns().first();
        store->showSavedDynoRun(run.idText());
        QCOMPARE(f.dyno().currentDynoPoints(), run.points);
        QCOMPARE(f.dyno().peakDynoHp(), run.peakHp);
        store->setCompareDynoRun(run.idText());
        QCOMPARE(f.dyno().compareDynoRun(), std::optional<KLDynoRun>(run));
        store->setCompareDynoRun(QString());
        QVERIFY(!f.dyno().compareDynoRun());
    }
};

QTEST_GUILESS_MAIN(TestAppStoreDyno)
#include "tst_appstore_dyno.moc"
