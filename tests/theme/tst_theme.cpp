#include "theme/Theme.h"

#include <QEasingCurve>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>

class TestTheme : public QObject
{
    Q_OBJECT
private slots:
    void translucentColoursKeepTheirBase()
    {
        QCOMPARE(KLTheme::inkLow().rgb(), KLTheme::inkHigh().rgb());
        QVERIFY(std::abs(KLTheme::inkLow().alphaF() - 0.42f) < 1e-4f); // QColor keeps 16-bit alpha
        QCOMPARE(KLTheme::hairlineLight().rgb(), qRgb(156, 156, 160));
        QVERIFY(std::abs(KLTheme::hairlineLight().alphaF() - 0.14f) < 1e-4f);
        QCOMPARE(KLTheme::redline(), QColor(213, 0, 28));
        QCOMPARE(&KLTheme::canvas(), &KLTheme::canvas()); // built once
    }

    void springsAreUnitMassOscillators()
    {
        const KLSpring &s = KLTheme::detentSpring();
        QCOMPARE(s.response, 0.32);
        QVERIFY(std::abs(s.stiffness() - std::pow(2 * M_PI / 0.32, 2)) < 1e-9);
        QVERIFY(std::abs(s.damping() - 4 * M_PI * 0.82 / 0.32) < 1e-9);
        QCOMPARE(s.progress(0), 0.0);
        QVERIFY(std::abs(s.progress(2.0) - 1.0) < 1e-3); // settled
        QVERIFY(KLTheme::quickSnap().progress(0.1) > KLTheme::detentSpring().progress(0.1));
    }

    // The QML form of each spring follows the spring itself: QEasingCurve's bezier spline over
    // durationMs stays within 1.5 % of progress() all the way.
    void springsAsAnimations()
    {
        for (const KLSpring *s : {&KLTheme::detentSpring(), &KLTheme::quickSnap()}) {
            QCOMPARE(s->bezierCurve.size(), 6);
            QEasingCurve curve(QEasingCurve::BezierSpline);
            curve.addCubicBezierSegment(QPointF(s->bezierCurve[0], s->bezierCurve[1]),
                                        QPointF(s->bezierCurve[2], s->bezierCurve[3]), QPointF(1, 1));
            const double end = s->progress(s->durationMs / 1000.0);
            QVERIFY(std::abs(end - 1) < 0.02); // settled by the end
            for (int i = 0; i <= 100; ++i) {
                const double x = i / 100.0;
                const double spring = s->progress(x * s->durationMs / 1000.0) + (1 - end) * x;
                QVERIFY2(std::abs(curve.valueForProgress(x) - spring) < 0.015, qPrintable(QString::number(x)));
            }
        }
    }

    void fonts()
    {
        const QFont mono = KLTheme::mono(11);
        QCOMPARE(mono.weight(), QFont::Medium);
        QVERIFY(mono.fixedPitch());
        // 28 layout points draw 28 pixels high whatever the screen's DPI.
        QCOMPARE(KLTheme::figure(28, QFont::Bold).pointSizeF(), 28.0 * KLTheme::pointScale());
        QCOMPARE(QFontInfo(KLTheme::system(28, QFont::Bold)).pixelSize(), 28);
    }

    // The immobilizer badge's "🔒" is drawn as the colour lock, in both of our faces.
    void lockEmojiIsDrawn_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::newRow("mono") << KLTheme::mono(20, QFont::Bold);
        QTest::newRow("figure") << KLTheme::figure(20, QFont::Medium);
    }
    void lockEmojiIsDrawn()
    {
        QFETCH(QFont, font);
        KLTheme::installFontFallbacks();
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::white); // a missing glyph box would come out grey
        p.drawText(QRect(0, 0, 64, 64), Qt::AlignCenter, QStringLiteral("🔒"));
        p.end();
        int coloured = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                coloured += c.hsvSaturation() > 100 && c.value() > 80;
            }
        QVERIFY2(coloured > 20, qPrintable(QString::number(coloured)));
    }
};

QTEST_MAIN(TestTheme) // fonts need the GUI application
#include "tst_theme.moc"
