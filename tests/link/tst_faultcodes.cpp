// Trouble-code text form, the OBD-II and UDS fault decoders, and the description catalogue.
#include "link/ObdProtocol.h"

#include <QSet>
#include <QTest>

using namespace KLObdProtocol;

namespace {
// Collects the ids in order, so duplicates and ordering show up in comparisons.
QStringList ids(const QList<KLFaultCode> &faults)
{
    QStringList out;
    for (const KLFaultCode &f : faults)
        out << f.id;
    return out;
}
} // namespace

class TestFaultCodes : public QObject
{
    Q_OBJECT

private slots:
    void formatSaeDtc_data()
    {
        QTest::addColumn<int>("b1");
        QTest::addColumn<int>("b2");
        QTest::addColumn<QString>("code");
        QTest::newRow("P0087") << 0x00 << 0x87 << "P0087";
        QTest::newRow("P242F") << 0x24 << 0x2F << "P242F";
        // The top two bits of b1 pick the letter (P, C, B, U), the next two the first digit, and
        // the low nibble plus b2 give the rest. For example, 0xC1 gives U, 0 and 1, and with 00
        // that is U0100; 0x7F gives C, 3 and F, and with FF that is C3FFF.
        QTest::newRow("U0100") << 0xC1 << 0x00 << "U0100";
        QTest::newRow("B0012") << 0x80 << 0x12 << "B0012";
        QTest::newRow("C3FFF") << 0x7F << 0xFF << "C3FFF";
        QTest::newRow("U3FFF") << 0xFF << 0xFF << "U3FFF";
    }

    void formatSaeDtc()
    {
        QFETCH(int, b1);
        QFETCH(int, b2);
        QTEST(KLObdProtocol::formatSaeDtc(quint8(b1), quint8(b2)), "code");
    }

    void sourceRawValues()
    {
        using S = KLFaultCode::Source;
        // Each source maps to its text and back again.
        const QList<std::pair<S, QString>> table{{S::stored, "STORED"},   {S::pending, "PENDING"},
                                                 {S::permanent, "PERM 0A"}, {S::uds, "UDS 19"},
                                                 {S::tp20, "TP 2.0"}};
        for (const auto &[source, text] : table) {
            QCOMPARE(KLFaultCode::rawValue(source), text);
            QVERIFY(KLFaultCode::sourceFromRawValue(text) == source);
        }
        // Parsing is case-sensitive, and empty text maps to no source.
        QVERIFY(!KLFaultCode::sourceFromRawValue(u"stored"));
        QVERIFY(!KLFaultCode::sourceFromRawValue(u""));
    }

    void decodeObdDtcs_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("source");
        QTest::addColumn<QStringList>("ids");

        const int stored = int(KLFaultCode::Source::stored);
        const int pending = int(KLFaultCode::Source::pending);
        const int permanent = int(KLFaultCode::Source::permanent);

        // 43 answers mode 03 and 02 is a count of two; then 0087 and 0101 each form one code.
        QTest::newRow("CAN form, count byte skipped") << "430200870101" << 0x03 << stored
            << QStringList{"STORED-P0087", "STORED-P0101"};
        QTest::newRow("no codes") << "4300" << 0x03 << stored << QStringList{};
        // The single pair is 0000, which is treated as filler, so no code results.
        QTest::newRow("filler pair only") << "47010000" << 0x07 << pending << QStringList{};
        // Without a count byte the pairs are 0087, 0000 and 0000, and the zero pairs are dropped.
        QTest::newRow("legacy form, no count byte") << "43008700000000" << 0x03 << stored
            << QStringList{"STORED-P0087"};
        // The header 7E8 and length 04 come first; then 4A answers mode 0A, 01 is the count, and
        // 2002 gives P2002.
        QTest::newRow("permanent") << "7E8044A012002" << 0x0A << permanent << QStringList{"PERM 0A-P2002"};
        // 43 answers mode 03, not the requested 07, so nothing is decoded.
        QTest::newRow("answer of another mode") << "430100" << 0x07 << pending << QStringList{};
        // Repeated codes are neither merged nor reordered.
        QTest::newRow("duplicates kept in order") << "4303008700870101" << 0x03 << stored
            << QStringList{"STORED-P0087", "STORED-P0087", "STORED-P0101"};
        // The first frame (10 0C) declares 12 bytes: 43, a count of 05, then five pairs split
        // across both frames, the second beginning after 21. The trailing AA lies past the 12
        // bytes and is ignored, and C100 becomes U0100.
        QTest::newRow("two frames with header")
            << "7E8100C430500870101\r7E821242FC1000234AA" << 0x03 << stored
            << QStringList{"STORED-P0087", "STORED-P0101", "STORED-P242F", "STORED-U0100", "STORED-P0234"};
        // Text that is no answer gives an empty list.
        QTest::newRow("NO DATA") << "NO DATA" << 0x03 << stored << QStringList{};
        // 7F marks a negative response, so no codes result.
        QTest::newRow("refused") << "7F0311" << 0x03 << stored << QStringList{};
    }

    void decodeObdDtcs()
    {
        QFETCH(QString, raw);
        QFETCH(int, mode);
        QFETCH(int, source);
        QTEST(ids(KLObdProtocol::decodeObdDtcs(raw, quint8(mode), KLFaultCode::Source(source))), "ids");
    }

    void obdDtcRecord()
    {
        const QList<KLFaultCode> faults = KLObdProtocol::decodeObdDtcs(u"430200870101", 0x03, KLFaultCode::Source::pending);
        QCOMPARE(faults.size(), 2);
        const KLFaultCode &f = faults.at(0);
        QCOMPARE(f.id, "PENDING-P0087");
        QCOMPARE(f.code, "P0087");
        QCOMPARE(f.source, KLFaultCode::Source::pending);
        // OBD records carry neither a failure type nor a status.
        QVERIFY(!f.ftb && !f.statusMask);
        QCOMPARE(f.description, "Fuel Rail / System Pressure — Too Low");
        // The OBD decoder is given no module, yet its records name module 01.
        QCOMPARE(f.moduleCode, "01");
        QCOMPARE(f.moduleName, "01 Engine");
        QVERIFY(f.isActive); // also for pending codes
        QCOMPARE(faults.at(1).description, "Mass Air Flow (MAF) Circuit Range/Performance");
    }

    void decodeUds1902Dtcs_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("active"); // one 1/0 per fault

        // After 59 02 and the mask FF, each record is four bytes: three of code and failure type,
        // then one of status. So 00 87 00 08 gives P0087 with status 08 (active), and 06 01 00 00
        // gives P0601 with status 00 (not active).
        QTest::newRow("confirmed and passive") << "5902FF0087000806010000" << "7E8"
            << QStringList{"UDS-01-P0087-00", "UDS-01-P0601-00"} << "10";
        // A last record shorter than four bytes is dropped.
        QTest::newRow("trailing incomplete record") << "5902FF008700080601" << "7E8"
            << QStringList{"UDS-01-P0087-00"} << "1";
        // Status 0x24 does not count as active, while 0x01, 0x08 and 0x09 in the other rows do.
        QTest::newRow("status 24 is not active") << "5902FF00870024" << "7E8" << QStringList{"UDS-01-P0087-00"}
            << "0";
        // The third code byte, 14, is the failure type and ends the id.
        QTest::newRow("test failed, failure type in id") << "5902FF00871401" << "7E8"
            << QStringList{"UDS-01-P0087-14"} << "1";
        // An all-zero record is skipped.
        QTest::newRow("zero record skipped") << "5902FF0000000800870009" << "7E8"
            << QStringList{"UDS-01-P0087-00"} << "1";
        // Only three bytes follow the header, too few for one record.
        QTest::newRow("six bytes") << "5902FF008700" << "7E8" << QStringList{} << "";
        // Sub-function 01 is not decoded.
        QTest::newRow("other sub-function") << "5901FF00870008" << "7E8" << QStringList{} << "";
        QTest::newRow("refused") << "7F1931" << "7E8" << QStringList{} << "";
        // The first frame declares 11 bytes: 59 02 FF plus two records split across the frames.
        // The space inside the second frame is tolerated, and the AA padding is ignored.
        QTest::newRow("two frames with header") << "7E8100B5902FF008700\r7E82108060100 00AAAA" << "7E8"
            << QStringList{"UDS-01-P0087-00", "UDS-01-P0601-00"} << "10";
        // A single frame from 7E9 counts only when 7E9 is the header asked for; the mask byte here
        // is 00.
        QTest::newRow("module's own reply identifier") << "7E90759020000870008" << "7E9"
            << QStringList{"UDS-01-P0087-00"} << "1";
        QTest::newRow("another module's reply") << "7E90759020000870008" << "7E8" << QStringList{} << "";
    }

    void decodeUds1902Dtcs()
    {
        QFETCH(QString, raw);
        QFETCH(QString, header);
        QFETCH(QString, active);
        // The module code and name are passed through to each record.
        const QList<KLFaultCode> faults = KLObdProtocol::decodeUds1902Dtcs(raw, header, "01", "01 Engine");
        QTEST(ids(faults), "ids");
        QString flags;
        for (const KLFaultCode &f : faults)
            flags += f.isActive ? u'1' : u'0';
        QCOMPARE(flags, active);
    }

    void udsDtcRecord()
    {
        const QList<KLFaultCode> faults = KLObdProtocol::decodeUds1902Dtcs(u"5902FF242F1409", u"7E8", "09", "09 Central Electrics");
        QCOMPARE(faults.size(), 1);
        const KLFaultCode &f = faults.at(0);
        QCOMPARE(f.id, "UDS-09-P242F-14");
        QCOMPARE(f.code, "P242F");
        QCOMPARE(f.source, KLFaultCode::Source::uds);
        // ftb and statusMask hold the failure type 14 and the status 09 from the record.
        QVERIFY(f.ftb == 0x14);
        QVERIFY(f.statusMask == 0x09);
        QCOMPARE(f.description, "Diesel Particulate Filter Restriction — Ash Accumulation");
        QCOMPARE(f.moduleCode, "09");
        QCOMPARE(f.moduleName, "09 Central Electrics");
        QVERIFY(f.isActive);
    }

    void lookupDtcDescription_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("description");
        QTest::newRow("catalogue P0087") << "P0087" << "Fuel Rail / System Pressure — Too Low";
        QTest::newRow("catalogue P1570") << "P1570" << "VAG — Engine Control Module Disabled (Immobilizer)";
        QTest::newRow("catalogue P2463") << "P2463" << "DPF Restriction — Soot Accumulation";
        QTest::newRow("catalogue U0121") << "U0121" << "Lost Communication with ABS / ESP Control Module";
        // Codes outside the catalogue fall back by prefix: P00 to P02 share one text, P07 and P08
        // another, P1 and P3 a manufacturer text, and P09 or a bare P a generic one. Extra
        // characters, such as the trailing X, do not matter.
        QTest::newRow("P00") << "P0009" << "Powertrain — Fuel, Air Metering or Boost Circuit";
        QTest::newRow("P02") << "P0299X" << "Powertrain — Fuel, Air Metering or Boost Circuit";
        QTest::newRow("P03") << "P0301" << "Powertrain — Ignition / Glow / Misfire System";
        QTest::newRow("P04") << "P0420" << "Powertrain — Auxiliary Emission (EGR / DPF / Catalyst)";
        QTest::newRow("P05") << "P0500" << "Powertrain — Vehicle Speed / Idle / Cruise Control";
        QTest::newRow("P06") << "P0699" << "Powertrain — ECU / Internal Control Module";
        QTest::newRow("P07") << "P0700" << "Powertrain — Transmission / Drivetrain";
        QTest::newRow("P08") << "P0850" << "Powertrain — Transmission / Drivetrain";
        QTest::newRow("P1") << "P1234" << "VAG / Bosch EDC17 Manufacturer-Specific Powertrain Fault";
        QTest::newRow("P3") << "P3FFF" << "VAG / Bosch EDC17 Manufacturer-Specific Powertrain Fault";
        QTest::newRow("P09") << "P0999" << "Powertrain Diagnostic Fault";
        QTest::newRow("bare P") << "P" << "Powertrain Diagnostic Fault";
        // C, B and U map by their letter alone.
        QTest::newRow("C") << "C0035" << "Chassis / ABS / ESP Subsystem Fault";
        QTest::newRow("B") << "B1000" << "Body / Comfort / Immobilizer Subsystem Fault";
        QTest::newRow("U") << "U0155" << "CAN / Network Communication Fault";
        // Matching is case-sensitive, so lower case and empty text get the plain fallback.
        QTest::newRow("lower case is not a known code") << "p0087" << "Diagnostic Trouble Code";
        QTest::newRow("empty") << "" << "Diagnostic Trouble Code";
    }

    void lookupDtcDescription()
    {
        QFETCH(QString, code);
        QTEST(KLObdProtocol::lookupDtcDescription(code), "description");
    }

    void catalogue()
    {
        const auto entries = knownDtcs();
        // Exactly 62 entries with no repeated code; each looks up to its own text, so catalogue
        // entries win over the prefix fallbacks.
        QCOMPARE(entries.size(), std::size_t(62));
        QSet<QString> seen;
        for (const DtcCatalogueEntry &e : entries) {
            QVERIFY2(!seen.contains(e.code.toString()), qPrintable(e.code.toString()));
            seen.insert(e.code.toString());
            QCOMPARE(KLObdProtocol::lookupDtcDescription(e.code), e.description.toString());
        }
    }
};

QTEST_APPLESS_MAIN(TestFaultCodes)
#include "tst_faultcodes.moc"
