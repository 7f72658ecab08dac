// The simulated adapter as a target for any OBD client: what it claims, it answers; what it
// does not claim gets NO DATA; and it keeps the ELM327's line rules.
#include "SimAdapter.h"
#include "link/ObdProtocol.h"

#include <QTcpSocket>
#include <QTest>

using KLObdProtocol::Bytes;

namespace {
// The answer to one line as a client sees it after ATE0 ATH1 ATS0 ATSP6 (the application's
// set-up): the text without echo and prompt.
QString ask(KLSimAdapter &sim, const QString &line)
{
    return KLObdProtocol::answerText(sim.respond(line));
}

KLSimAdapter &setUp(KLSimAdapter &sim)
{
    for (const char *cmd : {"ATE0", "ATH1", "ATS0", "ATSP6"})
        sim.respond(QString::fromLatin1(cmd));
    return sim;
}
} // namespace

class TestSimAdapter : public QObject
{
    Q_OBJECT
private slots:
    // Discovery as a generic client does it: each support bitmask (00, 20, 40, ...) names the PIDs
    // of its range, and its last bit the next bitmask. Every claimed PID must answer, every
    // other one must get NO DATA, beyond the last bitmask too.
    void everyClaimedPidAnswers_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("suffix"); // after the PID: mode 02 names freeze frame 0
        QTest::addColumn<int>("minimumClaimed");
        QTest::newRow("mode 01") << 0x01 << "" << 10;
        QTest::newRow("mode 02") << 0x02 << "00" << 10;
        QTest::newRow("mode 09") << 0x09 << "" << 1;
    }
    void everyClaimedPidAnswers()
    {
        QFETCH(int, mode);
        QFETCH(QString, suffix);
        QFETCH(int, minimumClaimed);
        KLSimAdapter sim;
        setUp(sim);
        auto request = [&](int pid) {
            return QStringLiteral("%1%2").arg(mode, 2, 16, QLatin1Char('0')).arg(pid, 2, 16, QLatin1Char('0')).toUpper() + suffix;
        };
        auto positive = [&](const Bytes &p, int pid) {
            return p.size() >= 3 && p[0] == mode + 0x40 && p[1] == pid;
        };

        QList<int> claimed;
        for (int base = 0x00; base <= 0xE0; base += 0x20) {
            const QString answer = ask(sim, request(base));
            const Bytes p = KLObdProtocol::extractIsoTpPayload(answer);
            if (!positive(p, base))
                break;
            const int skip = suffix.isEmpty() ? 2 : 3; // mode 02 repeats the frame number
            QCOMPARE(p.size(), skip + 4);
            for (int i = 0; i < 32; ++i)
                if (p[skip + i / 8] & (0x80 >> (i % 8)))
                    claimed << base + 1 + i;
            if (!claimed.contains(base + 0x20))
                break;
        }
        QVERIFY2(claimed.size() >= minimumClaimed, qPrintable(QString::number(claimed.size())));

        for (int pid = 0x01; pid <= 0xFF; ++pid) {
            const QString answer = ask(sim, request(pid));
            const Bytes p = KLObdProtocol::extractIsoTpPayload(answer);
            if (claimed.contains(pid))
                QVERIFY2(positive(p, pid), qPrintable(request(pid) + QStringLiteral(" -> ") + answer));
            else
                QVERIFY2(answer == QLatin1String("NO DATA"), qPrintable(request(pid) + QStringLiteral(" -> ") + answer));
        }
    }

    void ecuAnswersLikeACanEcu_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("answer");
        QTest::newRow("VIN by mode 09") << "0902" << "7E81014490201575657\r7E8215A5A5A314B5A38\r7E82257303030303031";
        QTest::newRow("no mode 06 monitors") << "0600" << "NO DATA";
        QTest::newRow("mode 05 on CAN") << "0501" << "NO DATA";
        QTest::newRow("mode 02, another frame") << "020C01" << "NO DATA";
        QTest::newRow("no stored codes") << "03" << "7E8024300";
        QTest::newRow("clear") << "04" << "7E80144";
        QTest::newRow("UDS service it lacks") << "3E00" << "7E8037F3E11";
        QTest::newRow("active map") << "22FD01" << "7E80762FD0101000001";
    }
    void ecuAnswersLikeACanEcu()
    {
        QFETCH(QString, request);
        QFETCH(QString, answer);
        KLSimAdapter sim;
        QCOMPARE(ask(setUp(sim), request), answer);
    }

    void troubleCodesAndMonitorStatus()
    {
        KLSimAdapter sim;
        setUp(sim);
        sim.engine().storedDtcs = {0x0087, 0x0401};
        sim.engine().pendingDtcs = {0x2002};
        QCOMPARE(ask(sim, QStringLiteral("03")), QStringLiteral("7E806430200870401"));
        QCOMPARE(ask(sim, QStringLiteral("0101")), QStringLiteral("7E806410182080000")); // MIL on, two codes
        const auto codes = KLObdProtocol::decodeObdDtcs(ask(sim, QStringLiteral("03")), 0x03, KLFaultCode::Source::stored);
        QCOMPARE(codes.size(), 2);
        QCOMPARE(codes[0].code, QStringLiteral("P0087"));
        QCOMPARE(ask(sim, QStringLiteral("04")), QStringLiteral("7E80144"));
        QCOMPARE(ask(sim, QStringLiteral("03")), QStringLiteral("7E8024300"));
        QCOMPARE(ask(sim, QStringLiteral("07")), QStringLiteral("7E8024700"));
    }

    void responseCountDigitAndRepeat_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("answer");
        QTest::newRow("one answer") << "010C1" << "7E804410C0CD0";
        QTest::newRow("three frames") << "09023" << "7E81014490201575657\r7E8215A5A5A314B5A38\r7E82257303030303031";
        QTest::newRow("count of zero") << "010C0" << "?";
        QTest::newRow("bare carriage return repeats") << "" << "7E8024300";
    }
    void responseCountDigitAndRepeat()
    {
        QFETCH(QString, line);
        QFETCH(QString, answer);
        KLSimAdapter sim;
        setUp(sim);
        ask(sim, QStringLiteral("03"));
        QCOMPARE(ask(sim, line), answer);
    }

    // A character arriving while the adapter works stops it ("STOPPED" and the prompt); that
    // character is lost and the answer in progress is never sent.
    void characterWhileAnsweringInterrupts()
    {
        KLSimAdapter sim;
        QVERIFY(sim.listen());
        KLSimReply slow = KLSimReply::fixed(QStringLiteral("62 F1 87 30 33 4C"));
        slow.delayMs = 3000; // the window for the interrupting character, wide for a loaded machine
        sim.script(QStringLiteral("22F187"), slow);
        KLSimReply slowVolts = KLSimReply::fixed(QStringLiteral("12.6V"));
        slowVolts.delayMs = 3500; // the interrupted answer would have left before this one
        sim.script(QStringLiteral("ATRV"), slowVolts);

        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, sim.port());
        QVERIFY(client.waitForConnected(5000));
        QByteArray received;
        connect(&client, &QTcpSocket::readyRead, this, [&] { received += client.readAll(); });

        client.write("22F187\r");
        QTRY_COMPARE_WITH_TIMEOUT(received, QByteArray("22F187\r"), 10000); // the echo: it works now
        client.write("ATRV\r");
        QTRY_VERIFY_WITH_TIMEOUT(received.count('>') == 2, 10000);
        QCOMPARE(received, QByteArray("22F187\rSTOPPED\r\r>TRV\r?\r\r>"));
        client.write("ATRV\r");
        QTRY_VERIFY_WITH_TIMEOUT(received.count('>') == 3, 10000);
        QCOMPARE(received, QByteArray("22F187\rSTOPPED\r\r>TRV\r?\r\r>ATRV\r12.6V\r\r>"));
        QCOMPARE(sim.commands(), (QStringList{"22F187", "TRV", "ATRV"}));
    }
};

QTEST_GUILESS_MAIN(TestSimAdapter)
#include "tst_simadapter.moc"
