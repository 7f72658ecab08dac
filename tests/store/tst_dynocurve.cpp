#include "store/DynoCurve.h"

#include <QTest>

#include <functional>

namespace {
constexpr qint64 baseMs = 1'700'000'000'000;

// n samples 0.1 s apart with epoch times as the poll loop makes them (whole milliseconds).
// The road speed follows rpm at the given gear ratio.
QList<KLDynoRawSample> pull(int n, double rpm0, double rpmPerSec, double gear = 30, int stepMs = 100)
{
    QList<KLDynoRawSample> s;
    for (int k = 0; k < n; ++k) {
        const double rpm = rpm0 + rpmPerSec * k * stepMs / 1000.0;
        s.append({double(baseMs + qint64(k) * stepMs) / 1000.0, rpm, gear * rpm / 1000.0 / 3.6});
    }
    return s;
}

const KLDynoPoint *pointAt(const QList<KLDynoPoint> &points, double rpm)
{
    for (const auto &p : points)
        if (std::abs(p.rpm - rpm) < 1e-6)
            return &p;
    return nullptr;
}
} // namespace

class TestDynoCurve : public QObject
{
    Q_OBJECT
private slots:
    void handWorkedPoint();
    void gearRatio_data();
    void gearRatio();
    void windowAtTenthSecondSpacing();
    void rejectedSamples();
    void drivetrainLoss_data();
    void drivetrainLoss();
    void equalPeaksLowerRpmWins();
    void unsortedAndBackwardTimes();
};

// G = 30 km/h per 1000 rpm, +200 rpm/s, default profile, at 3000 rpm: vf = 25 m/s,
// α = 1.667 m/s², force 4044.77 N, wheel 101.12 kW, engine 116.23 kW = 158.03 CV, 369.97 Nm.
void TestDynoCurve::handWorkedPoint()
{
    const auto samples = pull(101, 2000, 200); // 2000 → 4000 rpm over 10 s
    const auto result = KLDynoCurve::compute(samples, KLDynoParams());
    QVERIFY(std::abs(result.gearKmhPer1000Rpm - 30) < 1e-9);
    QCOMPARE(result.points.size(), 99); // every interior sample

    const KLDynoPoint *p = pointAt(result.points, 3000);
    QVERIFY(p);
    QVERIFY2(std::abs(p->speedKmh - 90) < 1e-6, qPrintable(QString::number(p->speedKmh, 'f', 6)));
    QVERIFY2(std::abs(p->hp - 158.03) < 0.005, qPrintable(QString::number(p->hp, 'f', 4)));
    QVERIFY2(std::abs(p->kw - 116.23) < 0.005, qPrintable(QString::number(p->kw, 'f', 4)));
    QVERIFY2(std::abs(p->nm - 369.97) < 0.005, qPrintable(QString::number(p->nm, 'f', 4)));

    // Power rises with speed along the pull; the top point is the peak.
    QCOMPARE(result.peakPower.rpm, result.points.last().rpm);
    for (qsizetype k = 1; k < result.points.size(); ++k)
        QVERIFY(result.points[k].rpm > result.points[k - 1].rpm);
}

void TestDynoCurve::gearRatio_data()
{
    QTest::addColumn<QList<KLDynoRawSample>>("samples");
    QTest::addColumn<double>("expected");

    QTest::newRow("median of the plausible ratios") << pull(20, 2000, 200, 31.5) << 31.5;
    // Too slow (4 m/s) or too low (900 rpm) to trust: the profile's ratio.
    QList<KLDynoRawSample> slow;
    for (int k = 0; k < 10; ++k)
        slow.append({k * 0.1, 2000.0 + k * 20, 4.0});
    QTest::newRow("all below 5 m/s") << slow << 26.5;
    QTest::newRow("all below 1000 rpm") << pull(10, 900, 10) << 26.5;
    // A ratio outside 8..65 (clutch slipping, wheel spin) is not counted.
    auto spin = pull(9, 2000, 200, 30);
    spin[0].speedMs = 70 * 2.0 / 3.6;
    spin[1].speedMs = 70 * 2.02 / 3.6;
    spin[2].speedMs = 70 * 2.04 / 3.6;
    spin[3].speedMs = 70 * 2.06 / 3.6;
    QTest::newRow("implausible ratios left out") << spin << 30.0;
}

void TestDynoCurve::gearRatio()
{
    QFETCH(QList<KLDynoRawSample>, samples);
    QFETCH(double, expected);
    QVERIFY(std::abs(KLDynoCurve::compute(samples, KLDynoParams()).gearKmhPer1000Rpm - expected) < 1e-9);
}

// Epoch milliseconds 0.3 s apart often differ by 0.29999995 as doubles; they still bound the
// window.
void TestDynoCurve::windowAtTenthSecondSpacing()
{
    const auto samples = pull(20, 2000, 200);
    const auto w = KLDynoCurve::windows(samples);
    QCOMPARE(w[1], (KLDynoCurve::Window{0, 4}));
    QCOMPARE(w[2], (KLDynoCurve::Window{0, 5}));
    for (qsizetype i = 3; i <= 15; ++i)
        QCOMPARE(w[size_t(i)], (KLDynoCurve::Window{i - 3, i + 3}));
    QCOMPARE(w[17], (KLDynoCurve::Window{14, 19}));
    QCOMPARE(w[18], (KLDynoCurve::Window{15, 19}));
}

void TestDynoCurve::rejectedSamples()
{
    const KLDynoParams params; // minRpm 1600: points need 1440 rpm

    // Identical time stamps: nothing to fit.
    auto frozen = pull(12, 2000, 200);
    for (auto &s : frozen)
        s.t = frozen[0].t;
    QVERIFY(KLDynoCurve::compute(frozen, params).points.isEmpty());

    // Around 1440 rpm: below gives no point, from there on points.
    const auto low = KLDynoCurve::compute(pull(12, 1390, 100), params);
    QVERIFY(!low.points.isEmpty());
    QVERIFY(!pointAt(low.points, 1430));
    QVERIFY(pointAt(low.points, 1440));
    QCOMPARE(low.points.first().rpm, 1440.0);

    // Decelerating or too slow: no point.
    QVERIFY(KLDynoCurve::compute(pull(12, 4000, -200), params).points.isEmpty());
    // Under 5 m/s: no point (the OBD speed is too low to learn a ratio, so the profile's counts).
    KLDynoParams shortGear = params;
    shortGear.gearKmhPer1000Rpm = 8;
    QVERIFY(KLDynoCurve::compute(pull(12, 2000, 200, 8), shortGear).points.isEmpty());
}

void TestDynoCurve::drivetrainLoss_data()
{
    QTest::addColumn<double>("lossPct");
    QTest::addColumn<double>("divisor");
    QTest::newRow("13 %") << 13.0 << 0.87;
    QTest::newRow("34 %") << 34.0 << 0.66;
    QTest::newRow("35 %") << 35.0 << 0.65;
    QTest::newRow("50 %") << 50.0 << 0.65;
    QTest::newRow("-5 %") << -5.0 << 1.0;
}

void TestDynoCurve::drivetrainLoss()
{
    QFETCH(double, lossPct);
    QFETCH(double, divisor);
    KLDynoParams none;
    none.drivetrainLossPct = 0;
    KLDynoParams params;
    params.drivetrainLossPct = lossPct;
    const auto samples = pull(30, 2000, 200);
    const auto wheel = KLDynoCurve::compute(samples, none);
    const auto engine = KLDynoCurve::compute(samples, params);
    QCOMPARE(engine.points.size(), wheel.points.size());
    QVERIFY(std::abs(engine.points[10].kw - wheel.points[10].kw / divisor) < 1e-9);
}

void TestDynoCurve::equalPeaksLowerRpmWins()
{
    KLDynoCurve::Result r;
    r.points = {{2000, 100, 73.5, 300, 60}, {2500, 150, 110, 420, 75}, {3000, 150, 110, 420, 90},
                {3500, 120, 88, 330, 105}};
    KLDynoCurve::findPeaks(r);
    QCOMPARE(r.peakPower.rpm, 2500.0);
    QCOMPARE(r.peakTorque.rpm, 2500.0);
}

// A clock that stepped back still gives each window as defined; equal rpm keep their order.
void TestDynoCurve::unsortedAndBackwardTimes()
{
    auto samples = pull(12, 2000, 200);
    std::swap(samples[6].t, samples[7].t);
    const auto w = KLDynoCurve::windows(samples);
    QCOMPARE(w[6], (KLDynoCurve::Window{4, 10})); // t6 is now the later time of the two
    QCOMPARE(w[7], (KLDynoCurve::Window{3, 9}));

    const auto result = KLDynoCurve::compute(pull(30, 2000, 200), KLDynoParams());
    for (qsizetype k = 1; k < result.points.size(); ++k)
        QVERIFY(result.points[k].rpm >= result.points[k - 1].rpm);
}

QTEST_GUILESS_MAIN(TestDynoCurve)
#include "tst_dynocurve.moc"
