// The adapter link against the simulated adapter on loopback.
#include "FakeBleCentral.h"
#include "FakeLink.h"
#include "ManualClock.h"
#include "ManualTimeSource.h"
#include "SimAdapter.h"
#include "link/VciTransport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

namespace {
// A transport on a clock of the test's own, linked over a fake link it owns.
struct OnFakeLink {
    std::shared_ptr<KLManualTimeSource> time = std::make_shared<KLManualTimeSource>();
    KLVciTransport transport{std::make_unique<KLFakeBleCentral>(), nullptr, time};
    KLFakeLink *link = nullptr;

    bool connect()
    {
        auto owned = std::make_unique<KLFakeLink>();
        link = owned.get();
        return kltest::run(transport.connectLinkForTesting(std::move(owned))).value().ok();
    }
};

struct LogLine {
    QString direction;
    QString text;
    bool operator==(const LogLine &) const = default;
};
} // namespace

class TestVciTransport : public QObject
{
    Q_OBJECT

    std::unique_ptr<KLSimAdapter> sim;
    std::unique_ptr<KLVciTransport> transport;
    QList<LogLine> log;
    QStringList disconnects;
    QList<quint64> endedLinks; // the link generation each disconnect report names

    void connectToSim()
    {
        const auto result = kltest::run(transport->connectWifi(QStringLiteral("127.0.0.1"), sim->port()));
        QVERIFY(result && result->ok());
        QVERIFY(transport->isConnected());
        // Echo off, as the adapter set-up does first.
        QCOMPARE(send(QStringLiteral("ATE0"), 2.0, false), QStringLiteral("ATE0\rOK"));
        sim->clearLog();
        log.clear();
    }
    QString send(const QString &cmd, double timeout = 2.0, bool logTraffic = true)
    {
        const auto answer = kltest::run(transport->sendCommand(cmd, timeout, logTraffic));
        return answer.value_or(QStringLiteral("<hung>"));
    }

private slots:
    void init()
    {
        sim = std::make_unique<KLSimAdapter>();
        QVERIFY(sim->listen());
        transport = std::make_unique<KLVciTransport>(std::make_unique<KLFakeBleCentral>());
        log.clear();
        disconnects.clear();
        endedLinks.clear();
        connect(transport.get(), &KLVciTransport::logged, this, [this](const QString &d, const QString &t) { log.append({d, t}); });
        // What is set aside, as the console's first line for it reads.
        connect(transport.get(), &KLVciTransport::setAside, this, [this](const QString &text, const QString &command, bool late, bool) {
            log.append({"SYS", (late ? QStringLiteral("Set aside (late answer to %1): %2") : QStringLiteral("Set aside (no answer to %1): %2"))
                                   .arg(command, text)});
        });
        connect(transport.get(), &KLVciTransport::disconnected, this, [this](const QString &reason, quint64 link) {
            disconnects.append(reason);
            endedLinks.append(link);
        });
    }
    void cleanup()
    {
        transport.reset();
        sim.reset();
    }

    void notConnectedAnswersEmptyAtOnce()
    {
        QCOMPARE(send(QStringLiteral("ATRV")), QString());
        QVERIFY(log.isEmpty());
        QCOMPARE(transport->transportKind(), KLTransportKind::none);
    }

    void connectsAndLogsTheLink()
    {
        const auto result = kltest::run(transport->connectWifi(QStringLiteral("127.0.0.1"), sim->port()));
        QVERIFY(result && result->ok());
        const QString target = QStringLiteral("127.0.0.1:%1").arg(sim->port());
        QCOMPARE(result->name, QStringLiteral("Wi-Fi ") + target);
        QCOMPARE(transport->transportKind(), KLTransportKind::wifi);
        QCOMPARE(log, (QList<LogLine>{{"SYS", "Connecting Wi-Fi TCP -> " + target}, {"SYS", "Wi-Fi TCP ready: " + target}}));
    }

    void answerIsCleaned_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("pieceSize");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("rxLine");
        QTest::newRow("one line") << "41 0C 1A F8" << 0 << "41 0C 1A F8" << "41 0C 1A F8";
        QTest::newRow("pieces of 3 bytes") << "41 0C 1A F8" << 3 << "41 0C 1A F8" << "41 0C 1A F8";
        QTest::newRow("a prompt ends the answer") << "41 0C >1A F8" << 0 << "41 0C" << "41 0C";
        QTest::newRow("two lines, blank line, prompt")
            << "41 0C 1A F8\r41 0C 1A F8" << 0 << "41 0C 1A F8\r41 0C 1A F8" << "41 0C 1A F8 | 41 0C 1A F8";
        QTest::newRow("surrounding blank lines") << "\r\r41 0C 1A F8\r" << 1 << "41 0C 1A F8" << "41 0C 1A F8";
    }
    void answerIsCleaned()
    {
        QFETCH(QString, body);
        QFETCH(int, pieceSize);
        QFETCH(QString, answer);
        QFETCH(QString, rxLine);
        connectToSim();
        KLSimReply reply = KLSimReply::fixed(body);
        reply.pieceSize = pieceSize;
        sim->script(QStringLiteral("010C"), reply);
        QCOMPARE(send(QStringLiteral("010C")), answer);
        QCOMPARE(log.last(), (LogLine{"RX", rxLine}));
    }

    void commandIsTrimmedOnTheWireOnly()
    {
        connectToSim();
        QCOMPARE(send(QStringLiteral("  ATRV \t")), QStringLiteral("12.6V"));
        QCOMPARE(sim->commands().last(), QStringLiteral("ATRV"));
        QCOMPARE(log.first(), (LogLine{"TX", "  ATRV \t"}));
    }

    void unloggedExchangeLogsNothing()
    {
        connectToSim();
        QCOMPARE(send(QStringLiteral("ATRV"), 2.0, false), QStringLiteral("12.6V"));
        QVERIFY(log.isEmpty());
    }

    void timeoutGivesWhatArrived_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("rxLine");
        QTest::newRow("nothing") << "" << "" << "(timeout)";
        QTest::newRow("partial, no prompt") << "41 0C 1A" << "41 0C 1A" << "41 0C 1A";
    }
    void timeoutGivesWhatArrived()
    {
        QFETCH(QString, body);
        QFETCH(QString, answer);
        QFETCH(QString, rxLine);
        connectToSim();
        KLSimReply reply = KLSimReply::fixed(body);
        reply.prompt = false;
        sim->script(QStringLiteral("010C"), reply);
        // The partial answer leaves at once; the deadline leaves a slow machine ample time for it.
        QCOMPARE(send(QStringLiteral("010C"), 1.0), answer);
        QCOMPARE(log.last(), (LogLine{"RX", rxLine}));
        // The link stays usable and the late prompt-less bytes do not leak into the next answer.
        QCOMPARE(send(QStringLiteral("ATRV")), QStringLiteral("12.6V"));
    }

    // What ends with a prompt but is not the command's answer (the adapter's own message, a late
    // answer to an earlier request) is set aside and logged; the exchange waits on for its own.
    void answersBelongToTheirRequest_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("prompted");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("setAside");
        QTest::newRow("late answer before its own") << "010D" << "41 0C 1A F8\r>41 0D 3C" << true << "41 0D 3C"
                                                    << QStringList{"41 0C 1A F8"};
        QTest::newRow("alert, then a late answer, then its own")
            << "22F190" << "ACT ALERT\r\r>7E8 03 7F 31 78\r>7E8 04 41 0D 3C\r>7E8 03 7F 22 31" << true
            << "7E8 03 7F 22 31" << QStringList{"ACT ALERT", "7E8 03 7F 31 78", "7E8 04 41 0D 3C"};
        QTest::newRow("alert inside its answer") << "ATRV" << "ACT ALERT\r12.1V" << true << "12.1V" << QStringList{};
        QTest::newRow("late ECU answer before an adapter command's")
            << "ATRV" << "7E8 04 41 0D 3C\r>12.1V" << true << "12.1V" << QStringList{"7E8 04 41 0D 3C"};
        QTest::newRow("empty answer to a request") << "010C" << ">41 0C 0B B8" << true << "41 0C 0B B8"
                                                   << QStringList{"(empty)"};
    }
    void answersBelongToTheirRequest()
    {
        QFETCH(QString, command);
        QFETCH(QString, body);
        QFETCH(bool, prompted);
        QFETCH(QString, answer);
        QFETCH(QStringList, setAside);
        connectToSim();
        sim->script(command, KLSimReply::fixed(body));
        const auto got = kltest::run(transport->exchange(command, 2.0, true));
        QVERIFY(got.has_value());
        QCOMPARE(got->text, answer);
        QCOMPARE(got->prompted, prompted);
        QStringList asideLogged;
        for (const LogLine &l : std::as_const(log))
            if (l.direction == QLatin1String("SYS"))
                asideLogged << l.text;
        QStringList expected;
        for (const QString &text : setAside)
            expected << QStringLiteral("Set aside (no answer to %1): %2").arg(command, text);
        QCOMPARE(asideLogged, expected);
        QCOMPARE(log.last(), (LogLine{"RX", answer}));
    }

    // Only what is the command's own ends it, also when nothing else comes: the deadline then gives
    // "". Its prompt came, though, so nothing is owed and the next command goes out at once.
    void strayAnswerAloneEndsAtTheDeadline_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("body");
        QTest::newRow("another PID's answer") << "010D" << "41 0C 1A F8";
        QTest::newRow("garbage") << "0133" << "#%&/ZZ";
        QTest::newRow("words to a request") << "22F187" << "OK";
    }
    void strayAnswerAloneEndsAtTheDeadline()
    {
        QFETCH(QString, command);
        QFETCH(QString, body);
        connectToSim();
        sim->script(command, KLSimReply::fixed(body));
        const auto got = kltest::run(transport->exchange(command, 0.3, true));
        QVERIFY(got.has_value());
        QCOMPARE(got->text, QString());
        QVERIFY(got->prompted);
        QCOMPARE(log.last(), (LogLine{"RX", "(timeout)"}));
        QVERIFY(!transport->isPromptOwed());
        QCOMPARE(transport->owedPromptCount(), 0);
        QCOMPARE(send(QStringLiteral("ATRV")), QStringLiteral("12.6V"));
    }

    // An answer the link holds back past its command's deadline and the owed prompt's bound comes
    // after the next command has gone out: it is still the late command's, status lines and "OK"
    // included, and the next command gets its own.
    void lateAnswerGoesToItsOwnRequest_data()
    {
        QTest::addColumn<QString>("lateCommand");
        QTest::addColumn<QString>("lateBody");
        QTest::addColumn<QString>("next");
        QTest::addColumn<int>("nextCanId"); // > 0: a raw CAN frame expecting this identifier
        QTest::addColumn<QString>("nextBody");
        QTest::newRow("OK, then a TP 2.0 frame") << "ATCRA201" << "OK" << "01C00010000301" << 0x201
                                                 << "201 00 D0 00 03 40 07 01";
        QTest::newRow("STOPPED, then a fault read") << "190209" << "STOPPED" << "1902FF" << 0 << "7E8 03 59 02 FF";
        QTest::newRow("NO DATA, then a fault read") << "03" << "NO DATA" << "07" << 0 << "NO DATA";
        QTest::newRow("an answer, then a setting") << "010C" << "7E8 04 41 0C 1A F8" << "ATSH7E0" << 0 << "OK";
    }
    void lateAnswerGoesToItsOwnRequest()
    {
        QFETCH(QString, lateCommand);
        QFETCH(QString, lateBody);
        QFETCH(QString, next);
        QFETCH(int, nextCanId);
        QFETCH(QString, nextBody);
        connectToSim();
        KLSimReply late = KLSimReply::fixed(lateBody);
        late.stall = true;
        late.delayMs = 1600; // past the 0.2 s deadline and the owed prompt's bound
        sim->script(lateCommand, late);
        sim->script(next, KLSimReply::fixed(nextBody));
        QCOMPARE(send(lateCommand, 0.2), QString());
        QCOMPARE(transport->owedPromptCount(), 1);
        const auto rule = nextCanId > 0 ? std::optional(KLAnswerRule::canFramesFrom(nextCanId)) : std::nullopt;
        const auto got = kltest::run(transport->exchange(next, 3.0, true, std::nullopt, rule));
        QVERIFY(got.has_value());
        QCOMPARE(got->text, nextBody);
        QVERIFY(got->prompted);
        QCOMPARE(got->latePrompts, 1);
        QCOMPARE(transport->owedPromptCount(), 0);
        QVERIFY(log.contains(LogLine{"SYS", QStringLiteral("Set aside (late answer to %1): %2").arg(lateCommand, lateBody)}));
    }

    // A prompt the adapter never sends (it lost the command) must not shift every later answer
    // onto the command before it: an answer both could take goes to the lost one only until the
    // deadline shows that nothing else follows.
    void lostPromptCostsOneExchangeNotEveryLaterOne()
    {
        connectToSim();
        sim->script(QStringLiteral("ATSP6"), KLSimReply::silence());
        QCOMPARE(send(QStringLiteral("ATSP6"), 0.2), QString());
        QCOMPARE(transport->owedPromptCount(), 1);
        const auto taken = kltest::run(transport->exchange(QStringLiteral("ATSH7E0"), 0.5, false));
        QVERIFY(taken.has_value());
        QCOMPARE(taken->text, QStringLiteral("OK"));
        QVERIFY(taken->prompted);
        QCOMPARE(transport->owedPromptCount(), 0);
        const auto next = kltest::run(transport->exchange(QStringLiteral("ATCRA7E8"), 2.0, false));
        QVERIFY(next.has_value());
        QCOMPARE(next->text, QStringLiteral("OK"));
        QVERIFY(next->prompted);
        QVERIFY(!transport->isPromptOwed());
    }

    // Each prompt closes one exchange: an answer cut off by its deadline, whose prompt then comes
    // within the bound, is reported to the next exchange as a late prompt (the adapter is slow, not
    // dead), and that next exchange went out only after it.
    void slowAdapterIsHeardLate()
    {
        connectToSim();
        sim->latencyMs = 450;
        const auto first = kltest::run(transport->exchange(QStringLiteral("ATCAF0"), 0.2, false));
        QVERIFY(first.has_value());
        QVERIFY(!first->prompted);
        const auto second = kltest::run(transport->exchange(QStringLiteral("ATH1"), 2.0, false));
        QVERIFY(second.has_value());
        QCOMPARE(second->text, QStringLiteral("OK"));
        QVERIFY(second->prompted);
        QCOMPARE(second->latePrompts, 1);
        QCOMPARE(sim->interruptCount(), 0);
    }

    // An adapter that puts "ACT ALERT" (with its own prompt) before every answer, and one whose link
    // holds every third answer back past its deadline: every answer still goes to its own command.
    void misbehavingAdapters_data()
    {
        QTest::addColumn<bool>("alert");
        QTest::addColumn<bool>("late");
        QTest::newRow("ACT ALERT before every answer") << true << false;
        QTest::newRow("every third answer late") << false << true;
    }
    void misbehavingAdapters()
    {
        QFETCH(bool, alert);
        QFETCH(bool, late);
        connectToSim();
        QCOMPARE(send(QStringLiteral("ATSP6")), QStringLiteral("OK"));
        sim->engine().rpm = 1700;
        sim->engine().speedKmh = 61;
        if (alert)
            sim->unsolicitedBeforeAnswers = QStringLiteral("ACT ALERT");
        if (late) {
            sim->lateEvery = 3;
            sim->lateAnswerMs = 1500; // past the deadline and the owed prompt's wait
        }
        const QStringList commands{"010C", "010D", "ATRV", "010C", "010D", "ATRV", "010C", "010D", "ATRV"};
        const QStringList answers{"41 0C 1A 90", "41 0D 3D", "12.6V"};
        int wrong = 0, right = 0;
        for (int i = 0; i < commands.size(); ++i) {
            const QString got = send(commands[i], 0.4, false);
            if (got == answers[i % 3])
                ++right;
            else if (!got.isEmpty())
                ++wrong;
        }
        QCOMPARE(wrong, 0);
        QVERIFY(right >= (late ? 4 : commands.size()));
    }

    // On a clock of the test's own: an exchange ends exactly at its deadline; the next command goes
    // out the moment the late prompt comes, or once the bound for it has passed.
    void deadlinesAndTheOwedPromptOnTheTransportsClock()
    {
        OnFakeLink on;
        QVERIFY(on.connect());
        KLVciTransport &t = on.transport;
        KLManualTimeSource *time = on.time.get();
        KLFakeLink *adapter = on.link;

        auto first = t.exchange(QStringLiteral("010C"), 0.2, false);
        time->advance(199);
        QVERIFY(!first.isReady());
        time->advance(1);
        QVERIFY(first.isReady());
        QCOMPARE(kltest::run(std::move(first))->text, QString());
        QVERIFY(t.isPromptOwed());

        auto second = t.exchange(QStringLiteral("ATRV"), 2.0, false);
        time->advance(500);
        QCOMPARE(adapter->writes, (QList<QByteArray>{"010C\r"}));
        adapter->receive("41 0C 1A F8\r\r>");
        QCOMPARE(adapter->writes.size(), 2);
        adapter->receive("12.6V\r\r>");
        const auto answered = kltest::run(std::move(second));
        QCOMPARE(answered->text, QStringLiteral("12.6V"));
        QCOMPARE(answered->latePrompts, 1);

        auto third = t.exchange(QStringLiteral("010D"), 0.3, false);
        time->advance(300);
        QVERIFY(third.isReady());
        auto fourth = t.exchange(QStringLiteral("ATRV"), 2.0, false);
        time->advance(KLVciTransport::owedPromptWaitMs - 1);
        QCOMPARE(adapter->writes.size(), 3);
        time->advance(1);
        QCOMPARE(adapter->writes.last(), QByteArray("ATRV\r"));
        adapter->receive("12.6V\r\r>");
        QCOMPARE(kltest::run(std::move(fourth))->text, QStringLiteral("12.6V"));
    }

    void nonAsciiCommandWritesNothing()
    {
        connectToSim();
        QCOMPARE(send(QStringLiteral("01\u00E90C")), QString());
        QVERIFY(log.isEmpty());
        QCOMPARE(send(QStringLiteral("ATRV")), QStringLiteral("12.6V"));
        QCOMPARE(sim->commands(), QStringList{QStringLiteral("ATRV")});
    }

    void exchangesKeepCallerOrder()
    {
        connectToSim();
        KLSimReply slow = KLSimReply::fixed(QStringLiteral("41 0C 0C 80"));
        slow.delayMs = 80;
        sim->script(QStringLiteral("010C"), slow);
        auto a = transport->sendCommand(QStringLiteral("010C"), 2.0, false);
        auto b = transport->sendCommand(QStringLiteral("ATRV"), 2.0, false);
        auto c = transport->sendCommand(QStringLiteral("0100"), 2.0, false);
        QCOMPARE(kltest::run(std::move(c)).value_or("<hung>"), QStringLiteral("41 00 98 3B 80 11"));
        QCOMPARE(kltest::run(std::move(a)).value_or("<hung>"), QStringLiteral("41 0C 0C 80"));
        QCOMPARE(kltest::run(std::move(b)).value_or("<hung>"), QStringLiteral("12.6V"));
        QCOMPARE(sim->commands(), (QStringList{"010C", "ATRV", "0100"}));
    }

    void userDisconnectWakesPendingExchange()
    {
        connectToSim();
        const quint64 link = transport->linkGeneration();
        KLSimReply late = KLSimReply::fixed(QStringLiteral("41 0C 1A F8"));
        late.delayMs = 60000;
        sim->script(QStringLiteral("010C"), late);
        QTimer::singleShot(100, transport.get(), [this] { transport->disconnect(); });
        // A 60 s exchange that is not woken would outlast the 5 s run limit.
        const auto answer = kltest::run(transport->sendCommand(QStringLiteral("010C"), 60.0, true), 5000);
        QVERIFY(answer.has_value());
        QCOMPARE(*answer, QString()); // the echo is all it had
        QCOMPARE(disconnects, QStringList{QStringLiteral("Disconnected by user")});
        QCOMPARE(endedLinks, QList<quint64>{link});
        QVERIFY(transport->linkGeneration() != link);
        QVERIFY(log.contains(LogLine{"SYS", "Disconnected by user"}));
        QVERIFY(!transport->isConnected());
        QCOMPARE(send(QStringLiteral("ATRV")), QString());
        kltest::spin(50);
        QCOMPARE(disconnects.size(), 1);
    }

    void disconnectWithoutLinkReportsNothing()
    {
        transport->disconnect();
        QVERIFY(log.isEmpty());
        QVERIFY(disconnects.isEmpty());
    }

    void refusedPortFailsFast()
    {
        const quint16 port = sim->port();
        sim->acceptConnections(false);
        QElapsedTimer t;
        t.start();
        const auto result = kltest::run(transport->connectWifi(QStringLiteral("127.0.0.1"), port), 5000);
        QVERIFY(result.has_value()); // long before the 7 s wait
        QVERIFY(!result->ok());
        QCOMPARE(result->error->code, -11);
        QVERIFY(!result->error->description.isEmpty());
        QCOMPARE(transport->transportKind(), KLTransportKind::none);
        QVERIFY(disconnects.isEmpty());
    }

    void portZeroIsInvalid()
    {
        const auto result = kltest::run(transport->connectWifi(QStringLiteral("127.0.0.1"), 0));
        QVERIFY(result && !result->ok());
        QCOMPARE(*result->error, (KLVciError{-10, QStringLiteral("Invalid TCP port 0")}));
        QVERIFY(log.isEmpty());
    }

    void adapterClosingItsSideIsReportedOnce()
    {
        connectToSim();
        const quint64 link = transport->linkGeneration();
        sim->dropClients();
        QTRY_COMPARE(disconnects, QStringList{QStringLiteral("Wi-Fi adapter disconnected")});
        QCOMPARE(endedLinks, QList<quint64>{link});
        QVERIFY(log.contains(LogLine{"SYS", "Wi-Fi adapter disconnected"}));
        QVERIFY(!transport->isConnected());
        kltest::spin(50);
        QCOMPARE(disconnects.size(), 1);
    }

    void closeMidAnswerGivesPartialAnswer()
    {
        connectToSim();
        KLSimReply reply = KLSimReply::fixed(QStringLiteral("41 0C 1A F8 41 0C 1A F8"));
        reply.closeMidAnswer = true;
        sim->script(QStringLiteral("010C"), reply);
        const QString answer = send(QStringLiteral("010C"), 5.0);
        QVERIFY2(!answer.isEmpty() && QStringLiteral("41 0C 1A F8 41 0C 1A F8").startsWith(answer), qPrintable(answer));
        QTRY_COMPARE(disconnects, QStringList{QStringLiteral("Wi-Fi adapter disconnected")});
    }

    void replacedLinkIgnoresTheOldAdapter()
    {
        connectToSim();
        KLSimAdapter second;
        QVERIFY(second.listen());
        const auto result = kltest::run(transport->connectWifi(QStringLiteral("127.0.0.1"), second.port()));
        QVERIFY(result && result->ok());
        // The first adapter going away afterwards concerns no one.
        sim->broadcast("STOPPED\r>");
        sim->dropClients();
        kltest::spin(100);
        QVERIFY(disconnects.isEmpty());
        QVERIFY(transport->isConnected());
        QCOMPARE(send(QStringLiteral("ATRV")), QStringLiteral("ATRV\r12.6V")); // a fresh adapter echoes
        QCOMPARE(second.commands(), QStringList{QStringLiteral("ATRV")});
    }

    void streamingPeerCannotGrowTheBuffer()
    {
        connectToSim();
        const quint64 before = transport->receivedByteCount();
        const QByteArray junk(16 * 1024, 'A');
        for (int i = 0; i < 16; ++i)
            sim->broadcast(junk);
        // Every byte has arrived (not merely enough to fill the buffer), and only the newest are kept.
        QTRY_COMPARE_WITH_TIMEOUT(transport->receivedByteCount() - before, quint64(16 * junk.size()), 15000);
        QCOMPARE(transport->pendingReceiveBytes(), KLVciTransport::rxBufferLimit);
        QCOMPARE(send(QStringLiteral("ATRV")), QStringLiteral("12.6V"));
        QCOMPARE(transport->pendingReceiveBytes(), 0);
    }

    // ---- adapters that misbehave ---------------------------------------------------------------

    void nulPrefixedLinesDecode_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("voltage") << "ATRV";
        QTest::newRow("bitmask") << "0100";
        QTest::newRow("three-frame VIN") << "0902";
        QTest::newRow("no data") << "0106";
    }
    void nulPrefixedLinesDecode()
    {
        QFETCH(QString, command);
        connectToSim();
        QCOMPARE(send(QStringLiteral("ATSP6")), QStringLiteral("OK")); // no SEARCHING... on the first request
        const QString clean = send(command);
        QVERIFY(!clean.isEmpty());
        sim->linePrefix = QByteArray("\0\0", 2);
        QCOMPARE(send(command), clean);
        sim->linePrefix = QByteArray("\xFF\x1B", 2);
        QCOMPARE(send(command), clean);
        QCOMPARE(log.last(), (LogLine{"RX", QString(clean).replace(QLatin1Char('\r'), QStringLiteral(" | "))}));
    }

    void lateAnswerIsNotTheNextCommands()
    {
        connectToSim();
        KLSimReply late = KLSimReply::fixed(QStringLiteral("62 F1 87 30 33 4C 39"));
        // 0.5 s after the deadline and 0.5 s before the owed prompt's bound: room either way for a
        // loaded machine to handle its timers late.
        late.delayMs = 700;
        sim->script(QStringLiteral("22F187"), late);
        QCOMPARE(send(QStringLiteral("22F187"), 0.2), QString());
        // The next command waits for the late prompt instead of interrupting the adapter.
        QCOMPARE(send(QStringLiteral("22F189")), QStringLiteral("62 F1 89 39 39 37 31"));
        QVERIFY(!transport->isPromptOwed());
        const auto commands = sim->commandLog();
        QCOMPARE(commands.size(), 2);
        QVERIFY2(commands[1].ms - commands[0].ms >= late.delayMs - 20, qPrintable(QString::number(commands[1].ms - commands[0].ms)));
    }

    void latePromptWithNothingWaitingPaysTheDebt()
    {
        connectToSim();
        KLSimReply late = KLSimReply::fixed(QStringLiteral("12.6V"));
        late.delayMs = 700;
        sim->script(QStringLiteral("ATRV"), late);
        QCOMPARE(send(QStringLiteral("ATRV"), 0.2), QString());
        QVERIFY(transport->isPromptOwed());
        QTRY_VERIFY_WITH_TIMEOUT(!transport->isPromptOwed(), 10000);
        QCOMPARE(send(QStringLiteral("ATI")), QStringLiteral("ELM327 v1.5"));
    }

    void adapterThatNeverSendsTheLatePromptCostsOneBound()
    {
        connectToSim();
        sim->script(QStringLiteral("010C"), KLSimReply::silence());
        QCOMPARE(send(QStringLiteral("010C"), 0.3), QString());
        QVERIFY(transport->isPromptOwed());
        // Waits the bound, then writes anyway; a prompt that never comes does not stall the link.
        const auto answer = kltest::run(transport->sendCommand(QStringLiteral("ATRV"), 2.0, true), 10000);
        QCOMPARE(answer.value_or(QStringLiteral("<hung>")), QStringLiteral("12.6V"));
        const auto commands = sim->commandLog();
        QCOMPARE(commands.size(), 2);
        QVERIFY(commands[1].ms - commands[0].ms >= 300 + KLVciTransport::owedPromptWaitMs - 20);
        // Exchanges that get their prompt pay nothing afterwards.
        QVERIFY(!transport->isPromptOwed());
    }

    void muteAdapterCostsOneBoundNotOnePerCommand()
    {
        connectToSim();
        QVERIFY(send(QStringLiteral("ATE0")).endsWith(QLatin1String("OK"))); // no echo: silence is silence
        for (const char *cmd : {"010C", "0100", "010D"})
            sim->script(QString::fromLatin1(cmd), KLSimReply::silence());
        QCOMPARE(send(QStringLiteral("010C"), 0.3), QString());
        QVERIFY(transport->isPromptOwed());
        // The bound passes without a prompt: the adapter is working on nothing, and the next
        // command that times out owes nothing.
        QCOMPARE(send(QStringLiteral("0100"), 0.3), QString());
        QVERIFY(!transport->isPromptOwed());
        QCOMPARE(send(QStringLiteral("ATI")), QStringLiteral("ELM327 v1.5"));
        // It spoke again: a timed-out command owes its prompt once more.
        QCOMPARE(send(QStringLiteral("010D"), 0.3), QString());
        QVERIFY(transport->isPromptOwed());
        QCOMPARE(sim->commands(), (QStringList{"ATE0", "010C", "0100", "ATI", "010D"}));
    }

    // A real adapter still working (here: listening for more frames before its prompt) when the
    // next command arrives stops, says STOPPED and loses that command's first character; what is
    // left of it gets an answer of its own. The command goes again once that answer's prompt
    // shows the adapter ready, unless it changes the ECU and the adapter's answer does not show
    // that nothing reached the ECU.
    void commandThatStopsABusyAdapterGoesAgain_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("mangled"); // as the adapter got it
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("resent");
        QTest::newRow("a setting") << "ATCAF0" << "TCAF0" << "OK" << true;
        QTest::newRow("a read") << "0100" << "100" << "41 00 98 3B 80 11" << true;
        QTest::newRow("a clear the adapter refused") << "04" << "4" << "44" << true;
        // What was left went to the ECU as another request: the clear is not sent again, and its
        // answer is no verdict.
        QTest::newRow("a clear that became another request") << "14FFFFFF" << "4FFFFFF" << "" << false;
    }
    void commandThatStopsABusyAdapterGoesAgain()
    {
        QFETCH(QString, command);
        QFETCH(QString, mangled);
        QFETCH(QString, answer);
        QFETCH(bool, resent);
        connectToSim();
        KLSimReply listening = KLSimReply::fixed(QStringLiteral("41 0C 1A F8"));
        listening.promptDelayMs = 3000; // well past the owed prompt's bound
        sim->script(QStringLiteral("010C"), listening);
        QCOMPARE(send(QStringLiteral("010C"), 0.2, false), QStringLiteral("41 0C 1A F8"));
        QVERIFY(transport->isPromptOwed());

        const auto got = kltest::run(transport->exchange(command, 1.0, true));
        QVERIFY(got.has_value());
        QCOMPARE(sim->interruptCount(), 1);
        QStringList sent{"010C", mangled};
        if (resent)
            sent << command;
        QCOMPARE(sim->commands(), sent);
        QCOMPARE(transport->resentCount(), quint64(resent ? 1 : 0));
        if (resent) {
            QCOMPARE(got->text, answer);
            QVERIFY(!got->interrupted);
            QVERIFY(log.contains(LogLine{"SYS", QStringLiteral("Adapter was busy (STOPPED): %1 sent again").arg(command)}));
        } else {
            QVERIFY(!got->text.startsWith(QLatin1String("54")));
            QVERIFY(got->interrupted);
        }
        if (command == QLatin1String("ATCAF0"))
            QVERIFY(!sim->autoFormatting());
        QVERIFY(log.contains(LogLine{"SYS", QStringLiteral("Set aside (late answer to 010C): STOPPED")}) ||
                log.contains(LogLine{"SYS", QStringLiteral("Set aside (late answer to 010C): 41 0C 1A F8 | STOPPED")}));
    }

    // The same on the transport's clock, with what an adapter may say after a STOPPED: the
    // command's own answer (it went through after all), the refusal again and again (two resends
    // at most), nothing before the deadline (not ready: no resend), or a refusal to a command whose
    // caller resends it itself. Before it, commands whose answers had not come by their deadlines
    // (each went after the bound for the one before's prompt): a STOPPED ends the oldest answer
    // owed and is the doing of the write after that answer's command, so only that command lost
    // its first character, and only it may go again.
    void stoppedAdapterAnswers_data()
    {
        QTest::addColumn<QStringList>("late");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("callerResends");
        QTest::addColumn<QStringList>("adapter"); // what the adapter sends after each of its writes
        QTest::addColumn<int>("writes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("interrupted");
        QTest::addColumn<int>("owed");
        const QStringList none;
        QTest::newRow("its own answer after the STOPPED")
            << none << "ATRV" << false << QStringList{"STOPPED\r\r>12.6V\r\r>"} << 1 << "12.6V" << false << 0;
        QTest::newRow("refused every time")
            << none << "ATH1" << false << QStringList{"STOPPED\r\r>?\r\r>", "STOPPED\r\r>?\r\r>", "STOPPED\r\r>?\r\r>"} << 3
            << "?" << true << 0;
        QTest::newRow("refused, then answered")
            << none << "1902FF" << false << QStringList{"STOPPED\r\r>?\r\r>", "7E8 03 59 02 FF\r\r>"} << 2
            << "7E8 03 59 02 FF" << false << 0;
        QTest::newRow("no answer of its own in time")
            << none << "ATSH7E0" << false << QStringList{"STOPPED\r\r>"} << 1 << "" << true << 1;
        QTest::newRow("its caller resends it")
            << none << "3101FD0205" << true << QStringList{"STOPPED\r\r>?\r\r>"} << 1 << "?" << true << 0;
        QTest::newRow("one owed: the command stopped the adapter, was refused, goes again")
            << QStringList{"010C"} << "04" << false << QStringList{"STOPPED\r\r>?\r\r>", "7E8 01 44\r\r>"} << 2
            << "7E8 01 44" << false << 0;
        QTest::newRow("one owed: a STOPPED alone ends nothing and sends nothing again")
            << QStringList{"010C"} << "1902FF" << false << QStringList{"STOPPED\r\r>"} << 1 << "" << true << 1;
        // The refusal may be the late command's or the current one's: with nothing after it, it
        // counts as the current one's answer, but it is no reason to send that command again.
        QTest::newRow("one owed: an answer taken over from it sends nothing again")
            << QStringList{"ATSH7E0"} << "04" << false << QStringList{"?\r\r>STOPPED\r\r>"} << 1 << "?" << true << 0;
        QTest::newRow("two owed: the STOPPED and the refusal are the later late command's")
            << QStringList{"010C", "ATSH7E0"} << "04" << false << QStringList{"STOPPED\r\r>?\r\r>"} << 1 << "" << false << 1;
        QTest::newRow("two owed, a read: nothing goes again")
            << QStringList{"010C", "ATSH7E0"} << "1902FF" << false << QStringList{"STOPPED\r\r>?\r\r>"} << 1 << ""
            << false << 1;
        QTest::newRow("two owed, then the command's own answer")
            << QStringList{"010C", "ATSH7E0"} << "1902FF" << false << QStringList{"STOPPED\r\r>?\r\r>7E8 03 59 02 FF\r\r>"}
            << 1 << "7E8 03 59 02 FF" << false << 0;
    }
    void stoppedAdapterAnswers()
    {
        QFETCH(QStringList, late);
        QFETCH(QString, command);
        QFETCH(bool, callerResends);
        QFETCH(QStringList, adapter);
        QFETCH(int, writes);
        QFETCH(QString, text);
        QFETCH(bool, interrupted);
        QFETCH(int, owed);
        OnFakeLink on;
        QVERIFY(on.connect());
        KLVciTransport &t = on.transport;
        KLManualTimeSource *time = on.time.get();
        KLFakeLink *link = on.link;
        for (const QString &c : late) {
            auto task = t.exchange(c, 0.2, false);
            time->advance(KLVciTransport::owedPromptWaitMs + 200);
            QVERIFY(task.isReady());
            QCOMPARE(kltest::run(std::move(task))->text, QString());
        }
        QCOMPARE(t.owedPromptCount(), late.size());

        const qsizetype before = link->writes.size();
        QList<QByteArray> replies;
        link->onWrite = [&](const QByteArray &) {
            const qsizetype n = link->writes.size() - before;
            if (n <= adapter.size())
                replies << adapter[n - 1].toLatin1();
        };
        auto rule = KLAnswerRule::forCommand(command);
        if (callerResends)
            rule = rule.withResend(KLAnswerRule::Resend::never);
        auto task = t.exchange(command, 0.5, false, std::nullopt, rule);
        if (link->writes.size() == before)
            time->advance(KLVciTransport::owedPromptWaitMs); // no prompt came for the one before
        // Each reply goes once its write has left; a resend's write adds the next.
        while (!replies.isEmpty())
            link->receive(replies.takeFirst());
        time->advance(500);
        for (int i = 0; i < KLVciTransport::maxResends && !task.isReady(); ++i)
            time->advance(KLVciTransport::owedPromptWaitMs + 500); // a write too many, unanswered
        const auto got = kltest::run(std::move(task));
        QCOMPARE(link->writes.mid(before), QList<QByteArray>(writes, command.toLatin1() + '\r'));
        QCOMPARE(got->text, text);
        QCOMPARE(got->interrupted, interrupted);
        QCOMPARE(t.owedPromptCount(), owed);
        QCOMPARE(t.resentCount(), quint64(writes - 1));
    }

    // A STOPPED marks the write that caused it whatever the command on hand is doing (settling
    // before its write, awaiting its answer), with or without the STOPPED's own prompt; the answer
    // to what was left of a command that stopped the adapter is that command's, never the current
    // one's; and a STOPPED line is never an answer. Each step is "send CMD SECONDS", "rx BYTES"
    // (\r written as |), "wait MS" or "drop"; the last command sent is the one whose answer counts.
    void stoppedWhileACommandWaits_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("interrupted");
        QTest::addColumn<bool>("claimed");
        // 010C and ATSH7E0 owe their prompts, and the adapter is heard (it is not mute), so 04 waits
        // for the owed prompt before its write.
        const QStringList twoOwed{"send 010C 0.2", "wait 300", "send ATSH7E0 0.2", "wait 1000", "rx ACT ALERT||>", "wait 300"};
        const QString twoOwedTx =
            "TX 010C | RX (timeout) | TX ATSH7E0 | ASIDE ACT ALERT <- ATSH7E0 | RX (timeout) | ";
        QTest::newRow("STOPPED while the command settles: ATSH7E0's write stopped 010C")
            << twoOwed + QStringList{"send 04 0.5", "rx STOPPED||>", "wait 1000", "rx ?||>", "wait 600"}
            << twoOwedTx + "ASIDE STOPPED <- 010C (late) | TX 04 | ASIDE ? <- ATSH7E0 (late) | RX (timeout)" << ""
            << false << false;
        QTest::newRow("a STOPPED line while the command settles, its prompt after the write")
            << twoOwed + QStringList{"send 04 0.5", "rx STOPPED||", "wait 1000", "rx >?||>", "wait 600"}
            << twoOwedTx + "TX 04 | ASIDE ? <- ATSH7E0 (late) | RX (timeout)" << "" << false << false;
        QTest::newRow("the STOPPED's prompt while the command settles")
            << QStringList{"send 010C 0.2", "wait 300", "send ATSH7E0 0.2", "wait 1000", "rx STOPPED||", "wait 300",
                           "send 04 0.5", "rx >", "wait 1000", "rx ?||>", "wait 600"}
            << "TX 010C | RX (timeout) | TX ATSH7E0 | ASIDE STOPPED <- ATSH7E0 | RX (timeout) | TX 04 | "
               "ASIDE ? <- ATSH7E0 (late) | RX (timeout)"
            << "" << false << false;
        // 010D's rest "10D" went on as service 10 with a response count: 7F 10 11 is its answer.
        const QStringList mute{"send 010C 0.2", "wait 300", "send 010D 0.2", "wait 1300", "send 1003 0.5"};
        const QString muteTx = "TX 010C | RX (timeout) | TX 010D | RX (timeout) | TX 1003 | ASIDE STOPPED <- 010C (late) | "
                               "ASIDE 7E8 03 7F 10 11 <- 010D (late) | ";
        QTest::newRow("the answer after the STOPPED is the stopped command's")
            << mute + QStringList{"rx STOPPED||>7E8 03 7F 10 11||>", "wait 600"} << muteTx + "RX (timeout)" << ""
            << false << false;
        QTest::newRow("then the command's own answer")
            << mute + QStringList{"rx STOPPED||>7E8 03 7F 10 11||>7E8 02 50 03||>", "wait 600"}
            << muteTx + "RX 7E8 02 50 03" << "7E8 02 50 03" << false << false;
        QTest::newRow("a STOPPED line without its prompt, then the deadline")
            << QStringList{"send 010C 0.2", "wait 300", "send 04 0.5", "wait 1000", "rx STOPPED||", "wait 600"}
            << "TX 010C | RX (timeout) | TX 04 | ASIDE STOPPED <- 04 | RX (timeout)" << "" << true << false;
        QTest::newRow("a STOPPED line without its prompt, then the link drops")
            << QStringList{"send 010C 0.2", "wait 300", "send 04 0.5", "wait 1000", "rx STOPPED||", "drop"}
            << "TX 010C | RX (timeout) | TX 04 | SYS Wi-Fi adapter disconnected | ASIDE STOPPED <- 04 | RX (timeout)"
            << "" << true << false;
        // Both requests take 41 0D: with nothing after it, the prompt taken for the late one's was
        // lost, and the answer is the current one's after all, taken over.
        QTest::newRow("an answer taken over from a late request")
            << QStringList{"send 010D 0.2", "wait 300", "send 010D 0.5", "wait 1000", "rx 41 0D 00||>", "wait 600"}
            << "TX 010D | RX (timeout) | TX 010D | ASIDE 41 0D 00 <- 010D (late) | RX 41 0D 00" << "41 0D 00" << false
            << true;
    }
    void stoppedWhileACommandWaits()
    {
        QFETCH(QStringList, steps);
        OnFakeLink on;
        QVERIFY(on.connect());
        KLVciTransport &t = on.transport;
        KLManualTimeSource *time = on.time.get();
        KLFakeLink *link = on.link;
        QStringList transcript;
        connect(&t, &KLVciTransport::logged, this, [&](const QString &d, const QString &text) { transcript << d + ' ' + text; });
        connect(&t, &KLVciTransport::setAside, this, [&](const QString &text, const QString &command, bool late, bool) {
            transcript << "ASIDE " + text + " <- " + command + (late ? " (late)" : "");
        });
        transcript.clear();

        std::optional<QCoro::Task<KLAnswer>> last;
        for (const QString &step : steps) {
            const QString verb = step.section(' ', 0, 0);
            const QString rest = step.section(' ', 1);
            if (verb == "send") {
                last.emplace(t.exchange(rest.section(' ', 0, 0), rest.section(' ', 1).toDouble(), true));
            } else if (verb == "rx") {
                link->receive(QString(rest).replace('|', '\r').toLatin1());
            } else if (verb == "wait") {
                time->advance(rest.toInt());
            } else {
                QCOMPARE(verb, QStringLiteral("drop"));
                link->drop();
            }
        }
        QVERIFY(last && last->isReady());
        const auto got = kltest::run(std::move(*last));
        QTEST(transcript.join(" | "), "transcript");
        QTEST(got->text, "text");
        QTEST(got->interrupted, "interrupted");
        QTEST(got->claimed, "claimed");
        // Nothing went twice.
        QCOMPARE(t.resentCount(), quint64(0));
    }

    void newLinkOwesNoPrompt()
    {
        connectToSim();
        sim->script(QStringLiteral("010C"), KLSimReply::silence());
        QCOMPARE(send(QStringLiteral("010C"), 0.2), QString());
        QVERIFY(transport->isPromptOwed());
        KLSimAdapter second;
        QVERIFY(second.listen());
        QVERIFY(kltest::run(transport->connectWifi(QStringLiteral("127.0.0.1"), second.port())).value().ok());
        QVERIFY(!transport->isPromptOwed());
    }

    void hugeLineIsBounded()
    {
        connectToSim();
        const QString line = QString(100 * 1000, QLatin1Char('7')) + QStringLiteral("END");
        KLSimReply huge = KLSimReply::fixed(line);
        huge.pieceSize = 4096;
        huge.pieceGapMs = 0;
        sim->script(QStringLiteral("ATI"), huge);
        const QString answer = send(QStringLiteral("ATI"), 10.0);
        QVERIFY(answer.size() <= KLVciTransport::rxBufferLimit);
        QVERIFY(line.endsWith(answer));
        QVERIFY(answer.endsWith(QLatin1String("END")));
        QCOMPARE(send(QStringLiteral("ATRV")), QStringLiteral("12.6V"));
    }

    void destroyingTheTransportResumesWaiters()
    {
        connectToSim();
        KLSimReply late = KLSimReply::fixed(QStringLiteral("OK"));
        late.delayMs = 60000;
        sim->script(QStringLiteral("ATRV"), late);
        auto pending = transport->sendCommand(QStringLiteral("ATRV"), 60.0, false);
        auto queued = transport->sendCommand(QStringLiteral("0100"), 60.0, false);
        kltest::spin(50);
        transport.reset();
        QCOMPARE(kltest::run(std::move(pending), 1000).value_or("<hung>"), QString());
        QCOMPARE(kltest::run(std::move(queued), 1000).value_or("<hung>"), QString());
    }
};

QTEST_GUILESS_MAIN(TestVciTransport)
#include "tst_vcitransport.moc"
