// The adapter initialisation against the simulated adapter: what it learns from the answers.
#include "FakeBleCentral.h"
#include "ManualClock.h"
#include "SimAdapter.h"
#include "link/AdapterInit.h"
#include "link/VciTransport.h"

#include <QTest>

// Each case scripts one deviating reply on the simulated adapter over Wi-Fi and checks what the
// init sequence reports back and what it sent.
class TestAdapterInit : public QObject
{
    Q_OBJECT
private slots:
    // Every command not scripted gets the simulator's default reply, which the first row shows:
    // banner "ELM327 v1.5", STN "STN2120 v5.6.19", 12.6 V and a working bus.
    void learnsFromTheAnswers_data()
    {
        QTest::addColumn<QString>("command"); // the one command answered differently
        QTest::addColumn<QString>("answer");  // "<silent>": no answer at all
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("stn");
        QTest::addColumn<double>("voltage"); // 0: none
        QTest::addColumn<bool>("busOk");
        QTest::newRow("STN adapter") << "" << "" << "ELM327 v1.5" << "STN2120 v5.6.19" << 12.6 << true;
        // A silent ATZ still leaves a banner, the plain "ELM327" that a dead link also gives.
        QTest::newRow("no answer to ATZ") << "ATZ" << "<silent>" << "ELM327" << "STN2120 v5.6.19" << 12.6 << true;
        // Leading carriage returns and trailing spaces and tabs are stripped from the banner text.
        QTest::newRow("banner after blank lines") << "ATZ" << "\r\rOBDII v2.1 \t" << "OBDII v2.1" << "STN2120 v5.6.19" << 12.6 << true;
        // A "?" to STI leaves the STN version empty.
        QTest::newRow("plain ELM327") << "STI" << "?" << "ELM327 v1.5" << "" << 12.6 << true;
        // An STN answer split over two lines is joined into one with a space.
        QTest::newRow("two-line STN text") << "STI" << "STN1110\rv4.2.0" << "ELM327 v1.5" << "STN1110 v4.2.0" << 12.6 << true;
        QTest::newRow("14.25 V") << "ATRV" << "14.25V" << "ELM327 v1.5" << "STN2120 v5.6.19" << 14.25 << true;
        // No voltage is compared as 0 through value_or below.
        QTest::newRow("no voltage") << "ATRV" << "?" << "ELM327 v1.5" << "STN2120 v5.6.19" << 0.0 << true;
        QTest::newRow("bus, headerless") << "0100" << "41 00 BE 3E B8 11" << "ELM327 v1.5" << "STN2120 v5.6.19" << 12.6 << true;
        // The bus counts as up both for spaced headerless replies and for packed replies that
        // carry the 7E8 header.
        QTest::newRow("bus, with header") << "0100" << "7E8064100BE3EB811" << "ELM327 v1.5" << "STN2120 v5.6.19" << 12.6 << true;
        // NO DATA and UNABLE TO CONNECT both leave the bus marked down.
        QTest::newRow("NO DATA") << "0100" << "NO DATA" << "ELM327 v1.5" << "STN2120 v5.6.19" << 12.6 << false;
        QTest::newRow("UNABLE") << "0100" << "UNABLE TO CONNECT" << "ELM327 v1.5" << "STN2120 v5.6.19" << 12.6 << false;
    }
    void learnsFromTheAnswers()
    {
        QFETCH(QString, command);
        QFETCH(QString, answer);
        QFETCH(QString, banner);
        QFETCH(QString, stn);
        QFETCH(double, voltage);
        QFETCH(bool, busOk);
        KLSimAdapter sim;
        QVERIFY(sim.listen());
        // The first row has an empty command and so scripts nothing.
        if (!command.isEmpty())
            sim.script(command, answer == QLatin1String("<silent>") ? KLSimReply::silence() : KLSimReply::fixed(answer));
        KLVciTransport transport(std::make_unique<KLFakeBleCentral>());
        QStringList tx;
        // Only the TX lines the transport logs are collected, to compare the commands actually
        // sent.
        QObject::connect(&transport, &KLVciTransport::logged, [&tx](const QString &d, const QString &t) {
            if (d == QLatin1String("TX"))
                tx << t;
        });
        // The connection to the simulator's loopback port must succeed before the sequence runs.
        QVERIFY(kltest::run(transport.connectWifi(QStringLiteral("127.0.0.1"), sim.port())).value().ok());

        const auto result = kltest::run(transport.runAdapterInitSequence());
        QVERIFY(result.has_value());
        QCOMPARE(result->banner, banner);
        QCOMPARE(result->stn, stn);
        QCOMPARE(result->voltage.value_or(0.0), voltage);
        QCOMPARE(result->busOk, busOk);
        // The transport also keeps what it learned, not only the returned result.
        QCOMPARE(transport.adapterBanner(), banner);
        QCOMPARE(transport.stnVersion(), stn);

        QStringList expected; // every command is sent and logged, whatever it answered
        for (const auto &entry : KLObdProtocol::initCommands)
            expected << QString::fromLatin1(entry.cmd);
        // The init commands are followed by the voltage read and then the 0100 bus probe, in that
        // order.
        expected << QStringLiteral("ATRV") << QStringLiteral("0100");
        QCOMPARE(tx, expected);
        // The simulator must receive the same list, so nothing is skipped after a silent or
        // refused answer.
        QCOMPARE(sim.commands(), expected);
    }

    // With no connection at all the sequence still completes and yields the defaults instead of
    // failing.
    void deadLinkGivesTheDefaults()
    {
        KLVciTransport transport(std::make_unique<KLFakeBleCentral>());
        const auto result = kltest::run(transport.runAdapterInitSequence());
        QVERIFY(result.has_value());
        QCOMPARE(result->banner, QStringLiteral("ELM327"));
        QCOMPARE(result->stn, QString());
        QVERIFY(!result->voltage);
        QVERIFY(!result->busOk);
    }
};

QTEST_GUILESS_MAIN(TestAdapterInit)
#include "tst_adapterinit.moc"
