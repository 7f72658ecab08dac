// Adapter answer extraction, which answer belongs to which command, hex text and the mode 01 /
// ATRV / text-identifier decoders.
#include "link/AnswerRule.h"
#include "link/ObdProtocol.h"

#include <QTest>

#include <functional>

using namespace KLObdProtocol;

namespace {
// Parameter decoders by name, so one table covers them all.
std::optional<double> runDecoder(const QString &name, const QString &raw, int pid)
{
    // One table maps each decoder name to a function that takes only the answer text. Each test
    // row can then pick its decoder by a string column.
    static const QHash<QString, std::function<std::optional<double>(QStringView)>> decoders{
        {"rpm", decodeRpm},
        {"speed", decodeSpeedKmh},
        {"map", decodeMapKpa},
        {"baro", decodeBaroKpa},
        {"coolant", decodeCoolantC},
        {"iat", decodeIatC},
        {"maf", decodeMafGramsPerSec},
        {"rail", decodeRailPressureKpa},
        {"torque", decodeTorquePercent},
        {"refTorque", decodeReferenceTorqueNm},
    };
    // The percent decoder also needs the PID it should expect, so it cannot sit in the
    // one-argument table and is called directly.
    if (name == "percent")
        return decodePercentPid(raw, quint8(pid));
    return decoders.value(name)(raw);
}
} // namespace

class TestObdProtocol : public QObject
{
    Q_OBJECT

private slots:
    // The rows show what the extraction keeps. NULs, bytes above 0x7F, control characters such as
    // escape and tab, and every '>' prompt are dropped. Line ends at the start and end are
    // trimmed, but line ends between lines stay.
    void answerText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QByteArray("41 0C 1A F8\r\r>") << "41 0C 1A F8";
        QTest::newRow("NUL before each line")
            << QByteArray("\0\0007E8037F2231\r\0007E8056201\r\0\r>", 27) << "7E8037F2231\r7E8056201";
        // Only the escape byte 0x1B is removed, so the printable "[0m" that followed it stays. The
        // trailing 0xA0 goes, leaving "v1.5".
        QTest::newRow("bytes above 0x7F and escapes") << QByteArray("\xEF\xBF\xBD" "ELM327\x1B[0m v1.5\xA0\r>")
                                                      << "ELM327[0m v1.5";
        QTest::newRow("tabs and inner prompts") << QByteArray("\tOK>\t\r\n>") << "OK";
        QTest::newRow("line ends inside stay") << QByteArray("\r\nA\r\nB\r\n>") << "A\r\nB";
        // The explicit length 6 keeps the leading NUL; after every non-printable byte and the
        // prompt are dropped, the text is empty.
        QTest::newRow("nothing printable") << QByteArray("\0\x01\x7F\xFF\r>", 6) << "";
    }
    void answerText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // Every row passes through answerText, so the expected strings are exactly what later
        // parsing in these tests starts from.
        QCOMPARE(KLObdProtocol::answerText(bytes), text);
    }

    // An answer ends the exchange only when it is the command's own.
    void answerRule_data()
    {
        QTest::addColumn<QString>("command");
        // A zero canId makes the row use the rule built from the command text instead of a
        // raw-frame rule.
        QTest::addColumn<int>("canId"); // > 0: a raw CAN frame expecting this identifier
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("accepted");
        // The lambda turns the Latin-1 literals into QStrings so that each row fits on one line.
        auto row = [](const char *name, const char *cmd, int canId, const char *answer, bool accepted) {
            QTest::newRow(name) << QString::fromLatin1(cmd) << canId << QString::fromLatin1(answer) << accepted;
        };
        row("AT: anything", "ATRV", 0, "12.6V", true);
        row("AT: empty", "ATSH7E0", 0, "", true);
        row("AT: echo only", "ATZ", 0, "ATZ", true);
        row("ST: a question mark", "STI", 0, "?", true);
        // An AT command takes any text, even an empty one or its own echo. It refuses text that
        // carries ECU frames, because that text answers some other request.
        row("AT: an ECU's frame", "ATRV", 0, "7E8 03 41 0D 3C", false);
        row("AT: frames after the echo", "ATRV", 0, "ATRV\r41 0D 3C", false);
        row("mode 01 with header", "010C", 0, "7E8 04 41 0C 1A F8", true);
        row("mode 01 without header", "010C", 0, "410C1AF8", true);
        // The PID byte must match: 41 0C answers 010C, not 010D.
        row("mode 01: another PID's answer", "010D", 0, "7E8 04 41 0C 1A F8", false);
        // A "SEARCHING..." line ahead of the frame does not stop the command's own answer from
        // being recognised.
        row("mode 01: searching first", "0100", 0, "SEARCHING...\r7E8 06 41 00 BE 3E B8 11", true);
        row("mode 01: echo and nothing more", "010C", 0, "010C", false);
        row("mode 09 first frame", "0902", 0, "7E8 10 14 49 02 01 57 56 57\r7E8 21 5A 5A 5A 31 4B 5A 38", true);
        // Here the headerless multi-frame form is used: a byte-count line, then numbered lines
        // such as "0:".
        row("headerless multi-frame", "22F190", 0, "014\r0: 62 F1 90 57 56 57\r1: 5A 5A 5A 31 4B 5A 38", true);
        row("29-bit header", "22F187", 0, "18DAF110 10 0E 62 F1 87 30 33 4C", true);
        row("UDS: another identifier's data", "22F189", 0, "7E8 10 0E 62 F1 87 30 33 4C", false);
        row("UDS negative", "22FD01", 0, "7E8 03 7F 22 31", true);
        row("UDS negative of another service", "22FD01", 0, "7E8 03 7F 31 31", false);
        // For routine 3101FD05, these rows expect an answer carrying FD 02 to count, while a mode
        // 01 poll answer does not.
        row("routine: the FD02 form answers", "3101FD05", 0, "7E8 05 71 01 FD 02 01 20", true);
        row("routine: a poll answer", "3101FD02", 0, "7E8 03 41 0B 65", false);
        row("mode 03: nothing repeated", "03", 0, "7E8 06 43 02 00 87 04 01", true);
        row("clear: positive", "14FFFFFF", 0, "7E8 01 54", true);
        // Adapter status words such as NO DATA, STOPPED, CAN ERROR and ERRxx end the exchange for
        // any command, even though they carry no data.
        row("NO DATA", "010C", 0, "NO DATA", true);
        row("STOPPED", "22F190", 0, "STOPPED", true);
        row("CAN ERROR", "03", 0, "CAN ERROR", true);
        row("BUFFER FULL", "1902FF", 0, "7E8 10 20 59 02\rBUFFER FULL", true);
        row("question mark", "22FD01", 0, "?", true);
        row("unable to connect", "0100", 0, "SEARCHING...\rUNABLE TO CONNECT", true);
        row("bus init error", "0100", 0, "BUS INIT: ...ERROR", true);
        row("numbered error", "010C", 0, "ERR94", true);
        row("ERROR", "0133", 0, "ERROR", true);
        // A service command refuses an empty answer or plain text, since neither is a frame of its
        // own.
        row("service: empty", "010C", 0, "", false);
        row("service: text", "22FD01", 0, "OK", false);
        row("frame: expected identifier", "A3", 0x300, "300 A1 0F 8A FF 4A FF", true);
        row("frame: expected among others", "B1", 0x300, "201 00 D0 00 03 40 07\r300 10 00 03 58 00", true);
        row("frame: another identifier only", "A3", 0x300, "201 00 D0 00 03 40 07", false);
        // For a raw frame, silence and NO DATA both end the exchange. "OK" and adapter words do
        // not, because "OK" answers settings.
        row("frame: no answer", "A8", 0x300, "", true);
        row("frame: NO DATA", "01C00010000301", 0x201, "NO DATA", true);
        row("frame: OK answers settings, not frames", "02C00010000301", 0x202, "OK", false);
        row("frame: words", "A3", 0x300, "ELM327 v1.5", false);
    }
    void answerRule()
    {
        QFETCH(QString, command);
        QFETCH(int, canId);
        QFETCH(QString, answer);
        QFETCH(bool, accepted);
        // A positive canId selects a rule that waits for frames from that identifier; otherwise
        // the rule comes from the command text.
        const KLAnswerRule rule = canId > 0 ? KLAnswerRule::canFramesFrom(canId) : KLAnswerRule::forCommand(command);
        // The false argument says no unsolicited adapter message was removed from this answer.
        QCOMPARE(rule.accepts(answer, false), accepted);
    }

    // The adapter's own messages never answer anything, and never stay in an answer.
    void unsolicitedMessages_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("answer");
        // The "own" column is what is left once lines such as "ACT ALERT" are taken out; matching
        // letter case is not required, as the lower-case row shows.
        QTest::addColumn<QString>("own"); // the answer without the adapter's messages
        QTest::addColumn<bool>("accepted");
        QTest::newRow("ACT ALERT alone, AT") << "ATZ" << "ACT ALERT" << "" << false;
        QTest::newRow("echo and LV RESET, AT") << "ATZ" << "ATZ\r\rLV RESET" << "ATZ" << false;
        QTest::newRow("LP ALERT alone, service") << "010C" << "LP ALERT" << "" << false;
        QTest::newRow("before a banner") << "ATZ" << "act alert\r\rELM327 v1.5" << "ELM327 v1.5" << true;
        QTest::newRow("before an answer") << "010C" << "ACT ALERT\r41 0C 1A F8" << "41 0C 1A F8" << true;
        QTest::newRow("before a frame") << "A3" << "ACT ALERT\r300 A1 0F" << "300 A1 0F" << true;
        QTest::newRow("none") << "STI" << "STN2120 v5.6.19" << "STN2120 v5.6.19" << true;
    }
    void unsolicitedMessages()
    {
        QFETCH(QString, command);
        QFETCH(QString, answer);
        QFETCH(QString, own);
        QFETCH(bool, accepted);
        bool removed = false;
        QCOMPARE(KLAnswerRule::withoutUnsolicited(answer, &removed), own);
        // The flag must be set exactly when something was removed, so an unchanged answer leaves
        // it false.
        QCOMPARE(removed, own != answer);
        // "A3" stands in for a raw-frame command, so its rule expects frames from 0x300.
        const KLAnswerRule rule = command == QLatin1String("A3") ? KLAnswerRule::canFramesFrom(0x300)
                                                                 : KLAnswerRule::forCommand(command);
        // The removal flag changes the verdict. The bare echo "ATZ" is accepted when nothing was
        // removed, but rejected when an LV RESET was cut from behind it.
        QCOMPARE(rule.accepts(own, removed), accepted);
    }

    void extractIsoTpPayload_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("payload");

        // The header is followed by a PCI byte. In 03 41 0D 32, for example, 03 is a single frame
        // of three payload bytes.
        QTest::newRow("single frame with header") << "7E803410D32" << "7E8" << "41 0D 32";
        QTest::newRow("headerless") << "410D32" << "7E8" << "41 0D 32";
        QTest::newRow("spaced, lower case, padding cut by length")
            << " 7e8 03 41 0d 32 aa aa aa aa \r\n" << "7E8" << "41 0D 32";
        // The first frame 10 13 declares 0x013 = 19 bytes: 6 come from it, 7 from frame 21, and 6
        // from frame 22. The trailing AA is cut by that length.
        QTest::newRow("three frames, fill byte cut by declared length")
            << "7E8101362F18730334C\r7E82139303630323242\r7E822202020202020AA\r" << "7E8"
            << "62 F1 87 30 33 4C 39 30 36 30 32 32 42 20 20 20 20 20 20";
        // The frames are joined in the order they came, not by sequence number. So frame 22's 08
        // 09 comes before frame 21's 02 03 04, making nine bytes.
        QTest::newRow("consecutive frames joined in arrival order")
            << "7E8100962FD0101\r7E8220809\r7E82102030405\r" << "7E8" << "62 FD 01 01 08 09 02 03 04";
        // Lines under another header are skipped, so an answer from only another ECU gives an
        // empty payload unless that header is asked for.
        QTest::newRow("other ECU only") << "7E903410D32AAAAAAAA" << "7E8" << "";
        QTest::newRow("other ECU, its own header") << "7E903410D32AAAAAAAA" << "7E9" << "41 0D 32";
        QTest::newRow("other ECU's line among ours")
            << "7E903410D00\r7E803410D32\r7EA03410D11" << "7E8" << "41 0D 32";
        QTest::newRow("VAG module reply identifier") << "77E0659020000870008" << "77E" << "59 02 00 00 87 00";
        QTest::newRow("negative response with header") << "7E8037F2231AAAAAAAA" << "7E8" << "7F 22 31";
        QTest::newRow("negative response headerless") << "7F2231" << "7E8" << "7F 22 31";
        // The 7F 22 78 pending reply is passed over, and the later answer gives the payload.
        QTest::newRow("response pending, then the answer")
            << "7E8037F2278\r\r7E80662FD01030108" << "7E8" << "62 FD 01 03 01 08";
        QTest::newRow("SEARCHING before the answer") << "SEARCHING...\r7E803410D32\r\r>" << "7E8" << "41 0D 32";
        QTest::newRow("echoed AT command and request") << "ATRV\r010D\r410D32\r>" << "7E8" << "41 0D 32";
        QTest::newRow("NO DATA") << "NO DATA\r\r>" << "7E8" << "";
        QTest::newRow("STOPPED") << "STOPPED" << "7E8" << "";
        QTest::newRow("CAN ERROR") << "CAN ERROR" << "7E8" << "";
        QTest::newRow("unknown command") << "?" << "7E8" << "";
        QTest::newRow("empty answer") << "" << "7E8" << "";
        // With no header, only text that looks like a known response is taken; 42 does not count.
        QTest::newRow("headerless, not a known response") << "420D32" << "7E8" << "";
        QTest::newRow("odd line without our header") << "410D3" << "7E8" << "";
        QTest::newRow("line with a non-hex character") << "7E803410D3G" << "7E8" << "";
        // When a single frame declares five bytes but holds three, the bytes present are returned.
        QTest::newRow("single frame declares more than it holds") << "7E80562FD01" << "7E8" << "62 FD 01";
        // The byte after the header, 41, is not taken as a PCI length, so the rest of the line is
        // the payload.
        QTest::newRow("header but no PCI byte: taken whole") << "7E8410D32" << "7E8" << "41 0D 32";
        QTest::newRow("lone PCI byte ignored") << "7E803" << "7E8" << "";
        // A first-frame PCI byte with nothing after it is treated as a single data byte.
        QTest::newRow("first frame of one byte is a single frame") << "7E810" << "7E8" << "10";
        QTest::newRow("first frame without consecutive frames") << "7E8100962FD010108" << "7E8"
            << "62 FD 01 01 08";
    }

    void extractIsoTpPayload()
    {
        QFETCH(QString, raw);
        QFETCH(QString, header);
        QFETCH(QString, payload);
        // bytesToHex writes upper-case pairs separated by single spaces, which is the form of
        // every expected payload.
        QCOMPARE(bytesToHex(KLObdProtocol::extractIsoTpPayload(raw, header)), payload);
    }

    void hexText_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("spaced");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("mixed case") << "7f3122aB" << "7F 31 22 AB";
        // An odd final digit becomes a byte of its own with a leading zero, so "3" becomes 03.
        QTest::newRow("lone last digit") << "123" << "12 03";
        QTest::newRow("single digit") << "A" << "0A";
        // The pair "0G" holds a non-hex digit and is dropped without failing the rest.
        QTest::newRow("non-hex pair skipped") << "0G12" << "12";
    }

    void hexText()
    {
        QFETCH(QString, hex);
        QFETCH(QString, spaced);
        QCOMPARE(bytesToHex(hexToBytes(hex)), spaced);
    }

    void isNoDataOrError_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("noData");
        QTest::newRow("NO DATA") << "NO DATA\r\r>" << true;
        QTest::newRow("lower case") << "no data" << true;
        QTest::newRow("UNABLE TO CONNECT") << "SEARCHING...\rUNABLE TO CONNECT" << true;
        QTest::newRow("CAN ERROR") << "CAN ERROR" << true;
        QTest::newRow("BUS ERROR") << "BUS ERROR" << true;
        QTest::newRow("STOPPED") << "STOPPED" << true;
        // Text that is only white space counts as no data. A "?" does not, since it marks an
        // unknown command.
        QTest::newRow("white space only") << " \r\n\t" << true;
        QTest::newRow("answer") << "7E803410D32" << false;
        QTest::newRow("question mark") << "?" << false;
    }

    void isNoDataOrError()
    {
        QFETCH(QString, raw);
        QFETCH(bool, noData);
        QCOMPARE(KLObdProtocol::isNoDataOrError(raw), noData);
    }

    void nrcDescription_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("10") << 0x10 << "generalReject";
        QTest::newRow("11") << 0x11 << "serviceNotSupported";
        QTest::newRow("12") << 0x12 << "subFunctionNotSupported";
        QTest::newRow("13") << 0x13 << "incorrectMessageLength";
        QTest::newRow("22") << 0x22 << "conditionsNotCorrect";
        QTest::newRow("24") << 0x24 << "requestSequenceError";
        QTest::newRow("31") << 0x31 << "requestOutOfRange";
        QTest::newRow("33") << 0x33 << "securityAccessDenied";
        QTest::newRow("78") << 0x78 << "responsePending";
        QTest::newRow("7E") << 0x7E << "subFunctionNotSupportedInActiveSession";
        QTest::newRow("7F") << 0x7F << "serviceNotSupportedInActiveSession";
        // Codes without a name give the generic "NRC".
        QTest::newRow("23 unnamed") << 0x23 << "NRC";
        QTest::newRow("00 unnamed") << 0x00 << "NRC";
    }

    void nrcDescription()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        QCOMPARE(KLObdProtocol::nrcDescription(quint8(code)), name);
    }

    void parameterDecoders_data()
    {
        QTest::addColumn<QString>("decoder");
        QTest::addColumn<int>("pid"); // percent decoder only
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("decoded");
        QTest::addColumn<double>("value");

        // 0x1AF8 = 6904, and 6904 / 4 = 1726 rpm.
        QTest::newRow("rpm") << "rpm" << 0 << "410C1AF8" << true << 1726.0;
        // With header 7E8 and length 04, bytes 00 03 give 3 / 4 = 0.75 rpm.
        QTest::newRow("rpm quarter steps") << "rpm" << 0 << "7E804410C0003" << true << 0.75;
        QTest::newRow("rpm one data byte") << "rpm" << 0 << "410C1A" << false << 0.0;
        QTest::newRow("rpm answer of another PID") << "rpm" << 0 << "410D32" << false << 0.0;
        QTest::newRow("rpm NO DATA") << "rpm" << 0 << "NO DATA" << false << 0.0;
        // A negative response yields no value rather than zero.
        QTest::newRow("rpm negative response") << "rpm" << 0 << "7F0112" << false << 0.0;
        QTest::newRow("speed with header") << "speed" << 0 << "7E803410D32" << true << 50.0;
        QTest::newRow("speed headerless") << "speed" << 0 << "410D32" << true << 50.0;
        QTest::newRow("speed without data byte") << "speed" << 0 << "410D" << false << 0.0;
        QTest::newRow("manifold pressure") << "map" << 0 << "410BFF" << true << 255.0;
        QTest::newRow("baro") << "baro" << 0 << "413364" << true << 100.0;
        QTest::newRow("coolant lowest") << "coolant" << 0 << "410500" << true << -40.0;
        // 0x7B = 123, and 123 - 40 = 83 °C. That offset is why 00 gives -40.
        QTest::newRow("coolant") << "coolant" << 0 << "41057B" << true << 83.0;
        QTest::newRow("intake air") << "iat" << 0 << "410F5A" << true << 50.0;
        QTest::newRow("pedal percent full") << "percent" << 0x49 << "4149FF" << true << 100.0;
        // 0x80 = 128, scaled by 100 / 255.
        QTest::newRow("load percent") << "percent" << 0x04 << "410480" << true << 128.0 * 100.0 / 255.0;
        QTest::newRow("percent of another PID") << "percent" << 0x11 << "410480" << false << 0.0;
        // 0x01F4 = 500, divided by 100 gives 5.0 g/s; FFFF gives 655.35.
        QTest::newRow("air flow") << "maf" << 0 << "411001F4" << true << 5.0;
        QTest::newRow("air flow top") << "maf" << 0 << "4110FFFF" << true << 655.35;
        QTest::newRow("air flow one byte") << "maf" << 0 << "411001" << false << 0.0;
        // 0x1234 = 4660, times 10 gives 46600 kPa.
        QTest::newRow("rail pressure") << "rail" << 0 << "41231234" << true << 46600.0;
        // The offset is -125: 00 gives -125 and FF (255) gives 130.
        QTest::newRow("torque percent lowest") << "torque" << 0 << "416200" << true << -125.0;
        QTest::newRow("torque percent top") << "torque" << 0 << "4162FF" << true << 130.0;
        QTest::newRow("reference torque") << "refTorque" << 0 << "416301F4" << true << 500.0;
        QTest::newRow("reference torque one byte") << "refTorque" << 0 << "416301" << false << 0.0;
    }

    void parameterDecoders()
    {
        QFETCH(QString, decoder);
        QFETCH(int, pid);
        QFETCH(QString, raw);
        QFETCH(bool, decoded);
        QFETCH(double, value);
        const std::optional<double> v = runDecoder(decoder, raw, pid);
        QCOMPARE(v.has_value(), decoded);
        // The value is compared only when a decode was expected, so the 0.0 in failing rows is
        // never read.
        if (decoded)
            QCOMPARE(*v, value);
    }

    void batteryVoltage_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("decoded");
        QTest::addColumn<double>("volts");
        QTest::newRow("12.6V") << "12.6V" << true << 12.6;
        // The echoed "ATRV" line and the prompt are passed over to reach the voltage.
        QTest::newRow("14.25V with prompt") << "ATRV\r14.25V\r\r>" << true << 14.25;
        QTest::newRow("single digit volts") << "9.8V" << true << 9.8;
        // A voltage without a decimal point is not decoded.
        QTest::newRow("no decimal point") << "12V" << false << 0.0;
        QTest::newRow("question mark") << "?" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
    }

    void batteryVoltage()
    {
        QFETCH(QString, raw);
        QFETCH(bool, decoded);
        QFETCH(double, volts);
        const std::optional<double> v = decodeBatteryVoltage(raw);
        QCOMPARE(v.has_value(), decoded);
        if (decoded)
            QCOMPARE(*v, volts);
    }

    void asciiDid_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("sid");
        QTest::addColumn<QString>("text"); // empty: nothing decoded

        // The first frame declares 0x014 = 20 bytes: 62 F1 90 followed by the 17 VIN characters.
        QTest::newRow("VIN by 22 F1 90, three frames")
            << "7E8101462F190575657\r7E8215A5A5A33435A4A\r7E82245313233343536" << 0x62 << "WVWZZZ3CZJE123456";
        // Under service 0x49, the 01 after 49 02 is a count byte and does not appear in the text.
        QTest::newRow("VIN by 09 02, count byte filtered")
            << "7E81014490201575657\r7E8215A5A5A33435A4A\r7E82245313233343536" << 0x49 << "WVWZZZ3CZJE123456";
        // The trailing spaces after "04L" are trimmed.
        QTest::newRow("part number, padding trimmed") << "62F18730344C20202020" << 0x62 << "04L";
        // The expected service byte must match, so a 62 answer asked for as 0x49 gives nothing.
        QTest::newRow("other service byte") << "62F18730344C" << 0x49 << "";
        QTest::newRow("negative response") << "7F2231" << 0x62 << "";
        QTest::newRow("identifier only") << "62F190" << 0x62 << "";
        QTest::newRow("nothing printable") << "62F1900001FF" << 0x62 << "";
        QTest::newRow("NO DATA") << "NO DATA" << 0x62 << "";
    }

    void asciiDid()
    {
        QFETCH(QString, raw);
        QFETCH(int, sid);
        QFETCH(QString, text);
        const std::optional<QString> v = decodeAsciiDid(raw, quint8(sid));
        // An empty expected text stands for "no value", so presence is checked against it first.
        QCOMPARE(v.has_value(), !text.isEmpty());
        if (v)
            QCOMPARE(*v, text);
    }
};

// QTEST_APPLESS_MAIN creates no application object; these tests call only plain functions.
QTEST_APPLESS_MAIN(TestObdProtocol)
#include "tst_obdprotocol.moc"
