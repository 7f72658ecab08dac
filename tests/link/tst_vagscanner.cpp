// The TP 2.0 exchange and the module scanner: exact commands, timeouts and log flags, against a
// scripted command function and against the simulated car.
#include "FakeBleCentral.h"
#include "ManualClock.h"
#include "SimAdapter.h"
#include "link/ObdProtocol.h"
#include "link/VagMultiModuleScanner.h"
#include "link/VciTransport.h"

#include <QTest>

using Scanner = KLVagMultiModuleScanner;
using Bytes = QList<quint8>;

namespace {
// "cmd timeout log" per command, e.g. "B1 0.22 y".
QString step(const QString &cmd, double timeout, bool log)
{
    return cmd + QLatin1Char(' ') + QString::number(timeout) + (log ? QStringLiteral(" y") : QStringLiteral(" n"));
}

// Answers from a script, the last answer of a command repeating; records every command.
struct ScriptedCommands {
    QHash<QString, QStringList> answers;
    QStringList sent;
    KLVagCommands commands{[this](QString cmd, double timeout, bool log) -> QCoro::Task<std::optional<QString>> {
        sent << step(cmd, timeout, log);
        QStringList &queue = answers[cmd];
        co_return queue.size() > 1 ? queue.takeFirst() : queue.value(0);
    }};
};

// One module's scan against an adapter whose every timeout runs out, with room for a slow machine.
constexpr int moduleScanTimeoutMs = 60000;

KLVagModuleSpec module(quint8 dest)
{
    return *KLVagModuleSpec::byDest(dest);
}

QStringList repeated(const QStringList &steps, int times)
{
    QStringList out;
    for (int i = 0; i < times; ++i)
        out << steps;
    return out;
}
} // namespace

class TestVagScanner : public QObject
{
    Q_OBJECT

    std::unique_ptr<KLSimAdapter> sim;
    std::unique_ptr<KLVciTransport> transport;
    QStringList rx; // logged answers
    QStringList sent;

    // The transport on the simulated car, set up as the store sets it up; every command recorded.
    void linkTheCar()
    {
        sim = std::make_unique<KLSimAdapter>();
        QVERIFY(sim->listen());
        klSimBuildDefaultCar(*sim);
        transport = std::make_unique<KLVciTransport>(std::make_unique<KLFakeBleCentral>());
        QVERIFY(kltest::run(transport->connectWifi(QStringLiteral("127.0.0.1"), sim->port())).value().ok());
        QVERIFY(kltest::run(transport->runAdapterInitSequence()).has_value());
        connect(transport.get(), &KLVciTransport::logged, this, [this](const QString &d, const QString &t) {
            if (d == QLatin1String("RX"))
                rx << t;
        });
        sim->clearLog();
    }
    KLVagCommands recording()
    {
        QPointer<KLVciTransport> link(transport.get());
        const quint64 generation = transport->linkGeneration();
        return KLVagCommands([this, link, generation](QString cmd, double timeout, bool log,
                                                      KLAnswerRule rule) -> QCoro::Task<std::optional<KLAnswer>> {
            sent << step(cmd, timeout, log);
            if (!link || link->linkGeneration() != generation)
                co_return std::nullopt;
            co_return co_await link->exchange(std::move(cmd), timeout, log, generation, rule);
        });
    }

    static QStringList preamble()
    {
        return {"ATCAF0 0.4 n", "ATH1 0.4 n", "ATAL 0.4 n", "ATST4B 0.4 n"};
    }
    static QStringList channel(const QString &dest)
    {
        return {"ATSH200 0.4 n", "ATCRA2" + dest + " 0.4 n", dest + "C00010000301 0.55 y",
                "ATSH7" + QString::number(0x40 + dest.toInt(nullptr, 16), 16).toUpper() + " 0.4 n",
                "ATCRA3" + dest + " 0.4 n", "A00F8AFF32FF 0.45 y"};
    }
    static QStringList noChannel(const QString &dest)
    {
        return {"ATSH200 0.4 n", "ATCRA2" + dest + " 0.4 n", dest + "C00010000301 0.55 y"};
    }

private slots:
    void cleanup()
    {
        transport.reset();
        sim.reset();
        rx.clear();
        sent.clear();
    }

    void exchange_data()
    {
        QTest::addColumn<QStringList>("script"); // "command=answer", answers of one command in order
        QTest::addColumn<QStringList>("steps");  // after the request 1000041802FF00 (0.95 s, logged)
        QTest::addColumn<QString>("payload");
        QTest::newRow("one frame: the worked example")
            << QStringList{"1000041802FF00=30010000558014687A0"} << QStringList{"B1 0.22 y"} << "58 01 46 87 A0";
        QTest::newRow("two frames, padding cut, B2")
            << QStringList{"1000041802FF00=300 20 00 08 58 02 11 22 33\r300 11 44 55 66 00 00 00 00"}
            << QStringList{"B2 0.22 y"} << "58 02 11 22 33 44 55 66";
        QTest::newRow("all 0x2x: partial payload, no ack")
            << QStringList{"1000041802FF00=300 20 00 08 58 02 11 22 33"} << QStringList{} << "58 02 11 22 33";
        QTest::newRow("trailing 0x0x: ack with the caller's timeout, its answer is the next batch")
            << QStringList{"1000041802FF00=300 20 00 0E 58 02 11 22 33\r300 01 44 55 66 77 88 99 AA",
                           "B2=300 B2\r300 12 BB CC 00 00 00 00 00"}
            << QStringList{"B2 0.95 y", "B3 0.22 y"} << "58 02 11 22 33 44 55 66 77 88 99 AA BB CC";
        QTest::newRow("frames of other identifiers and acks ignored")
            << QStringList{"1000041802FF00=301 10 00 02 58 00\r300 B1\r300 A1 0F 8A FF 32 FF\r300 10 00 02 58 00"}
            << QStringList{"B1 0.22 y"} << "58 00";
        QTest::newRow("7F 18 78, then the answer after A3")
            << QStringList{"1000041802FF00=300 10 00 03 7F 18 78 00", "A3=300 11 00 05 58 01 46 87 A0"}
            << QStringList{"B1 0.22 y", "A3 1 y", "B2 0.22 y"} << "58 01 46 87 A0";
        QTest::newRow("no answer: two A3, then empty")
            << QStringList{"1000041802FF00=", "A3="} << QStringList{"A3 0.95 y", "A3 0.95 y"} << "";
        QTest::newRow("first batch empty, the poll brings the answer")
            << QStringList{"1000041802FF00=NO DATA", "A3=30010000558014687A0"}
            << QStringList{"A3 0.95 y", "B1 0.22 y"} << "58 01 46 87 A0";
        QTest::newRow("endless 78: stops after 13 follow-ups")
            << QStringList{"1000041802FF00=300 10 00 03 7F 18 78", "A3=300 10 00 03 7F 18 78"}
            << repeated({"B1 0.22 y", "A3 1 y"}, 14) << "";
    }
    void exchange()
    {
        QFETCH(QStringList, script);
        QFETCH(QStringList, steps);
        QFETCH(QString, payload);
        ScriptedCommands s;
        for (const QString &line : script) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            s.answers[line.left(eq)] << line.mid(eq + 1);
        }
        int seq = 0;
        const auto answer = kltest::run(Scanner::tp20ExchangeKwp(s.commands, QStringLiteral("740"), 0x300, seq,
                                                                 Bytes{0x18, 0x02, 0xFF, 0x00}, 0.95));
        QVERIFY(answer.has_value());
        QCOMPARE(KLObdProtocol::bytesToHex(*answer), payload);
        QCOMPARE(s.sent, QStringList{"1000041802FF00 0.95 y"} + steps);
        QCOMPARE(seq, 1);
    }

    void openChannelTakesTheIdsOfTheReply()
    {
        ScriptedCommands s;
        s.answers["01C00010000301"] << "201 00 D0 00 03 40 07 01";
        const auto channel = kltest::run(Scanner::openTp20Channel(s.commands, module(0x01)));
        QVERIFY(channel && *channel);
        QCOMPARE((*channel)->testerTxHex, QStringLiteral("740"));
        QCOMPARE((*channel)->ecuRxId, 0x300);
        QCOMPARE(s.sent, (QStringList{"ATSH200 0.4 n", "ATCRA201 0.4 n", "01C00010000301 0.55 y", "ATSH740 0.4 n",
                                      "ATCRA300 0.4 n", "A00F8AFF32FF 0.45 y"}));
    }

    void scanOverTp20()
    {
        linkTheCar();
        auto commands = recording();
        const auto scan = kltest::run(Scanner::scanModule(commands, module(0x03)));
        QVERIFY(scan.has_value());
        const QStringList exchanges{"1000021089 0.65 y", "B1 0.22 y", "1100041802FF00 0.95 y", "B2 0.22 y",
                                    "A8 0.25 n"};
        QCOMPARE(sent, preamble() + channel("03") + exchanges);
        QVERIFY(scan->status.online);
        QVERIFY(scan->status.proto == KLModuleScanResult::ProtocolUsed::tp20);
        QCOMPARE(scan->status.faultCount, 1);
        QCOMPARE(scan->status.moduleName, QStringLiteral("03 ABS / ESP"));
        QVERIFY(scan->gotFaultAnswer);
        QCOMPARE(scan->faults.first().id, QStringLiteral("TP20-03-00283-23"));
    }

    void scanRoutes_data()
    {
        QTest::addColumn<int>("dest");
        QTest::addColumn<QStringList>("unitScripts"); // "uds:<request hex>=<answer hex>" or "kwp:..."
        QTest::addColumn<QStringList>("tail");        // after the preamble and the channel attempt
        QTest::addColumn<QString>("proto");
        QTest::addColumn<int>("faults");
        QTest::addColumn<bool>("answered");
        QTest::newRow("UDS: 59 at once, no 190209") << 0x17 << QStringList{}
            << QStringList{"ATCAF1 0.4 n", "ATSH714 0.4 n", "ATCRA77E 0.4 n", "1003 0.55 y", "1902FF 0.95 y"}
            << "UDS" << 1 << true;
        QTest::newRow("UDS: session only, both reads refused") << 0x17
            << QStringList{"uds:1902FF=7F1912", "uds:190209=7F1912"}
            << QStringList{"ATCAF1 0.4 n", "ATSH714 0.4 n", "ATCRA77E 0.4 n", "1003 0.55 y", "1902FF 0.95 y",
                           "190209 0.95 y"}
            << "UDS" << 0 << false;
        QTest::newRow("absent") << 0x08 << QStringList{}
            << QStringList{"ATCAF1 0.4 n", "ATSH746 0.4 n", "ATCRA7B0 0.4 n", "1003 0.55 y", "1902FF 0.95 y",
                           "190209 0.95 y"}
            << "OFFLINE" << 0 << false;
    }
    void scanRoutes()
    {
        QFETCH(int, dest);
        QFETCH(QStringList, unitScripts);
        QFETCH(QStringList, tail);
        linkTheCar();
        if (KLSimVagModule *unit = sim->vag().module(quint8(dest)))
            for (const QString &line : unitScripts) {
                const QStringList kv = line.mid(4).split(QLatin1Char('='));
                (line.startsWith(QLatin1String("uds")) ? unit->udsScripts : unit->kwpScripts)
                    .insert(QByteArray::fromHex(kv[0].toLatin1()), QByteArray::fromHex(kv[1].toLatin1()));
            }
        auto commands = recording();
        const auto scan = kltest::run(Scanner::scanModule(commands, module(quint8(dest))));
        QVERIFY(scan.has_value());
        const QString code = KLObdProtocol::hexByte(quint8(dest));
        QCOMPARE(sent, preamble() + noChannel(code) + tail);
        QTEST(scan->status.protoText(), "proto");
        QTEST(scan->status.faultCount, "faults");
        QTEST(scan->gotFaultAnswer, "answered");
        QCOMPARE(scan->status.online, scan->status.protoText() != QLatin1String("OFFLINE"));
    }

    void tp20FaultReadFallsBackTo1800()
    {
        linkTheCar();
        KLSimVagModule *unit = sim->vag().module(0x19);
        unit->kwpScripts.insert(QByteArray::fromHex("1802FF00"), QByteArray::fromHex("7F1812"));
        unit->kwpScripts.insert(QByteArray::fromHex("1800FF00"), QByteArray::fromHex("5800"));
        auto commands = recording();
        const auto scan = kltest::run(Scanner::scanModule(commands, module(0x19)));
        QVERIFY(scan.has_value());
        QVERIFY(sent.contains("1200041800FF00 0.95 y"));
        QVERIFY(scan->status.online && scan->status.proto == KLModuleScanResult::ProtocolUsed::tp20);
        QCOMPARE(scan->status.faultCount, 0);
        QVERIFY(scan->gotFaultAnswer);
    }

    void clear_data()
    {
        QTest::addColumn<int>("dest");
        QTest::addColumn<double>("rpm");
        QTest::addColumn<QStringList>("tail"); // after the preamble
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("cleared");
        QTest::addColumn<QString>("detail");
        const QStringList tp20Start = channel("03") + QStringList{"1000021089 0.65 y", "B1 0.22 y"};
        QTest::newRow("TP 2.0, cleared") << 0x03 << 0.0
            << tp20Start + QStringList{"11000314FF00 1 y", "B2 0.22 y", "A8 0.25 n"} << true << true << "TP 2.0 54 OK";
        QTest::newRow("TP 2.0, refused twice") << 0x03 << 820.0
            << tp20Start + QStringList{"11000314FF00 1 y", "B2 0.22 y", "12000314FFFF 1 y", "B3 0.22 y", "A8 0.25 n"}
            << true << false << "TP 2.0 NRC 0x22";
        QTest::newRow("UDS, cleared") << 0x17 << 0.0
            << noChannel("17") + QStringList{"ATCAF1 0.4 n", "ATSH714 0.4 n", "ATCRA77E 0.4 n", "1003 0.55 y", "14FFFFFF 1.1 y"}
            << true << true << "UDS 54 OK";
        QTest::newRow("absent") << 0x08 << 0.0
            << noChannel("08") + QStringList{"ATCAF1 0.4 n", "ATSH746 0.4 n", "ATCRA7B0 0.4 n", "1003 0.55 y", "14FFFFFF 1.1 y"}
            << false << false << "Offline";
    }
    void clear()
    {
        QFETCH(int, dest);
        QFETCH(double, rpm);
        QFETCH(QStringList, tail);
        linkTheCar();
        sim->engine().rpm = rpm;
        auto commands = recording();
        const auto result = kltest::run(Scanner::clearModule(commands, module(quint8(dest))));
        QVERIFY(result.has_value());
        QCOMPARE(sent, preamble() + tail);
        QTEST(result->online, "online");
        QTEST(result->cleared, "cleared");
        QTEST(result->detail, "detail");
    }

    void udsClearAnsweredWithTwoBytesIsOffline()
    {
        linkTheCar();
        sim->vag().module(0x17)->udsScripts.insert(QByteArray::fromHex("14FFFFFF"), QByteArray::fromHex("7F14"));
        auto commands = recording();
        const auto result = kltest::run(Scanner::clearModule(commands, module(0x17)));
        QVERIFY(result.has_value());
        QVERIFY(!result->online && !result->cleared);
        QCOMPARE(result->detail, QStringLiteral("Offline"));
    }

    // The acknowledgement after a complete answer (0.22 s) and A8 (0.25 s) end before the
    // adapter's listening time (ATST4B, 300 ms): the next command must wait for the late prompt,
    // or it would interrupt the adapter and be lost. Scan and clear end on the engine's set-up.
    void scanAndClearEndOnTheEngineSetUp()
    {
        linkTheCar();
        sim->engine().rpm = 0;
        QCOMPARE(sim->listenMs(), 200);
        auto commands = recording();
        for (quint8 dest : {0x01, 0x03, 0x17}) {
            QVERIFY(kltest::run(Scanner::scanModule(commands, module(dest))).has_value());
            QVERIFY(kltest::run(Scanner::restoreEngineCanBus(commands)).value_or(false));
        }
        for (quint8 dest : {0x03, 0x17}) {
            QVERIFY(kltest::run(Scanner::clearModule(commands, module(dest))).has_value());
            QVERIFY(kltest::run(Scanner::restoreEngineCanBus(commands)).value_or(false));
        }
        QVERIFY(sent.contains("A3 1 y"));   // the engine's pending answer was polled
        QCOMPARE(sent.count("A8 0.25 n"), 3);
        QCOMPARE(sim->interruptCount(), 0);
        QVERIFY(!rx.join(QLatin1Char('\n')).contains(QLatin1String("STOPPED")));
        QVERIFY(sim->autoFormatting());
        QVERIFY(sim->headersOn());
        QCOMPARE(sim->headerId(), 0x7E0u);
        QCOMPARE(sim->listenMs(), 200);
        QVERIFY(!sim->receiveFilter()); // STFAC cleared it
        QCOMPARE(sim->vag().module(0x03)->clears, 1);
        QCOMPARE(sim->vag().module(0x17)->clears, 1);
        // The engine's two faults came in a multi-frame answer after the pending one.
        QCOMPARE(QString::fromLatin1(sim->vag().module(0x01)->kwpRequests.value(1).toHex()), QStringLiteral("1802ff00"));
    }

    // An adapter that gives no prompt for any of the raw-mode set-up's commands is not worth a
    // channel attempt and every module's timeouts: the module's work stops there.
    void silentAdapterStopsAfterThePreamble()
    {
        QStringList sent;
        KLVagCommands silent([&sent](QString cmd, double timeout, bool log, KLAnswerRule) -> QCoro::Task<std::optional<KLAnswer>> {
            sent << step(cmd, timeout, log);
            co_return KLAnswer{}; // no text, no prompt
        });
        const auto scan = kltest::run(Scanner::scanModule(silent, module(0x03)));
        QVERIFY(scan.has_value());
        QVERIFY(scan->adapterSilent);
        QVERIFY(!scan->status.online);
        QCOMPARE(sent, preamble());

        sent.clear();
        const auto clear = kltest::run(Scanner::clearModule(silent, module(0x03)));
        QVERIFY(clear.has_value());
        QVERIFY(clear->adapterSilent);
        QCOMPARE(sent, preamble());

        sent.clear();
        using Restore = Scanner::Restore;
        // A late prompt would show with the second command: two in a row that bring nothing end it.
        QCOMPARE(kltest::run(Scanner::restoreEngineCanBus(silent, Restore::untilSilent)), std::optional<bool>(false));
        QCOMPARE(sent, (QStringList{"ATCAF1 0.6 n", "ATH1 0.6 n"}));
        QCOMPARE(kltest::run(Scanner::restoreEngineCanBus(silent)), std::optional<bool>(false));
        QCOMPARE(sent.size(), 10); // every command when asked for all
    }

    // An adapter that answers everything after its deadline is slow, not silent: its late prompts
    // keep the work going, and a module it could not be read in time for is reported as such,
    // not as absent.
    void slowAdapterIsNotSilent()
    {
        int sent = 0;
        KLVagCommands slow([&sent](QString, double, bool, KLAnswerRule) -> QCoro::Task<std::optional<KLAnswer>> {
            // Each answer misses its deadline; the prompt of the one before shows with it.
            co_return KLAnswer{QString(), false, sent++ > 0 ? 1 : 0};
        });
        const auto scan = kltest::run(Scanner::scanModule(slow, module(0x03)));
        QVERIFY(scan.has_value());
        QVERIFY(!scan->adapterSilent);
        QVERIFY(scan->adapterSlow);
        QVERIFY(scan->timedOut);
        QVERIFY(!scan->status.online);

        const auto clear = kltest::run(Scanner::clearModule(slow, module(0x03)));
        QVERIFY(clear.has_value());
        QVERIFY(!clear->adapterSilent);
        QVERIFY(clear->adapterSlow);
        QVERIFY(clear->timedOut);
        QVERIFY(!clear->online);
        QCOMPARE(kltest::run(Scanner::restoreEngineCanBus(slow, Scanner::Restore::untilSilent)), std::optional<bool>(true));
    }

    // One prompt is enough to go on: an adapter that lost a single prompt still gets its scan.
    void onePromptKeepsTheScanGoing()
    {
        linkTheCar();
        KLSimReply lost;
        lost.prompt = false;
        sim->script(QStringLiteral("ATAL"), lost);
        auto commands = recording();
        const auto scan = kltest::run(Scanner::scanModule(commands, module(0x03)));
        QVERIFY(scan.has_value());
        QVERIFY(!scan->adapterSilent);
        QCOMPARE(scan->status.faultCount, 1);
    }

    // Against an adapter that sends "ACT ALERT" before every answer, and against one whose link holds
    // every seventh answer back past its deadline: whatever a module gives is its own. With the alert
    // the scan is the same as on a quiet adapter; late answers may cost a module its answer, never
    // credit one module's frames or faults to another.
    void scanAgainstMisbehavingAdapters_data()
    {
        QTest::addColumn<bool>("alert");
        QTest::addColumn<bool>("late");
        QTest::newRow("ACT ALERT before every answer") << true << false;
        QTest::newRow("every seventh answer late") << false << true;
    }
    void scanAgainstMisbehavingAdapters()
    {
        QFETCH(bool, alert);
        QFETCH(bool, late);
        linkTheCar();
        sim->engine().rpm = 0;
        if (alert)
            sim->unsolicitedBeforeAnswers = QStringLiteral("ACT ALERT");
        if (late) {
            sim->lateEvery = 7;
            sim->lateAnswerMs = 1500;
        }
        auto commands = KLVagCommands::onTransport(*transport);
        // What the quiet adapter gives: faults per module.
        const QHash<quint8, QStringList> truth{{0x03, {"TP20-03-00283-23"}}, {0x17, {"U0121"}}, {0x08, {}}};
        for (quint8 dest : {0x03, 0x17, 0x08}) {
            const auto scan = kltest::run(Scanner::scanModule(commands, module(dest)), moduleScanTimeoutMs);
            QVERIFY(scan.has_value());
            QStringList found;
            for (const KLFaultCode &f : scan->faults)
                found << (dest == 0x17 ? f.code : f.id);
            if (late) {
                for (const QString &f : std::as_const(found))
                    QVERIFY2(truth[dest].contains(f), qPrintable(f));
                QVERIFY(dest != 0x08 || !scan->status.online);
            } else {
                QCOMPARE(found, truth[dest]);
                QCOMPARE(scan->status.online, dest != 0x08);
            }
            QVERIFY(kltest::run(Scanner::restoreEngineCanBus(commands)).has_value());
        }
    }

    // An absent module's row is a verdict only when every answer that decided it came in time,
    // as the command was sent, under settings the adapter confirmed. A setting refused or lost to
    // a busy adapter, or a read lost to one, leaves it unread; the STN's own filter reset, which a
    // plain ELM327 refuses, does not.
    void answersThatDecideNothing_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("text"); // its answer
        QTest::addColumn<bool>("interrupted");
        QTest::addColumn<bool>("settings");
        QTest::addColumn<bool>("channel");
        QTest::addColumn<bool>("timedOut");
        QTest::newRow("every answer in time") << "" << "" << false << false << false << false;
        QTest::newRow("raw mode refused") << "ATCAF0" << "?" << false << true << false << false;
        QTest::newRow("a filter lost to a busy adapter") << "ATCRA208" << "?" << true << true << false << false;
        QTest::newRow("the UDS header lost to a busy adapter") << "ATSH746" << "" << true << true << false << false;
        QTest::newRow("the channel set-up lost to a busy adapter") << "08C00010000301" << "NO DATA" << true << false << true
                                                                   << false;
        QTest::newRow("the last fault read lost to a busy adapter") << "190209" << "NO DATA" << true << false << false
                                                                     << true;
    }
    void answersThatDecideNothing()
    {
        QFETCH(QString, command);
        QFETCH(QString, text);
        QFETCH(bool, interrupted);
        KLVagCommands absent([&](QString cmd, double, bool, KLAnswerRule) -> QCoro::Task<std::optional<KLAnswer>> {
            KLAnswer answer{cmd.startsWith(QLatin1String("AT")) || cmd.startsWith(QLatin1String("ST")) ? "OK" : "NO DATA", true};
            if (cmd == command) {
                answer.text = text;
                answer.interrupted = interrupted;
            }
            co_return answer;
        });
        const auto scan = kltest::run(Scanner::scanModule(absent, module(0x08)));
        QVERIFY(scan.has_value());
        QVERIFY(!scan->status.online);
        QTEST(scan->settingsUnconfirmed, "settings");
        QTEST(scan->channelTimedOut, "channel");
        QTEST(scan->timedOut, "timedOut");
        QCOMPARE(scan->leavesUnread(false), !command.isEmpty());

        const int unconfirmed = absent.unconfirmedSettings();
        command = QStringLiteral("STFAC");
        text = QStringLiteral("?");
        QCOMPARE(kltest::run(Scanner::restoreEngineCanBus(absent)), std::optional<bool>(true));
        QCOMPARE(absent.unconfirmedSettings(), unconfirmed);
    }

    // A clear request that reached a busy adapter goes again only when the adapter refused what was
    // left of it: its frames say so to the transport; the reads around them go again whenever lost.
    void clearFramesGoAgainOnlyWhenRefused()
    {
        linkTheCar();
        sim->engine().rpm = 0;
        QHash<QString, KLAnswerRule::Resend> rules;
        QPointer<KLVciTransport> link(transport.get());
        KLVagCommands commands([&rules, link](QString cmd, double timeout, bool log,
                                              KLAnswerRule rule) -> QCoro::Task<std::optional<KLAnswer>> {
            rules.insert(cmd, rule.resend());
            co_return co_await link->exchange(std::move(cmd), timeout, log, std::nullopt, rule);
        });
        const auto result = kltest::run(Scanner::clearModule(commands, module(0x03)));
        QVERIFY(result.has_value() && result->cleared);
        using Resend = KLAnswerRule::Resend;
        QCOMPARE(rules.value(QStringLiteral("11000314FF00")), Resend::ifRefused);
        QCOMPARE(rules.value(QStringLiteral("1000021089")), Resend::ifNotCarriedOut);
        QCOMPARE(rules.value(QStringLiteral("B2")), Resend::ifNotCarriedOut);
        QCOMPARE(KLAnswerRule::forCommand(QStringLiteral("14FFFFFF")).resend(), Resend::ifRefused);
        QCOMPARE(KLAnswerRule::forCommand(QStringLiteral("04")).resend(), Resend::ifRefused);
        QCOMPARE(KLAnswerRule::forCommand(QStringLiteral("3101FD03")).resend(), Resend::ifRefused);
        QCOMPARE(KLAnswerRule::forCommand(QStringLiteral("1902FF")).resend(), Resend::ifNotCarriedOut);
    }

    void stopsWhenTheLinkEnds()
    {
        linkTheCar();
        auto commands = KLVagCommands::onTransport(*transport);
        int seen = 0;
        connect(sim.get(), &KLSimAdapter::commandReceived, this, [&](const QString &) {
            if (++seen == 6) // during the channel set-up
                sim->dropClients();
        });
        const auto scan = kltest::run(Scanner::scanModule(commands, module(0x03)));
        QVERIFY(scan.has_value());
        QVERIFY(commands.stopped());
        QVERIFY(!scan->status.online);
        QVERIFY(seen <= 7);
    }
};

QTEST_MAIN(TestVagScanner)
#include "tst_vagscanner.moc"
