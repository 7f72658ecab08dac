// TP 2.0 framing, the VAG module table and the KWP2000 fault texts.
#include "link/ObdProtocol.h"
#include "link/VagTp20Protocol.h"

#include <QSet>
#include <QTest>

using namespace KLVagTp20Protocol;

namespace {
// Renders frames as "ID:bytes" joined by " / ", with the identifier in upper-case hex and no
// padding, so an empty list gives an empty string that the rows can compare against.
QString framesText(const QList<KLRawCanFrame> &frames)
{
    QStringList out;
    for (const auto &f : frames)
        out << QString::number(f.canId, 16).toUpper() + QLatin1Char(':') + KLObdProtocol::bytesToHex(f.data);
    return out.join(QLatin1String(" / "));
}
// Callers must pass a dest that the module table knows, because the lookup result is dereferenced
// here without a check.
KLVagModuleSpec module(quint8 dest)
{
    return *KLVagModuleSpec::byDest(dest);
}
} // namespace

class TestVagTp20 : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs a raw adapter answer with the frames expected from it; rows expecting an
    // empty string expect no frame to be accepted.
    void parseRawCanFrames_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("frames");
        QTest::newRow("spaced") << "7E8 03 7F 22 31" << "7E8:03 7F 22 31";
        // The expected output treats the first three hex digits as the CAN identifier and the rest
        // as data, so "7e8" becomes 7E8 and "0341" becomes 03 41, whatever the case of the input.
        QTest::newRow("lower case") << "7e80341" << "7E8:03 41";
        QTest::newRow("set-up reply and data") << "20100D00003400701\r30010000558014687A0"
                                               << "201:00 D0 00 03 40 07 01 / 300:10 00 05 58 01 46 87 A0";
        QTest::newRow("line feeds and blanks") << "\n 300 B1 \r\n\r" << "300:B1";
        // Twelve hex digits with no spaces are expected to give no frame, while "7e80341" (seven
        // digits) gives one: a line seems to need a three-digit identifier plus whole bytes.
        QTest::newRow("headerless even") << "4100BE3FA813" << "";
        // Four digits expected to be rejected: three for the identifier would leave a single half
        // byte.
        QTest::newRow("4 characters") << "7E80" << "";
        QTest::newRow("non-hex") << "7E8 0G 41" << "";
        QTest::newRow("can error") << "CAN ERROR" << "";
        QTest::newRow("bus init error") << "BUS INIT: ...ERROR" << "";
        QTest::newRow("ok") << "OK" << "";
        QTest::newRow("echoed ATZ") << "ATZ" << "";
        // Status lines from the adapter around the real line are expected to be dropped one by
        // one, keeping only "300 B2".
        QTest::newRow("chatter around a frame") << "SEARCHING...\r300 B2\rNO DATA\rSTOPPED" << "300:B2";
    }
    void parseRawCanFrames()
    {
        QFETCH(QString, answer);
        QTEST(framesText(KLVagTp20Protocol::parseRawCanFrames(answer)), "frames");
    }

    // A tester value of 0 marks rows where no channel ids are expected at all.
    void parseChannelSetup_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("tester"); // 0: none
        QTest::addColumn<int>("ecu");
        // The expected ids fit a low-byte-first reading of the reply data 00 D0 00 03 40 07 01:
        // bytes 2 and 3 (00 03) give 0x300 and bytes 4 and 5 (40 07) give 0x740.
        QTest::newRow("example") << "201 00 D0 00 03 40 07 01" << 0x740 << 0x300;
        // Here F3 and 17 still yield 0x300 and 0x740, so only the low nibble of each high byte is
        // expected to count.
        QTest::newRow("flag bits masked") << "201 00 D0 00 F3 40 17 01" << 0x740 << 0x300;
        // The first reply has an ECU id of 0x000 and is expected to be passed over; the second
        // reply supplies 0x301 and 0x741.
        QTest::newRow("zero ids skipped, next taken") << "201 00 D0 00 00 40 07 01\r201 00 D0 01 03 41 07 01"
                                                      << 0x741 << 0x301;
        QTest::newRow("other identifier") << "202 00 D0 00 03 40 07 01" << 0 << 0;
        QTest::newRow("not D0") << "201 00 D6 00 03 40 07 01" << 0 << 0;
        QTest::newRow("short") << "201 00 D0 00 03 40" << 0 << 0;
        QTest::newRow("nothing") << "NO DATA" << 0 << 0;
    }
    void parseChannelSetup()
    {
        QFETCH(QString, answer);
        QFETCH(int, tester);
        QFETCH(int, ecu);
        // 0x201 is the reply identifier that is accepted, which is why the row with identifier 202
        // expects nothing.
        const auto ids = KLVagTp20Protocol::parseChannelSetup(KLVagTp20Protocol::parseRawCanFrames(answer), 0x201);
        QCOMPARE(ids.has_value(), tester != 0);
        if (ids) {
            QCOMPARE(ids->testerTxId, tester);
            QCOMPARE(ids->ecuRxId, ecu);
        }
    }

    // The sequence counter passes in and out by reference, so consecutive requests continue the
    // numbering.
    void buildTp20TxFrames_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("seqIn");
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<int>("seqOut");
        // The payload gets a two-byte length prefix (00 02), and the first byte holds the frame
        // type in its high nibble and the counter in its low nibble; 0x10 is a final frame with
        // counter 0.
        QTest::newRow("10 89") << "1089" << 0 << QStringList{"10 00 02 10 89"} << 1;
        QTest::newRow("18 02 FF 00") << "1802FF00" << 1 << QStringList{"11 00 04 18 02 FF 00"} << 2;
        // Twelve bytes plus the two-byte prefix make 14, which split as 7 + 7 after each first
        // byte. Counter 15 gives 0x2F (more frames follow); it then wraps to 0 for the final frame
        // 0x10 and is returned as 1.
        QTest::newRow("12 bytes, counter wraps") << "0102030405060708090A0B0C" << 15
                                                 << QStringList{"2F 00 0C 01 02 03 04 05", "10 06 07 08 09 0A 0B 0C"}
                                                 << 1;
        QTest::newRow("exactly 7 with prefix") << "0102030405" << 3 << QStringList{"13 00 05 01 02 03 04 05"} << 4;
        // Six bytes plus the prefix make 8, one more than a frame carries, so a second frame 0x14
        // holds the last byte and the counter ends at 5.
        QTest::newRow("8 with prefix") << "010203040506" << 3
                                       << QStringList{"23 00 06 01 02 03 04 05", "14 06"} << 5;
    }
    void buildTp20TxFrames()
    {
        QFETCH(QString, request);
        QFETCH(int, seqIn);
        // A copy is taken because the call writes the advanced counter back into the variable it
        // is given.
        int seq = seqIn;
        QStringList frames;
        for (const Bytes &f : KLVagTp20Protocol::buildTp20TxFrames(KLObdProtocol::hexToBytes(request), seq))
            frames << KLObdProtocol::bytesToHex(f);
        QTEST(frames, "frames");
        QTEST(seq, "seqOut");
    }

    void coreModules()
    {
        const auto &m = KLVagModuleSpec::coreModules();
        QStringList rows;
        for (const auto &spec : m)
            rows << KLObdProtocol::hexByte(spec.dest) + QLatin1Char('|') + spec.displayName() + QLatin1Char('|') +
                        spec.shortName + QLatin1Char('|') + spec.udsTx + QLatin1Char('|') + spec.udsRx;
        // The rows must stay in this order; ABS and EPB are expected to share the UDS pair
        // 713/77D.
        QCOMPARE(rows, (QStringList{
                           "01|01 Engine|Engine|7E0|7E8",
                           "02|02 Transmission|Trans|7E1|7E9",
                           "03|03 ABS / ESP|ABS|713|77D",
                           "08|08 Climate / AC|Climate|746|7B0",
                           "09|09 Central Electronics|Central|70E|778",
                           "17|17 Dashboard / Cluster|Cluster|714|77E",
                           "19|19 CAN Gateway|Gateway|710|77A",
                           "53|53 Parking Brake (EPB)|EPB|713|77D",
                       }));
        QCOMPARE(KLModuleScanResult::rawValue(KLModuleScanResult::ProtocolUsed::obdUds), QStringLiteral("OBD/UDS"));
        QVERIFY(KLModuleScanResult::protocolFromRawValue(u"UDS") == KLModuleScanResult::ProtocolUsed::uds);
        // Raw-value parsing is expected to be case-sensitive, so lower-case "uds" is not
        // recognised.
        QVERIFY(!KLModuleScanResult::protocolFromRawValue(u"uds"));
        // ClearOutcome none is expected to map to an empty string rather than to a name.
        QCOMPARE(KLModuleScanResult::rawValue(KLModuleScanResult::ClearOutcome::none), QString());
        QVERIFY(KLModuleScanResult::clearOutcomeFromRawValue(u"Rejected") == KLModuleScanResult::ClearOutcome::rejected);
    }

    void mapVagCodeToPCode_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("pCode"); // empty: none
        // The exact entries 17978 and 19591 lie outside that range and are checked on their own.
        QTest::newRow("exact 17978") << 17978 << "P1570";
        QTest::newRow("exact 19591") << 19591 << "P3135";
        // Numbers from 16384 to 17383 map to P0000–P0999 by subtracting 16384; for example, 16471
        // − 16384 = 87 gives P0087.
        QTest::newRow("range start") << 16384 << "P0000";
        QTest::newRow("range end") << 17383 << "P0999";
        QTest::newRow("P0087") << 16471 << "P0087";
        QTest::newRow("after range") << 17384 << "";
        QTest::newRow("before range") << 16383 << "";
        QTest::newRow("283") << 283 << "";
    }
    void mapVagCodeToPCode()
    {
        QFETCH(int, number);
        QFETCH(QString, pCode);
        QCOMPARE(KLVagTp20Protocol::mapVagCodeToPCode(number).value_or(QString()), pCode);
    }

    void formatVagSymptom_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "000 — Present";
        QTest::newRow("8") << 8 << "008 — Implausible Signal";
        QTest::newRow("14") << 14 << "014 — Defective";
        QTest::newRow("15") << 15 << "015 — Status 0x0F";
        // The top bit is dropped before formatting: 0xA0 & 0x7F = 0x20, which is decimal 32. Only
        // the named codes 0, 8 and 14 get text; other codes such as 15 fall back to "Status 0x.."
        // in hex.
        QTest::newRow("0xA0") << 0xA0 << "032 — Status 0x20";
        QTest::newRow("0xFF") << 0xFF << "127 — Status 0x7F";
    }
    void formatVagSymptom()
    {
        QFETCH(int, status);
        QTEST(KLVagTp20Protocol::formatVagSymptom(status), "text");
    }

    void catalogue()
    {
        const auto codes = knownVagCodes();
        QCOMPARE(codes.size(), size_t(62));
        // A strict less-than check on each neighbouring pair proves both the ascending order and
        // that no number appears twice.
        for (size_t i = 1; i < codes.size(); ++i)
            QVERIFY2(codes[i - 1].number < codes[i].number, "numbers unique, in order");
        QCOMPARE(lookupVagDescription(1314, std::nullopt),
                 QStringLiteral("Engine Control Module (ECM) — Check DTC / No Comms"));
        QCOMPARE(lookupVagDescription(3041, std::nullopt), QStringLiteral("Energy Management Active"));
    }

    // The payload is 0x58, a record count N, then three-byte records: a big-endian code number
    // followed by a status byte.
    void decodeKwp58Dtcs_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("descriptions");
        QTest::addColumn<QList<bool>>("active");
        // A count of zero, a missing count, a negative response and empty input are all expected
        // to yield no faults.
        QTest::newRow("58 00") << "5800" << QStringList() << QStringList() << QStringList() << QList<bool>();
        QTest::newRow("58 alone") << "58" << QStringList() << QStringList() << QStringList() << QList<bool>();
        QTest::newRow("negative") << "7F1812" << QStringList() << QStringList() << QStringList() << QList<bool>();
        QTest::newRow("empty") << "" << QStringList() << QStringList() << QStringList() << QList<bool>();
        // N is 2, but the second record has code 0000 and is expected to be skipped. 0x4687 is
        // 18055, and status A0 has the top bit set, so the fault is expected to be Intermittent
        // and inactive.
        QTest::newRow("18055 / A0, zero record skipped")
            << "58024687A0000023" << QStringList{"TP20-01-18055-A0"} << QStringList{"18055 (P1647)"}
            << QStringList{"Check Coding of ECUs on Powertrain Data Bus (P1647) [0x4687 · Intermittent · 032 — Status 0x20]"}
            << QList<bool>{false};
        // N claims three records while only one is present; decoding is expected to stop at the
        // end of the data rather than fail.
        QTest::newRow("N beyond the records") << "58034687A0" << QStringList{"TP20-01-18055-A0"}
                                              << QStringList{"18055 (P1647)"}
                                              << QStringList{"Check Coding of ECUs on Powertrain Data Bus (P1647) [0x4687 · Intermittent · 032 — Status 0x20]"}
                                              << QList<bool>{false};
        // The code FFFF is skipped like 0000. 283 (0x011B) has no P-code, so its code is just the
        // number padded to five digits, and status 80 marks it inactive.
        QTest::newRow("17978 / 23, 283 / 80, FFFF skipped")
            << "5803463A23011B80FFFF00" << QStringList{"TP20-01-17978-23", "TP20-01-00283-80"}
            << QStringList{"17978 (P1570)", "00283"}
            << QStringList{"Engine Start Blocked by Immobilizer [0x463A · Active / Static · 035 — Status 0x23]",
                           "ABS Wheel Speed Sensor Front Left (G47) [0x011B · Intermittent · 000 — Present]"}
            << QList<bool>{true, false};
        QTest::newRow("19559: text of P3103") << "58014C6708" << QStringList{"TP20-01-19559-08"}
                                              << QStringList{"19559 (P3103)"}
                                              << QStringList{"VAG / Bosch EDC17 Manufacturer-Specific Powertrain Fault [0x4C67 · Active / Static · 008 — Implausible Signal]"}
                                              << QList<bool>{true};
        // 30000 (0x7530) has no catalogue text, so the description falls back to a generic text
        // that contains the number.
        QTest::newRow("30000 / 00") << "5801753000" << QStringList{"TP20-01-30000-00"} << QStringList{"30000"}
                                    << QStringList{"VAG Manufacturer Fault Code 30000 [0x7530 · Active / Static · 000 — Present]"}
                                    << QList<bool>{true};
        QTest::newRow("16471: P0087 and its text") << "5801405703" << QStringList{"TP20-01-16471-03"}
                                                   << QStringList{"16471 (P0087)"}
                                                   << QStringList{"Fuel Rail / System Pressure — Too Low [0x4057 · Active / Static · 003 — Mechanical Failure]"}
                                                   << QList<bool>{true};
    }
    void decodeKwp58Dtcs()
    {
        QFETCH(QString, payload);
        QFETCH(QStringList, ids);
        QFETCH(QStringList, codes);
        QFETCH(QStringList, descriptions);
        QFETCH(QList<bool>, active);
        // Every row decodes against module 01, which sets the module fields checked below.
        const QList<KLFaultCode> faults = KLVagTp20Protocol::decodeKwp58Dtcs(KLObdProtocol::hexToBytes(payload), module(0x01));
        QCOMPARE(faults.size(), ids.size());
        for (qsizetype i = 0; i < faults.size(); ++i) {
            const KLFaultCode &f = faults[i];
            QCOMPARE(f.id, ids[i]);
            QCOMPARE(f.code, codes[i]);
            QCOMPARE(f.description, descriptions[i]);
            QCOMPARE(f.isActive, active[i]);
            QVERIFY(f.source == KLFaultCode::Source::tp20);
            QVERIFY(!f.ftb);
            // The status mask is expected to equal the status byte shown as the last two hex
            // digits of the id.
            QCOMPARE(f.statusMask, std::optional<quint8>(quint8(f.id.right(2).toInt(nullptr, 16))));
            QCOMPARE(f.moduleCode, QStringLiteral("01"));
            QCOMPARE(f.moduleName, QStringLiteral("01 Engine"));
        }
    }
};

// The appless main creates no application object, which these pure parsing tests do not need.
QTEST_APPLESS_MAIN(TestVagTp20)
#include "tst_vagtp20.moc"
