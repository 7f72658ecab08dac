// Where the dyno chart puts its grid, labels, curves and hint, for ordinary pulls and for inputs
// that must not break it (a window too narrow, too wide or no number, peaks that are no number).
#include "theme/DynoChartGeometry.h"

#include <QTest>

#include <cmath>
#include <limits>

using G = KLDynoChartGeometry;
// Lets G::Input serve as a QTest data column.
Q_DECLARE_METATYPE(G::Input)

namespace {
constexpr double W = 394;
constexpr double H = 210;
// The plot starts at (34, 16) and loses 48 px across and 40 down, so it is 346 by 170 here.
constexpr double plotW = W - 48;
constexpr double plotH = H - 40;
constexpr double noNumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

G::Input window(double lo, double hi)
{
    G::Input in;
    in.minRpm = lo;
    in.maxRpm = hi;
    // The mass shows up in the hint text as "1990 kg".
    in.massKg = 1990;
    return in;
}
QStringList labels(const QList<G::GridLine> &lines)
{
    QStringList out;
    for (const auto &l : lines)
        out << l.label;
    return out;
}
// A pull from 1600 to 4400 rpm, with its peaks.
G::Input pull()
{
    G::Input in = window(1600, 4400);
    // Each sample is rpm, power, torque: the power peak 300 gives a 345 CV scale, and the torque
    // peak 520 stays under the 650 Nm floor.
    in.points = {{1600, 100, 450}, {3000, 200, 520}, {4400, 300, 400}};
    in.peakHp = 300;
    in.peakNm = 520;
    return in;
}
} // namespace

class TestDynoChart : public QObject
{
    Q_OBJECT
private slots:
    void plotRectangle()
    {
        const G g = G::compute(QSizeF(W, H), window(1600, 4400));
        QCOMPARE(g.plot, QRectF(34, 16, plotW, plotH));
    }

    // The rpm grid: every 500 rpm from the low end, labels cut to whole hundreds; no grid at all
    // when the window is no number or would take more lines than the cap.
    void rpmGrid_data()
    {
        QTest::addColumn<G::Input>("in");
        QTest::addColumn<double>("hi");
        QTest::addColumn<QStringList>("labels");
        // Lines start at 1600 and step 500; 4600 would pass 4400, so 4100 is the last, and hi
        // stays 4400.
        QTest::newRow("defaults") << window(1600, 4400) << 4400.0
                                  << QStringList{"1600", "2100", "2600", "3100", "3600", "4100"};
        // A high end that falls exactly on a step gets its own line.
        QTest::newRow("hi on a step gets a line") << window(1500, 3000) << 3000.0
                                                  << QStringList{"1500", "2000", "2500", "3000"};
        // A 200 rpm window is widened so that hi becomes min + 500.
        QTest::newRow("too narrow: widened to 500") << window(3000, 3200) << 3500.0 << QStringList{"3000", "3500"};
        QTest::newRow("max below min") << window(3000, 1000) << 3500.0 << QStringList{"3000", "3500"};
        // Lines sit at 1650, 2150 and 2650, but their labels are truncated to whole hundreds.
        QTest::newRow("labels cut to hundreds") << window(1650, 2700) << 2700.0 << QStringList{"1600", "2100", "2600"};
        // Lines at -250 and 250 are labelled -200 and 200, truncated toward zero, not floored.
        QTest::newRow("negative rpm truncates toward zero") << window(-250, 300) << 300.0 << QStringList{"-200", "200"};
        QStringList hundred;
        // From 0 to 500 × (cap − 1) in steps of 500 gives exactly maxRpmLines lines.
        for (int k = 0; k < G::maxRpmLines; ++k)
            hundred << QString::number(500 * k);
        QTest::newRow("as many lines as the cap") << window(0, 500.0 * (G::maxRpmLines - 1)) << 500.0 * (G::maxRpmLines - 1)
                                                  << hundred;
        QTest::newRow("one more than the cap: none") << window(0, 500.0 * G::maxRpmLines) << 500.0 * G::maxRpmLines
                                                     << QStringList{};
        QTest::newRow("a huge window: none") << window(0, 1e12) << 1e12 << QStringList{};
        // At 1e300 adding 500 leaves the double unchanged, so the window cannot be widened.
        QTest::newRow("bounds where 500 no longer counts: none") << window(1e300, 1e300) << 1e300 << QStringList{};
        QTest::newRow("max infinite: none") << window(1600, inf) << inf << QStringList{};
        QTest::newRow("min not a number: none") << window(noNumber, 4400) << noNumber << QStringList{};
        // With min at minus infinity hi keeps 4400, yet no line is drawn.
        QTest::newRow("min infinite: none") << window(-inf, 4400) << 4400.0 << QStringList{};
    }
    void rpmGrid()
    {
        QFETCH(G::Input, in);
        QFETCH(double, hi);
        QFETCH(QStringList, labels);
        const G g = G::compute(QSizeF(W, H), in);
        // NaN never compares equal, so a NaN expectation is checked with isnan.
        if (std::isnan(hi))
            QVERIFY(std::isnan(g.hi));
        else
            QCOMPARE(g.hi, hi);
        QCOMPARE(::labels(g.rpmLines), labels);
        for (const auto &l : g.rpmLines) {
            // Each rpm line is vertical, spans the plot's full height and carries its label 11 px
            // below the plot.
            QVERIFY(l.from.x() >= 34 && l.from.x() <= 34 + plotW);
            QCOMPARE(l.from.x(), l.to.x());
            QCOMPARE(l.from.y(), 16.0);
            QCOMPARE(l.to.y(), 16 + plotH);
            QCOMPARE(l.labelCentre, QPointF(l.from.x(), 16 + plotH + 11));
        }
        // The first line always sits on the plot's left edge, at the low end of the window.
        if (!g.rpmLines.isEmpty())
            QCOMPARE(g.rpmLines.first().from.x(), 34.0);
    }

    // The power scale: 15 % above the peak, rounded up, never below 320 CV (torque: 650 Nm).
    void scales_data()
    {
        QTest::addColumn<double>("peakHp");
        QTest::addColumn<double>("peakNm");
        QTest::addColumn<double>("hpMax");
        QTest::addColumn<double>("nmMax");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("no pull: the floors") << 0.0 << 0.0 << 320.0 << 650.0
                                             << QStringList{"0", "80", "160", "240", "320"};
        // 300 × 1.15 gives 345; its quarters 86.25, 172.5 and 258.75 are labelled 86, 172 and 258,
        // so labels are truncated.
        QTest::newRow("300 CV, 520 Nm") << 300.0 << 520.0 << 345.0 << 650.0
                                        << QStringList{"0", "86", "172", "258", "345"};
        // 400 × 1.15 = 460 and 700 × 1.15 = 805, both above their floors; the quarters of 460 are
        // whole numbers.
        QTest::newRow("above both floors") << 400.0 << 700.0 << 460.0 << 805.0
                                           << QStringList{"0", "115", "230", "345", "460"};
        QTest::newRow("peaks no number: the floors") << noNumber << noNumber << 320.0 << 650.0
                                                     << QStringList{"0", "80", "160", "240", "320"};
        QTest::newRow("negative peaks: the floors") << -50.0 << -1.0 << 320.0 << 650.0
                                                    << QStringList{"0", "80", "160", "240", "320"};
        // An infinite peak leaves the scale infinite, and every label becomes a dash.
        QTest::newRow("infinite peak: no label to show") << inf << 0.0 << inf << 650.0
                                                         << QStringList{"—", "—", "—", "—", "—"};
    }
    void scales()
    {
        QFETCH(double, peakHp);
        QFETCH(double, peakNm);
        QFETCH(double, hpMax);
        QFETCH(double, nmMax);
        QFETCH(QStringList, labels);
        G::Input in = window(1600, 4400);
        in.peakHp = peakHp;
        in.peakNm = peakNm;
        const G g = G::compute(QSizeF(W, H), in);
        QCOMPARE(g.hpMax, hpMax);
        QCOMPARE(g.nmMax, nmMax);
        QCOMPARE(::labels(g.powerLines), labels);
        // Five horizontal lines at quarters of the plot height from the bottom, for example i = 2
        // at y = 16 + 85, with labels centred at x = 16.
        for (int i = 0; i < 5; ++i) {
            const double y = 16 + plotH * (1 - i / 4.0);
            QCOMPARE(g.powerLines[i].from, QPointF(34, y));
            QCOMPARE(g.powerLines[i].to, QPointF(34 + plotW, y));
            QCOMPARE(g.powerLines[i].labelCentre, QPointF(16, y));
        }
    }

    void curvesOfAPull()
    {
        // Across 1600 to 4400 rpm, 3000 rpm lands halfway, so its x is 34 + 173.
        const G g = G::compute(QSizeF(W, H), pull());
        QVERIFY(g.hint.isEmpty());
        QVERIFY(g.comparePower.isEmpty());
        // In array order, x by rpm across the window, power on 345 CV, torque on 650 Nm.
        QCOMPARE(g.power, (QList<QPointF>{{34, 16 + plotH * (1 - 100 / 345.0)},
                                          {34 + plotW * 0.5, 16 + plotH * (1 - 200 / 345.0)},
                                          {34 + plotW, 16 + plotH * (1 - 300 / 345.0)}}));
        QCOMPARE(g.torque, (QList<QPointF>{{34, 16 + plotH * (1 - 450 / 650.0)},
                                           {34 + plotW * 0.5, 16 + plotH * (1 - 520 / 650.0)},
                                           {34 + plotW, 16 + plotH * (1 - 400 / 650.0)}}));
    }

    // The overlay is drawn on the current pull's power scale, and only beside a current curve.
    void compareRun()
    {
        G::Input in = pull();
        in.comparePoints = QList<G::Sample>{{1600, 172.5, 0}, {4400, 690, 0}};
        G g = G::compute(QSizeF(W, H), in);
        // 172.5 is half of the pull's 345 CV scale, so it sits mid-height; 690 is twice the scale
        // and is held at the top edge.
        QCOMPARE(g.comparePower, (QList<QPointF>{{34, 16 + plotH / 2}, {34 + plotW, 16}}));

        in.comparePoints = QList<G::Sample>{{3000, 200, 0}};
        // A single overlay point draws no overlay line.
        QVERIFY(G::compute(QSizeF(W, H), in).comparePower.isEmpty());

        in.comparePoints = QList<G::Sample>{{1600, 100, 0}, {4400, 200, 0}};
        // A current pull of one point draws no curves, and the overlay goes with them while the
        // hint shows.
        in.points = {{3000, 200, 500}};
        g = G::compute(QSizeF(W, H), in);
        QVERIFY(g.comparePower.isEmpty());
        QVERIFY(g.power.isEmpty());
        QVERIFY(g.torque.isEmpty());
        QVERIFY(!g.hint.isEmpty());
    }

    // Points outside the window or above the scale sit on the plot's edge; a value that is no
    // number goes to the right or top edge.
    void pointsStayInThePlot()
    {
        G::Input in = pull();
        // Rpm 500 is below the window and power −10 below zero, so both go to the left and bottom
        // edges; 9000 and 5000 go to the right and top; NaN goes right and top; infinite rpm goes
        // right, and −inf power goes to the bottom.
        in.points = {{500, -10, -10}, {9000, 5000, 5000}, {noNumber, noNumber, noNumber}, {inf, -inf, inf}};
        const G g = G::compute(QSizeF(W, H), in);
        QCOMPARE(g.power, (QList<QPointF>{{34, 16 + plotH}, {34 + plotW, 16}, {34 + plotW, 16}, {34 + plotW, 16 + plotH}}));
        QCOMPARE(g.torque[2], QPointF(34 + plotW, 16));
    }

    // Bounds that are no numbers keep every curve point inside the plot.
    void curvesWithBoundsThatAreNoNumbers()
    {
        // Each pair is one kind of bound the grid test left without lines; every point must still
        // land inside the plot, give or take rounding.
        for (const auto &[lo, hi] : {std::pair{noNumber, 4400.0}, {1600.0, inf}, {1e300, 1e300}, {-inf, inf}}) {
            G::Input in = pull();
            in.minRpm = lo;
            in.maxRpm = hi;
            const G g = G::compute(QSizeF(W, H), in);
            QCOMPARE(g.power.size(), 3);
            for (const QPointF &p : g.power + g.torque)
                QVERIFY2(g.plot.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(p), qPrintable(QStringLiteral("%1 %2").arg(lo).arg(hi)));
        }
    }

    void hint_data()
    {
        QTest::addColumn<G::Input>("in");
        QTest::addColumn<QString>("text");
        QTest::newRow("defaults") << window(1600, 4400) << "Arm pull & run WOT 3rd/4th gear (1600–4400 RPM · 1990 kg)";
        G::Input narrow = window(3000, 3200);
        narrow.points = {{3000, 100, 300}};
        // One point is not enough for a curve, so the hint shows with the widened window
        // 3000–3500.
        QTest::newRow("one point, widened window") << narrow << "Arm pull & run WOT 3rd/4th gear (3000–3500 RPM · 1990 kg)";
        // Fractional bounds are truncated in the text, and a mass that is no number shows as a
        // dash.
        G::Input odd = window(1600.9, 4400.5);
        odd.massKg = noNumber;
        QTest::newRow("whole numbers; mass no number") << odd << "Arm pull & run WOT 3rd/4th gear (1600–4400 RPM · — kg)";
        // 1e19 lies beyond the 64-bit integer range, so both rpm figures show as dashes.
        QTest::newRow("beyond 64 bits") << window(1e19, 1e19) << "Arm pull & run WOT 3rd/4th gear (—–— RPM · 1990 kg)";
    }
    void hint()
    {
        QFETCH(G::Input, in);
        QFETCH(QString, text);
        const G g = G::compute(QSizeF(W, H), in);
        QCOMPARE(g.hint, text);
        // The hint is centred in the plot: (34 + 173, 16 + 85).
        QCOMPARE(g.hintCentre, QPointF(34 + plotW / 2, 16 + plotH / 2));
        QVERIFY(g.power.isEmpty() && g.torque.isEmpty());
    }

    // Too small to hold a plot: nothing negative, nothing that breaks.
    void tinySurface()
    {
        // A 10 by 10 surface is smaller than the margins; the plot shrinks to zero instead of
        // going negative, yet all three points are still placed.
        const G g = G::compute(QSizeF(10, 10), pull());
        QCOMPARE(g.plot.width(), 0.0);
        QCOMPARE(g.plot.height(), 0.0);
        QCOMPARE(g.power.size(), 3);
    }
};

// The geometry needs no application object, so none is created.
QTEST_APPLESS_MAIN(TestDynoChart)
#include "tst_dynochart.moc"
