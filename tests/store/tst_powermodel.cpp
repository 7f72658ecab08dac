// The live power and torque model and the display conversions, against figures worked out by
// hand from their formulas.
#include "FeatureTestAccess.h"
#include "StoreFixture.h"
#include "ManualClock.h"
#include "store/AppStore.h"
#include "store/Conversions.h"
#include "store/PowerModel.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>
#include <vector>

namespace M = KLPowerModel;
namespace C = KLConversions;

// Registers the inputs type so that it can be a QTest data column.
Q_DECLARE_METATYPE(KLPowerInputs)

namespace {
// Non-finite values, used to check that every output still comes back finite and never negative.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A window from `v0` to `v1` m/s over `seconds`, sampled every 0.1 s, at `rpm`.
std::vector<KLVelocitySample> ramp(double v0, double v1, double seconds, double rpm = 3000)
{
    // Gives steps + 1 samples 0.1 s apart from t = 1000 s; ramp(19.5, 20.5, 0.5) gives six speeds
    // 19.5, 19.7 … 20.5 m/s, so 2.0 m/s² around a mean of 20 m/s.
    std::vector<KLVelocitySample> out;
    const int steps = int(std::lround(seconds / 0.1));
    for (int i = 0; i <= steps; ++i)
        out.push_back({1000.0 + i * 0.1, v0 + (v1 - v0) * i / steps, rpm});
    return out;
}

// Full pedal at 3000 rpm on the road, nothing else known.
KLPowerInputs driving()
{
    // 72 km/h is 20 m/s, the mean speed of the physics window below.
    KLPowerInputs in;
    in.rpm = 3000;
    in.speedKmh = 72;
    in.pedalPct = 100;
    return in;
}
} // namespace

class TestPowerModel : public QObject
{
    Q_OBJECT

    // The physics window of the hand-worked case: 2.0 m/s² around a mean of 20 m/s.
    std::vector<KLVelocitySample> physicsWindow = ramp(19.5, 20.5, 0.5);

private slots:
    // Each row gives the inputs, the source of the previous estimate, the expected source, and the
    // power and torque expected.
    void rules_data()
    {
        QTest::addColumn<KLPowerInputs>("in");
        QTest::addColumn<QString>("previousSource");
        QTest::addColumn<QString>("source");
        QTest::addColumn<double>("powerCv"); // < 0: not checked
        QTest::addColumn<double>("torqueNm");

        // Starts from driving() and applies one row's change to a copy.
        auto with = [](auto change) {
            KLPowerInputs in = driving();
            change(in);
            return in;
        };
        const QString standby = QStringLiteral("STANDBY");
        // Below 400 rpm the model stays in STANDBY even when PID 62 torque is present.
        QTest::newRow("rpm 399") << with([](auto &in) { in.rpm = 399; in.torqueFromPid62 = true; }) << standby << standby << 0.0 << 0.0;
        QTest::newRow("rpm 0") << with([](auto &in) { in.rpm = 0; }) << standby << standby << 0.0 << 0.0;
        // From 400 rpm a nearly released pedal reads as IDLE; the next two rows show 4 km/h still
        // idling while 6 km/h already uses the fuel model.
        QTest::newRow("rpm 400, pedal 1.5") << with([](auto &in) { in.rpm = 400; in.pedalPct = 1.5; }) << standby << "IDLE" << 0.0 << 0.0;
        QTest::newRow("rpm 850, 4 km/h") << with([](auto &in) { in.rpm = 850; in.speedKmh = 4; in.pedalPct = 30; }) << standby << "IDLE" << 0.0 << 0.0;
        // At 6 km/h the fuel model runs: pedal 30 % is b = 0.2784.
        QTest::newRow("rpm 850, 6 km/h") << with([](auto &in) { in.rpm = 850; in.speedKmh = 6; in.pedalPct = 30; }) << standby << "MAP EST" << -1.0 << -1.0;
        // 80 % torque gives 360 Nm, and power is that torque times 2π × 3000 / 60 rad/s in watts,
        // converted to CV.
        QTest::newRow("PID 62") << with([](auto &in) { in.torqueFromPid62 = true; in.torquePct = 80; })
                                << standby << "PID 0162" << 360.0 * M::twoPi * 3000 / 60 / M::wattsPerCv << 360.0;
        // A negative torque percentage is held at zero power and torque.
        QTest::newRow("PID 62 negative") << with([](auto &in) { in.torqueFromPid62 = true; in.torquePct = -10; }) << standby << "PID 0162" << 0.0 << 0.0;
        // Diesel, no MAF, MAP 250 kPa, IAT 40 °C: 165.080 g/s of air, AFR 16.8, e = 0.42 / 1.08.
        QTest::newRow("MAP estimate") << with([](auto &in) { in.mapKpa = 250; in.iatC = 40; }) << standby << "MAP EST" << 222.37 << 520.60;
        // Petrol uses 43400 instead of 42800, an AFR of 12.2 instead of 16.8 and 0.36 instead of
        // 0.42, from the same air flow; torque is not checked.
        QTest::newRow("MAP estimate, petrol") << with([](auto &in) { in.mapKpa = 250; in.iatC = 40; }) << "Petrol" << "MAP EST"
                                              << 43400.0 * (165.0799 / 12.2) * (0.36 / 1.08) / M::wattsPerCv << -1.0;
        // A MAF figure of 2.0 g/s is not taken as live, and this row ends in STANDBY.
        QTest::newRow("MAF 2.0 is not live") << with([](auto &in) { in.hasLiveMaf = true; in.mafGramsPerSec = 2.0; in.mapKpa = 60; }) << standby << standby << 0.0 << 0.0;
        // MAF 100 g/s at full load: 42800 × 100 / 16.8 × 0.3889 W.
        QTest::newRow("MAF live") << with([](auto &in) { in.hasLiveMaf = true; in.mafGramsPerSec = 100; })
                                  << standby << "MAF LIVE" << 42800.0 * 100 / 16.8 * (0.42 / 1.08) / M::wattsPerCv << -1.0;
        // With a previous MAF LIVE figure of 200 CV, the new figure is blended as 0.45 × new +
        // 0.55 × 200.
        QTest::newRow("MAF live, smoothed") << with([](auto &in) { in.hasLiveMaf = true; in.mafGramsPerSec = 100; })
                                            << "MAF LIVE" << "MAF LIVE" << 0.45 * 42800.0 * 100 / 16.8 * (0.42 / 1.08) / M::wattsPerCv + 0.55 * 200 << -1.0;
        // Pedal 2 % with MAP at ambient (101.3 kPa) reads as IDLE.
        QTest::newRow("light load idles") << with([](auto &in) { in.pedalPct = 2; in.mapKpa = 101.3; }) << standby << "IDLE" << 0.0 << 0.0;
        // A live load of 100 % overrides the 2 % pedal, so the figures match the plain MAP
        // estimate row.
        QTest::newRow("load PID lifts the load") << with([](auto &in) { in.pedalPct = 2; in.hasLiveLoad04 = true; in.engineLoadPct = 100; in.mapKpa = 250; in.iatC = 40; })
                                                 << standby << "MAP EST" << 222.37 << 520.60;
        QTest::newRow("NaN rpm") << with([](auto &in) { in.rpm = notANumber; }) << standby << standby << 0.0 << 0.0;
        // An infinite MAF keeps the MAF LIVE source but publishes zero power and torque.
        QTest::newRow("infinite MAF") << with([](auto &in) { in.hasLiveMaf = true; in.mafGramsPerSec = inf; }) << standby << "MAF LIVE" << 0.0 << 0.0;
    }
    void rules()
    {
        QFETCH(KLPowerInputs, in);
        QFETCH(QString, previousSource);
        QFETCH(QString, source);
        QFETCH(double, powerCv);
        QFETCH(double, torqueNm);
        KLDynoParams profile;
        // The previous estimate on screen is 200 CV and 400 Nm with the row's source.
        KLPowerEstimate previous{200, 400, previousSource};
        // The Petrol row uses that column to set the profile's engine type instead, and starts
        // from STANDBY.
        if (previousSource == QLatin1String("Petrol")) {
            profile.engineType = previousSource;
            previous.source = QStringLiteral("STANDBY");
        }
        const KLPowerEstimate out = M::estimate(in, previous, profile);
        QCOMPARE(out.source, source);
        QVERIFY(std::isfinite(out.powerCv) && std::isfinite(out.torqueNm));
        // Whatever the row, the outputs must be finite and never negative.
        QVERIFY(out.powerCv >= 0 && out.torqueNm >= 0);
        if (powerCv >= 0)
            QVERIFY2(std::abs(out.powerCv - powerCv) < 0.01, qPrintable(QString::number(out.powerCv)));
        if (torqueNm >= 0)
            QVERIFY2(std::abs(out.torqueNm - torqueNm) < 0.01, qPrintable(QString::number(out.torqueNm)));
    }

    void physics_data()
    {
        QTest::addColumn<double>("lossPct");
        QTest::addColumn<double>("massKg");
        QTest::addColumn<QString>("source");
        QTest::addColumn<double>("powerCv");
        QTest::addColumn<double>("torqueNm");
        // 1990 kg × 1.07 × 2.0 + 0.5 × 1.225 × 0.28 × 2.26 × 20² + 1990 × 0.013 × 9.80665 = 4667.3 N.
        QTest::newRow("default profile") << 13.0 << 1990.0 << "PHYS 1990kg" << 145.88 << 341.53;
        // A 40 % loss is held at 35 %, so the figures are rescaled from 0.87 to 0.65.
        QTest::newRow("loss 40 %: over 0.65") << 40.0 << 1990.0 << "PHYS 1990kg" << 145.88 * 0.87 / 0.65 << 341.53 * 0.87 / 0.65;
        // A negative loss is treated as none, dividing by 1.
        QTest::newRow("loss -5 %: over 1") << -5.0 << 1990.0 << "PHYS 1990kg" << 145.88 * 0.87 << 341.53 * 0.87;
        // The source text carries the mass cut to a whole number of kilograms.
        QTest::newRow("mass truncated") << 13.0 << 1500.9 << "PHYS 1500kg" << -1.0 << -1.0;
        // A huge mass is capped in the source text.
        QTest::newRow("mass beyond any integer") << 13.0 << 1e300 << "PHYS 9000000000000000000kg" << -1.0 << -1.0;
        // No physics figure from a mass that is not a number: the fuel model answers.
        QTest::newRow("mass NaN") << 13.0 << notANumber << "MAP EST" << -1.0 << -1.0;
        QTest::newRow("mass infinite") << 13.0 << inf << "MAP EST" << -1.0 << -1.0;
    }
    void physics()
    {
        QFETCH(double, lossPct);
        QFETCH(double, massKg);
        QFETCH(QString, source);
        QFETCH(double, powerCv);
        QFETCH(double, torqueNm);
        // The profile's loss and mass are the only settings changed from their defaults.
        KLDynoParams profile;
        profile.drivetrainLossPct = lossPct;
        profile.massKg = massKg;
        KLPowerInputs in = driving();
        // MAP 250 kPa gives the fuel model something to answer with when physics cannot be used.
        in.mapKpa = 250;
        in.velocityWindow = physicsWindow;
        const KLPowerEstimate out = M::estimate(in, {}, profile);
        QCOMPARE(out.source, source);
        QVERIFY(std::isfinite(out.powerCv) && std::isfinite(out.torqueNm));
        if (powerCv >= 0)
            QVERIFY2(std::abs(out.powerCv - powerCv) < 0.01, qPrintable(QString::number(out.powerCv)));
        if (torqueNm >= 0)
            QVERIFY2(std::abs(out.torqueNm - torqueNm) < 0.01, qPrintable(QString::number(out.torqueNm)));
    }

    void physicsNeedsAUsableWindow_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("one entry") << 0;
        QTest::newRow("spans 0.2 s") << 1;
        QTest::newRow("decelerating") << 2;
        QTest::newRow("below 12 km/h") << 3;
        QTest::newRow("pedal 8 %") << 4;
    }
    void physicsNeedsAUsableWindow()
    {
        QFETCH(int, which);
        // Each window breaks one condition for physics: a single sample, a 0.2 s span, falling
        // speed, or 3.0–3.3 m/s (under 12 km/h); the last window is usable, but pedal 8 % is set
        // for it.
        const std::vector<std::vector<KLVelocitySample>> windows = {
            {{1000, 20, 3000}}, ramp(19.8, 20.2, 0.2), ramp(20.5, 19.5, 0.5), ramp(3.0, 3.3, 0.5), physicsWindow};
        KLPowerInputs in = driving();
        in.velocityWindow = windows[which];
        // PID 62 torque is available, so the expected fallback source is PID 0162 rather than
        // STANDBY.
        in.torqueFromPid62 = true;
        in.torquePct = 50;
        if (which == 4)
            in.pedalPct = 8;
        QCOMPARE(M::estimate(in, {}, {}).source, QStringLiteral("PID 0162"));
    }

    // The blend is 0.45 × new + 0.55 × the figure on screen while that came from physics or MAF:
    // after 200 CV a physics figure of 100 CV publishes 155 CV. (145 CV would need the weights
    // the other way round.)
    void smoothing()
    {
        // The physics figure comes out at 100 CV only after mass and drag coefficient are
        // rescaled.
        KLDynoParams profile;
        KLPowerInputs in = driving();
        in.velocityWindow = physicsWindow;
        const KLPowerEstimate raw = M::estimate(in, {}, profile);
        const double scale = 100.0 / raw.powerCv; // a profile whose physics figure is 100 CV
        // Inertia and rolling terms grow linearly with mass and the aero term with cd, so scaling
        // both scales the whole force, and the power, by the same factor.
        profile.massKg *= scale;
        profile.cd *= scale;
        const KLPowerEstimate hundred = M::estimate(in, {}, profile);
        QVERIFY(std::abs(hundred.powerCv - 100) < 0.01);

        // 0.45 × 100 + 0.55 × 200 = 155 CV.
        const KLPowerEstimate fromPhys = M::estimate(in, {200, 500, QStringLiteral("PHYS 1990kg")}, profile);
        QVERIFY(std::abs(fromPhys.powerCv - 155) < 0.01);
        QVERIFY(std::abs(fromPhys.torqueNm - (0.45 * hundred.torqueNm + 0.55 * 500)) < 0.01);
        // A change of model publishes the new model's own figure.
        QVERIFY(std::abs(M::estimate(in, {200, 500, QStringLiteral("MAP EST")}, profile).powerCv - 100) < 0.01);
    }

    void rotationalInertia_data()
    {
        // The row titles give the gear ratio; k is the factor expected back when the profile's
        // value is 1.09.
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("k");
        // 12 and below give 1.24, above 12 up to 21 give 1.14, 26.5 and 31 give 1.09, 42 gives
        // 1.04, and above 42 gives 1.025.
        QTest::newRow("12") << 12.0 << 1.24;
        QTest::newRow("12.01") << 12.01 << 1.14;
        QTest::newRow("21") << 21.0 << 1.14;
        QTest::newRow("26.5: the profile") << 26.5 << 1.09;
        QTest::newRow("31") << 31.0 << 1.09;
        QTest::newRow("42") << 42.0 << 1.04;
        QTest::newRow("42.5") << 42.5 << 1.025;
        // A NaN ratio falls through to 1.025.
        QTest::newRow("NaN") << notANumber << 1.025;
    }
    void rotationalInertia()
    {
        QFETCH(double, ratio);
        QFETCH(double, k);
        // The factors are compared exactly, not within a tolerance.
        QCOMPARE(M::dynamicRotationalInertia(ratio, 1.09), k);
    }

    void conversions_data()
    {
        QTest::addColumn<QString>("power");
        QTest::addColumn<QString>("torque");
        QTest::addColumn<QString>("boost");
        QTest::addColumn<double>("hundredCv");
        QTest::addColumn<double>("hundredNm");
        QTest::addColumn<double>("oneBar");
        QTest::addColumn<QString>("format");
        // The default units pass values through and show boost with two decimals.
        QTest::newRow("defaults") << "CV" << "Nm" << "bar" << 100.0 << 100.0 << 1.0 << "%.2f";
        // 100 CV is 98.63201 HP, 100 Nm is 73.75621 lb-ft, and 1 bar is 14.50377 psi, shown with
        // one decimal.
        QTest::newRow("converted") << "HP" << "lb-ft" << "psi" << 98.63201 << 73.75621 << 14.50377 << "%.1f";
        // The unit names are matched case by case, so these spellings leave the values and the
        // format at the defaults.
        QTest::newRow("other case") << "hp" << "LB-FT" << "PSI" << 100.0 << 100.0 << 1.0 << "%.2f";
    }
    void conversions()
    {
        QFETCH(QString, power);
        QFETCH(QString, torque);
        QFETCH(QString, boost);
        QFETCH(double, hundredCv);
        QFETCH(double, hundredNm);
        QFETCH(double, oneBar);
        QFETCH(QString, format);
        QCOMPARE(C::displayPower(100, power), hundredCv);
        QCOMPARE(C::displayTorque(100, torque), hundredNm);
        QCOMPARE(C::displayBoost(1, boost), oneBar);
        QCOMPARE(C::boostFormatString(boost), format);
        // Below ambient, and not a number, shows as 0 in either unit.
        QCOMPARE(C::displayBoost(C::boostBar(90, 101.3), boost), 0.0);
        QCOMPARE(C::displayBoost(notANumber, boost), 0.0);
    }

    // The store's conversions follow their inputs and the profile's units.
    void storeConversions()
    {
        // The settings file lives in a temporary directory, and the manual clock keeps time under
        // the test's control.
        QTemporaryDir dir;
        KLAppStoreEnvironment env = kltest::offlineEnvironment(dir.filePath(QStringLiteral("settings.ini")));
        env.clock = std::make_shared<KLManualClock>();
        KLAppStore store(env);
        KLLiveFeature &live = *store.live();
        using A = KLFeatureTestAccess;

        QSignalSpy boost(&live, &KLLiveFeature::boostBarChanged);
        // (90 − 101.3) / 100 = −0.113 bar against the default ambient.
        A::setMapKpa(live, 90);
        QCOMPARE(boost.count(), 1);
        QVERIFY(std::abs(live.boostBar() - -0.113) < 1e-9);
        // With an ambient of 100 kPa the boost becomes (90 − 100) / 100 = −0.1 bar and is
        // signalled again.
        A::setBaroKpa(live, 100);
        QCOMPARE(boost.count(), 2);
        QCOMPARE(live.property("boostBar").toDouble(), -0.1);
        // 160000 kPa is 1600 bar.
        A::setRailKpa(live, 160000);
        QCOMPARE(live.railBar(), 1600.0);
        A::setLiveComputedNm(live, 512);
        QCOMPARE(live.property("liveTorqueNm").toDouble(), 512.0);

        QSignalSpy units(&live, &KLLiveFeature::displayUnitsChanged);
        KLDynoParams p = store.dyno()->dynoParams();
        p.massKg = 1600;
        // Changing only the mass must not emit displayUnitsChanged.
        store.setDynoParams(p);
        QCOMPARE(units.count(), 0); // not a unit
        p.powerUnit = QStringLiteral("HP");
        p.boostUnit = QStringLiteral("psi");
        // Power and boost units changed in one call give a single signal.
        store.setDynoParams(p);
        QCOMPARE(units.count(), 1);
        QCOMPARE(live.displayPower(100), 98.63201);
        QCOMPARE(live.boostFormatString(), QStringLiteral("%.1f"));
        // 1.5 bar × 14.50377 = 21.756 psi, shown as 21.8 with %.1f.
        QCOMPARE(live.boostText(1.5), QStringLiteral("21.8"));
        QCOMPARE(live.property("powerUnit").toString(), QStringLiteral("HP"));
    }
};

QTEST_GUILESS_MAIN(TestPowerModel)
#include "tst_powermodel.moc"
