// The rpm gauge's geometry (angles, ticks, numbers, arcs, colours, read-out), and the painted
// item drawing without fault whatever it is given.
#include "theme/InstrumentTachometer.h"
#include "theme/TachometerGeometry.h"
#include "theme/Theme.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <limits>

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// A 200 × 200 square; every expected radius below is written as an offset from 92, e.g. the
// progress arc at 92 − 23 = 69 and the red zone at 92 − 11 = 81.
const QSizeF dial(200, 200); // R = 92

// Scales the colour's own alpha instead of replacing it, so faded(KLTheme::inkPrimary(), 0.35) is
// primary ink at 35 % of its alpha; the float cast matches the type setAlphaF takes.
QColor faded(QColor c, double opacity)
{
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}
} // namespace

class TestTachometer : public QObject
{
    Q_OBJECT
private slots:
    // The needle sits at 135° plus the rpm's share of 270°: 3000 of 6000 gives 135 + 135 = 270, a
    // red line at 4800 gives 351, and 7000 stays at 405. NaN in the arcEnd or zoneStart column
    // means that arc must be absent.
    void geometry_data()
    {
        QTest::addColumn<double>("rpm");
        QTest::addColumn<double>("maxRpm");
        QTest::addColumn<double>("redline");
        QTest::addColumn<double>("needle");
        QTest::addColumn<double>("arcEnd");     // NaN: no progress arc
        QTest::addColumn<bool>("arcRed");
        QTest::addColumn<double>("zoneStart");  // NaN: no red zone
        QTest::addColumn<int>("ticks");
        QTest::addColumn<int>("redTicks");
        QTest::addColumn<QString>("readout");
        QTest::newRow("0") << 0.0 << 6000.0 << 4800.0 << 135.0 << kNaN << false << 351.0 << 25 << 5 << "0";
        // 29/6000 ≈ 0.0048 of the scale draws no arc, while 31/6000 ≈ 0.0052 does; the needle
        // moves in both rows, by 1.305° and 1.395°.
        QTest::newRow("29: under 0.005") << 29.0 << 6000.0 << 4800.0 << 136.305 << kNaN << false << 351.0 << 25 << 5 << "29";
        QTest::newRow("31: a short arc") << 31.0 << 6000.0 << 4800.0 << 136.395 << 136.395 << false << 351.0 << 25 << 5 << "31";
        QTest::newRow("3000") << 3000.0 << 6000.0 << 4800.0 << 270.0 << 270.0 << false << 351.0 << 25 << 5 << "3000";
        // The arc turns red once rpm reaches the red line, not only above it.
        QTest::newRow("4800: red from here") << 4800.0 << 6000.0 << 4800.0 << 351.0 << 351.0 << true << 351.0 << 25 << 5 << "4800";
        QTest::newRow("7000: pinned, read-out not") << 7000.0 << 6000.0 << 4800.0 << 405.0 << 405.0 << true << 351.0 << 25 << 5 << "7000";
        QTest::newRow("-50") << -50.0 << 6000.0 << 4800.0 << 135.0 << kNaN << false << 351.0 << 25 << 5 << "-50";
        // 2.5/6000 × 270 = 0.1125°, so the needle moves while the arc does not; the read-out
        // rounds 2.5 up to 3 and −2.5 down to −3.
        QTest::newRow("halves away from zero") << 2.5 << 6000.0 << 4800.0 << 135.1125 << kNaN << false << 351.0 << 25 << 5 << "3";
        QTest::newRow("negative half") << -2.5 << 6000.0 << 4800.0 << 135.0 << kNaN << false << 351.0 << 25 << 5 << "-3";
        QTest::newRow("small negative shows 0") << -0.4 << 6000.0 << 4800.0 << 135.0 << kNaN << false << 351.0 << 25 << 5 << "0";
        // With the red line at the maximum no zone is drawn, yet the 6000 tick still counts as
        // red; above the maximum no tick is red.
        QTest::newRow("red zone at max: none") << 0.0 << 6000.0 << 6000.0 << 135.0 << kNaN << false << kNaN << 25 << 1 << "0";
        QTest::newRow("red zone above max: none") << 0.0 << 6000.0 << 9000.0 << 135.0 << kNaN << false << kNaN << 25 << 0 << "0";
        // 100 rpm puts the needle at 135 + 4.5 = 139.5°, and a red line below 0 makes the zone
        // cover the whole sweep from 135° and turns all 25 ticks red.
        QTest::newRow("red zone below 0: all red") << 100.0 << 6000.0 << -10.0 << 139.5 << 139.5 << true << 135.0 << 25 << 25 << "100";
        // Ticks come every 250 rpm up to the last one not above the maximum, so 6100 still gives
        // 25 ticks, while the zone moves to 135 + 270 × 4800/6100 ≈ 347.459°.
        QTest::newRow("max 6100: ticks stop at 6000") << 0.0 << 6100.0 << 4800.0 << 135.0 << kNaN << false << 347.459 << 25 << 5 << "0";
        // A non-finite rpm shows the dash; in the bad-scale rows below, a finite rpm still prints
        // while the needle rests at 135° with no ticks, arc or zone.
        QTest::newRow("NaN rpm") << kNaN << 6000.0 << 4800.0 << 135.0 << kNaN << false << 351.0 << 25 << 5 << "—";
        QTest::newRow("infinite rpm") << kInf << 6000.0 << 4800.0 << 135.0 << kNaN << false << 351.0 << 25 << 5 << "—";
        QTest::newRow("NaN scale") << 3000.0 << kNaN << 4800.0 << 135.0 << kNaN << false << kNaN << 0 << 0 << "3000";
        QTest::newRow("infinite scale") << 3000.0 << kInf << 4800.0 << 135.0 << kNaN << false << kNaN << 0 << 0 << "3000";
        QTest::newRow("zero scale") << 3000.0 << 0.0 << 4800.0 << 135.0 << kNaN << false << kNaN << 0 << 0 << "3000";
        QTest::newRow("negative scale") << 3000.0 << -6000.0 << 4800.0 << 135.0 << kNaN << false << kNaN << 0 << 0 << "3000";
        // With a 1e12 scale the needle and zone start stay within 1e-3 of 135°, and no tick is
        // produced.
        QTest::newRow("huge scale: bare") << 3000.0 << 1e12 << 4800.0 << 135.0 << kNaN << false << 135.0 << 0 << 0 << "3000";
        // 5000 of 6000 is 135 + 225 = 360°; a NaN red line gives no zone, no red ticks and no red
        // arc.
        QTest::newRow("NaN red line") << 5000.0 << 6000.0 << kNaN << 360.0 << 360.0 << false << kNaN << 25 << 0 << "5000";
    }
    void geometry()
    {
        QFETCH(double, rpm);
        QFETCH(double, maxRpm);
        QFETCH(double, redline);
        QFETCH(double, needle);
        QFETCH(double, arcEnd);
        QFETCH(bool, arcRed);
        QFETCH(double, zoneStart);
        QFETCH(int, ticks);
        QFETCH(int, redTicks);
        QFETCH(QString, readout);
        // The subtitle and map label passed here are not checked in this test; ticksAndNumbers
        // covers them.
        const auto g = KLTachometerGeometry::compute(dial, rpm, maxRpm, redline, QStringLiteral("Boost"), QStringLiteral("MAP 2"));

        QCOMPARE(g.radius, 92.0);
        // Angles are compared within 1e-3 because the expected values are rounded to three
        // decimals, e.g. 347.459.
        QVERIFY(qAbs(g.needleAngle - needle) < 1e-3);
        QCOMPARE(g.progress.has_value(), !std::isnan(arcEnd));
        if (g.progress) {
            QCOMPARE(g.progress->startAngle, 135.0);
            QVERIFY(qAbs(g.progress->endAngle - arcEnd) < 1e-3);
            QCOMPARE(g.progress->radius, 92.0 - 23);
            // The progress arc is faded red at 0.75 once rpm reaches the red line, otherwise
            // primary ink at 0.22.
            QCOMPARE(g.progress->colour, arcRed ? faded(KLTheme::redline(), 0.75) : faded(KLTheme::inkPrimary(), 0.22));
        }
        QCOMPARE(g.redZone.has_value(), !std::isnan(zoneStart));
        if (g.redZone) {
            QVERIFY(qAbs(g.redZone->startAngle - zoneStart) < 1e-3);
            QCOMPARE(g.redZone->endAngle, 405.0);
            QCOMPARE(g.redZone->radius, 92.0 - 11);
        }
        QCOMPARE(g.ticks.size(), ticks);
        int red = 0;
        // Counts only ticks in the full red colour; dimmed ticks never match.
        for (const auto &t : g.ticks)
            red += t.colour == KLTheme::redline();
        QCOMPARE(red, redTicks);
        // One label per four ticks, the first included: (25 + 3) / 4 = 7 labels, and no ticks give
        // no labels.
        QCOMPARE(g.labels.size(), (ticks + 3) / 4);
        QCOMPARE(g.readout, readout);
        // The needle's tail sits 16 behind the centre, its tip R − 14 ahead.
        QVERIFY(qAbs(QLineF(g.centre, g.needleTail).length() - 16) < 1e-9);
        QVERIFY(qAbs(QLineF(g.centre, g.needleTip).length() - (92 - 14)) < 1e-9);
    }

    // The 6000 scale with its red line at 4800, tick by tick.
    void ticksAndNumbers()
    {
        const auto g = KLTachometerGeometry::compute(dial, 0, 6000, 4800, QStringLiteral("boost line"), QStringLiteral("MAP 1"));
        // The colour of minor ticks below the red line.
        const QColor dim = faded(KLTheme::inkPrimary(), 0.35);
        struct Row { int index; double value; double inner; double width; QColor colour; };
        const Row rows[] = {
            {0, 0, 92 - 20, 2, KLTheme::inkPrimary()},  // major
            {1, 250, 92 - 11, 1, dim},                   // quarter
            {2, 500, 92 - 15, 1, dim},                   // half
            {19, 4750, 92 - 11, 1, dim},                 // below the red line (4800 is no tick)
            {20, 5000, 92 - 20, 2, KLTheme::redline()},
            {21, 5250, 92 - 11, 1, KLTheme::redline()},
            {24, 6000, 92 - 20, 2, KLTheme::redline()},
        };
        // Every tick ends outside at R − 7; majors every 1000 rpm reach in to R − 20 at width 2,
        // half marks to R − 15 and quarter marks to R − 11, both at width 1.
        for (const Row &r : rows) {
            const auto &t = g.ticks.at(r.index);
            QCOMPARE(t.value, r.value);
            QCOMPARE(t.outerRadius, 92.0 - 7);
            QCOMPARE(t.innerRadius, r.inner);
            QCOMPARE(t.lineWidth, r.width);
            QCOMPARE(t.colour, r.colour);
        }
        QStringList texts;
        for (const auto &l : g.labels)
            texts << l.text;
        // Each label shows the thousands at its major tick.
        QCOMPARE(texts, (QStringList{"0", "1", "2", "3", "4", "5", "6"}));
        // Label 4 (4000 rpm) is below the 4800 red line and uses inkHigh; label 5 (5000 rpm) is
        // above it and red.
        QCOMPARE(g.labels.at(4).colour, KLTheme::inkHigh());
        QCOMPARE(g.labels.at(5).colour, KLTheme::redline());
        // "0" sits at radius R − 35 on 135°, lower left of the centre.
        const QPointF zero = g.labels.at(0).centre;
        // 57 = 92 − 35; with y growing downward, 135° lands left of and below the centre at about
        // (59.7, 140.3).
        QVERIFY(qAbs(zero.x() - (100 - 57 * std::sqrt(0.5))) < 1e-9);
        QVERIFY(qAbs(zero.y() - (100 + 57 * std::sqrt(0.5))) < 1e-9);
        QCOMPARE(g.mapLine, QStringLiteral("RPM · MAP 1"));
        QCOMPARE(g.subtitle, QStringLiteral("BOOST LINE"));
        // 0.32 × 92 = 29.44 pt, which is under the 34 pt cap.
        QCOMPARE(g.readoutPointSize, 0.32 * 92);
        // The read-out sits R/2 = 46 below the centre, the subtitle 0.34 × 92 ≈ 31.3 above it.
        QCOMPARE(g.readoutCentre, QPointF(100, 100 + 46));
        QCOMPARE(g.subtitleCentre, QPointF(100, 100 - 0.34 * 92));
        // A large dial caps the read-out at 34 pt.
        QCOMPARE(KLTachometerGeometry::compute(QSizeF(600, 600), 0, 6000, 4800, {}, {}).readoutPointSize, 34.0);
    }

    // A wide space: the dial is the largest square that fits, centred.
    void paintsInAnySpaceAndWithAnyInput_data()
    {
        QTest::addColumn<double>("rpm");
        QTest::addColumn<double>("maxRpm");
        QTest::newRow("normal") << 3000.0 << 6000.0;
        QTest::newRow("NaN both") << kNaN << kNaN;
        QTest::newRow("zero scale") << 0.0 << 0.0;
        QTest::newRow("infinite") << -kInf << kInf;
    }
    void paintsInAnySpaceAndWithAnyInput()
    {
        QFETCH(double, rpm);
        QFETCH(double, maxRpm);
        KLInstrumentTachometer gauge;
        // 300 × 200 leaves a 200 square from x = 50 to 250, centred on (150, 100).
        gauge.setSize(QSizeF(300, 200));
        gauge.setRpm(rpm);
        gauge.setMaxRpm(maxRpm);
        QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        gauge.paint(&p);
        p.end();
        // Black dial centred: its middle row is transparent left of x = 150 − 92 and black inside.
        QCOMPARE(qAlpha(image.pixel(50, 100)), 0);
        QCOMPARE(qAlpha(image.pixel(249, 100)), 0);
        // (118, 76) is 40 from the centre (32² + 24² = 40²), well inside the 92 radius, and must
        // be plain black dial for every row of inputs.
        QCOMPARE(image.pixelColor(150 - 32, 100 - 24), QColor(Qt::black));
    }
};

QTEST_MAIN(TestTachometer)
#include "tst_tachometer.moc"
