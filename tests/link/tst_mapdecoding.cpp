// Map slots, control sources, and the map read / switch decoders with their summaries.
#include "link/ObdProtocol.h"

#include <QTest>

using namespace KLObdProtocol;

namespace {
// Marks an empty optional in int table columns; orNone maps an empty optional to it.
constexpr int none = -1;

// The two overloads let optionals of int and of quint8 be compared with one int column.
int orNone(const std::optional<int> &v) { return v ? *v : none; }
int orNone(const std::optional<quint8> &v) { return v ? int(*v) : none; }
} // namespace

class TestMapDecoding : public QObject
{
    Q_OBJECT

private slots:
    // Only 1 to 5 are slots; 0 is the hand-back to the stalk, and 257 is rejected instead of being
    // cut down to a byte.
    void mapSlotFromRawValue_data()
    {
        QTest::addColumn<int>("raw");
        QTest::addColumn<bool>("valid");
        QTest::newRow("0 is the hand-back, no slot") << 0 << false;
        QTest::newRow("1") << 1 << true;
        QTest::newRow("5") << 5 << true;
        QTest::newRow("6") << 6 << false;
        QTest::newRow("negative") << -1 << false;
        QTest::newRow("257 would wrap to 1 as a byte") << 257 << false;
    }

    void mapSlotFromRawValue()
    {
        QFETCH(int, raw);
        QFETCH(bool, valid);
        // For each valid value, rawValue must give back the exact input.
        const auto slot = KLMapSlots::fromRawValue(raw);
        QCOMPARE(slot.has_value(), valid);
        if (slot)
            QCOMPARE(KLMapSlots::rawValue(*slot), raw);
    }

    // Slots 1, 3 and 4 select with 3101FD0n, use 3101FD020n as their FD02 form and carry an n×1000
    // RPM stalk tag.
    void mapSlotTexts_data()
    {
        QTest::addColumn<int>("raw");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("shortCode");
        QTest::addColumn<QString>("stalkRpmTag");
        QTest::addColumn<QString>("select");
        QTest::addColumn<QString>("fd02");
        QTest::addColumn<QString>("displayFrame");
        QTest::newRow("map1") << 1 << "MAP 1" << "M1" << "1000 RPM" << "3101FD01" << "3101FD0201" << "31 01 FD 01";
        QTest::newRow("map3") << 3 << "MAP 3" << "M3" << "3000 RPM" << "3101FD03" << "3101FD0203" << "31 01 FD 03";
        QTest::newRow("map4") << 4 << "MAP 4" << "M4" << "4000 RPM" << "3101FD04" << "3101FD0204" << "31 01 FD 04";
        // MAP 5 has no direct select: its select command is the FD02 command, its frame shows FD
        // 02 05, and its stalk tag is SECURITY.
        QTest::newRow("map5 only through FD02")
            << 5 << "MAP 5" << "M5" << "SECURITY" << "3101FD0205" << "3101FD0205" << "31 01 FD 02 05";
    }

    void mapSlotTexts()
    {
        QFETCH(int, raw);
        // The slot is used without a check, so every data row must hold a valid raw value.
        const KLMapSlot slot = *KLMapSlots::fromRawValue(raw);
        QTEST(KLMapSlots::code(slot), "code");
        QTEST(KLMapSlots::shortCode(slot), "shortCode");
        QTEST(KLMapSlots::stalkRpmTag(slot), "stalkRpmTag");
        QTEST(KLMapSlots::udsSelectCommand(slot), "select");
        QTEST(KLMapSlots::udsFd02Command(slot), "fd02");
        QTEST(KLMapSlots::udsDisplayFrame(slot), "displayFrame");
    }

    void controlSourceFromRawValue()
    {
        QVERIFY(KLControlSources::fromRawValue(0x00) == KLControlSource::steeringWheel);
        QVERIFY(KLControlSources::fromRawValue(0x01) == KLControlSource::obdApp);
        QVERIFY(KLControlSources::fromRawValue(0xFF) == KLControlSource::unknown);
        // Only 0x00, 0x01 and 0xFF map to a source, so any other byte gives an empty result.
        QVERIFY(!KLControlSources::fromRawValue(0x02)); // a decoder picks the source itself
    }

    // The rows tie each flag to a bit: 0x02 cold cap, 0x08 EEPROM, 0x10 immobiliser, 0x20 RPM lock
    // rejected.
    void switchOutcomeFlags_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("appliedMap");
        QTest::addColumn<bool>("cold");
        QTest::addColumn<bool>("eeprom");
        QTest::addColumn<bool>("immo");
        QTest::addColumn<bool>("rpmRejected");
        // With no flags set, applied map 5 alone reports the immobiliser lock.
        QTest::newRow("applied MAP 5, no flags") << 0x00 << 5 << false << false << true << false;
        QTest::newRow("immo flag, no applied map") << 0x10 << none << false << false << true << false;
        QTest::newRow("cold and EEPROM") << 0x0A << 2 << true << true << false << false;
        // 0xE5 sets 0x20 among unrelated bits but not 0x02, 0x08 or 0x10, so only the RPM
        // rejection reads true at map 4.
        QTest::newRow("refused, unknown bits kept") << 0xE5 << 4 << false << false << false << true;
    }

    void switchOutcomeFlags()
    {
        QFETCH(int, flags);
        QFETCH(int, appliedMap);
        KLMapSwitchOutcome o;
        o.flags = quint8(flags);
        if (appliedMap != none)
            o.appliedMap = appliedMap;
        QTEST(o.isColdCapped(), "cold");
        QTEST(o.isEepromPersisted(), "eeprom");
        QTEST(o.isImmoLocked(), "immo");
        QTEST(o.isRpmLockRejected(), "rpmRejected");
    }

    void decodeReadActiveMap_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("patchInstalled");
        QTest::addColumn<int>("activeMap");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("nrc");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("rawHex");

        // Control source bytes as the decoder reports them: 0x00 wheel, 0x01 app, 0xFF unknown.
        const int wheel = 0x00, app = 0x01, unknown = 0xFF;

        // A 62 FD01 reply with only a map byte defaults to the app as source, with no flags and
        // version 1.
        QTest::newRow("FD01, map only") << "62FD0103" << true << 3 << app << 0 << 1 << none
            << "Active MAP 3 · OBD Dadu App Override" << "62 FD 01 03";
        // The longer FD01 reply carries map, source and flag bytes in that order; flag 0x02 adds
        // the cold-cap text.
        QTest::newRow("FD01, steering wheel, cold") << "62FD01020002" << true << 2 << wheel << 0x02 << 1 << none
            << "Active MAP 2 · Steering-Wheel Buttons (Tempomat) · COLD <70°C (Capped M2)"
            << "62 FD 01 02 00 02";
        QTest::newRow("FD01, EEPROM and cold") << "62FD0103010A" << true << 3 << app << 0x0A << 1 << none
            << "Active MAP 3 · EEPROM · OBD Dadu App Override · COLD <70°C (Capped M2)" << "62 FD 01 03 01 0A";
        // Slot 0 gives no active map, and source FF gives the unconfirmed summary.
        QTest::newRow("FD01, slot 0, source FF") << "62FD0100FF" << true << none << unknown << 0 << 1 << none
            << "Active SLOT 0 · Unconfirmed" << "62 FD 01 00 FF";
        // Slot 7 is out of range, so activeMap is empty, yet the summary still shows the raw slot;
        // source byte 02 is not a known source and reads as the app.
        QTest::newRow("FD01, out-of-range slot, other source byte") << "62FD010702" << true << none << app << 0 << 1
            << none << "Active SLOT 7 · OBD Dadu App Override" << "62 FD 01 07 02";
        // Flags 0x18 contain 0x10, so the map becomes 5 despite map byte 01, and 0x08 adds
        // "(EEPROM)" to the lock text.
        QTest::newRow("FD01, immo flag wins over map byte") << "62FD01010118" << true << 5 << app << 0x18 << 1
            << none << "Active 🔒 MAP 5 · IMMO LOCKED (EEPROM) · OBD Dadu App Override" << "62 FD 01 01 01 18";
        // A cold flag with MAP 5 shows the lock text and no cold-cap text.
        QTest::newRow("FD01, map 5 cold: no cold mark") << "62FD01050002" << true << 5 << wheel << 0x02 << 1 << none
            << "Active 🔒 MAP 5 · IMMO LOCKED · Steering-Wheel Buttons (Tempomat)" << "62 FD 01 05 00 02";
        // A seventh byte after map, source and flags overrides the version, here 3.
        QTest::newRow("FD01 with its own version byte") << "62FD0104010003" << true << 4 << app << 0 << 3 << none
            << "Active MAP 4 · OBD Dadu App Override" << "62 FD 01 04 01 00 03";
        // A 71 01 FD02 answer reports version 2; its short form holds map then flags, with the app
        // as source.
        QTest::newRow("FD02 short, flags") << "7101FD020408" << true << 4 << app << 0x08 << 2 << none
            << "Active MAP 4 · EEPROM · OBD Dadu App Override" << "71 01 FD 02 04 08";
        QTest::newRow("FD02 short, map only") << "7101FD0203" << true << 3 << app << 0 << 2 << none
            << "Active MAP 3 · OBD Dadu App Override" << "71 01 FD 02 03";
        // The long FD02 form holds map, source and flags, so 00 here is the steering wheel.
        QTest::newRow("FD02 long, source then flags") << "7101FD0201000A" << true << 1 << wheel << 0x0A << 2 << none
            << "Active MAP 1 · EEPROM · Steering-Wheel Buttons (Tempomat) · COLD <70°C (Capped M2)"
            << "71 01 FD 02 01 00 0A";
        // The first line is a 7F 22 78 response-pending frame; the decoder moves on to the next
        // line, strips the 7E8 header and length byte, and rawHex shows only that frame.
        QTest::newRow("pending, then FD01 with header") << "7E8037F2278\r7E80662FD01030108" << true << 3 << app
            << 0x08 << 1 << none << "Active MAP 3 · EEPROM · OBD Dadu App Override" << "62 FD 01 03 01 08";
        // A 71 answer to any routine other than FD02 is unexpected and leaves the patch
        // unconfirmed.
        QTest::newRow("71 of another routine") << "7101FD0300" << false << none << unknown << 0 << 0 << none
            << "Unexpected response: 71 01 FD 03 00" << "71 01 FD 03 00";
        // NRC 0x31 and 0x11 to the read mean the ECU answered but the patch is not flashed, so
        // patchInstalled is false while nrc keeps the code.
        QTest::newRow("refused 31: not flashed") << "7F2231" << false << none << unknown << 0 << 0 << 0x31
            << "ECU online (EDC17) · Kylith Plexmap patch not yet flashed (NRC 0x31)" << "7F 22 31";
        QTest::newRow("refused 11: not flashed") << "7E8037F2211" << false << none << unknown << 0 << 0 << 0x11
            << "ECU online (EDC17) · Kylith Plexmap patch not yet flashed (NRC 0x11)" << "7F 22 11";
        // Each named NRC gets its own text; the code is recorded in nrc whatever the text.
        QTest::newRow("refused 22") << "7F2222" << false << none << unknown << 0 << 0 << 0x22
            << "ECU busy / conditions not met (NRC 0x22)" << "7F 22 22";
        QTest::newRow("refused 33") << "7F2233" << false << none << unknown << 0 << 0 << 0x33
            << "ECU security gate locked (NRC 0x33)" << "7F 22 33";
        QTest::newRow("refused 7F") << "7F227F" << false << none << unknown << 0 << 0 << 0x7F
            << "UDS ReadMap NRC 0x7F (serviceNotSupportedInActiveSession)" << "7F 22 7F";
        // A code with no name falls back to the plain label "NRC".
        QTest::newRow("refused, unnamed code") << "7F2223" << false << none << unknown << 0 << 0 << 0x23
            << "UDS ReadMap NRC 0x23 (NRC)" << "7F 22 23";
        // NO DATA and an empty reply give the same no-response summary; rawHex keeps the raw text
        // as it came.
        QTest::newRow("NO DATA") << "NO DATA\r\r>" << false << none << unknown << 0 << 0 << none
            << "No ECU response on 0x7E0/0x7E8 — verify ignition ON" << "NO DATA\r\r>";
        QTest::newRow("empty") << "" << false << none << unknown << 0 << 0 << none
            << "No ECU response on 0x7E0/0x7E8 — verify ignition ON" << "";
        // A refusal of service 0x31 is not an answer to this read, so nrc stays empty.
        QTest::newRow("refusal of another service") << "7F3131" << false << none << unknown << 0 << 0 << none
            << "Unexpected response: 7F 31 31" << "7F 31 31";
        // A reply that stops after the identifier has no map byte and counts as unexpected.
        QTest::newRow("too short") << "62FD01" << false << none << unknown << 0 << 0 << none
            << "Unexpected response: 62 FD 01" << "62 FD 01";
        // Spaces and carriage returns are trimmed before the text goes into the summary and
        // rawHex.
        QTest::newRow("unknown command, trimmed text") << " ?\r\r" << false << none << unknown << 0 << 0 << none
            << "Unexpected response: ?" << "?";
    }

    void decodeReadActiveMap()
    {
        QFETCH(QString, raw);
        const KLReadMapOutcome o = KLObdProtocol::decodeReadActiveMap(raw);
        // Each outcome field is checked against its column; orNone turns empty optionals into -1
        // first.
        QTEST(o.summary, "summary");
        QTEST(o.patchInstalled, "patchInstalled");
        QTEST(orNone(o.activeMap), "activeMap");
        QTEST(int(o.controlSource), "source");
        QTEST(int(o.flags), "flags");
        QTEST(int(o.protoVersion), "version");
        QTEST(orNone(o.nrc), "nrc");
        QTEST(o.rawHex, "rawHex");
    }

    void decodeMapSwitch_data()
    {
        // slot is the requested slot, and sentFd02 tells the decoder whether the FD02 command was
        // the one sent.
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("sentFd02");
        QTest::addColumn<bool>("success");
        QTest::addColumn<int>("requestedSlot");
        QTest::addColumn<int>("appliedMap");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("patchInstalled");
        QTest::addColumn<int>("nrc");
        QTest::addColumn<QString>("summary");

        const int wheel = 0x00, app = 0x01, unknown = 0xFF;
        const QString blocked = "Blocked by ECU safety: Stop engine (0 RPM) to arm IMMO";
        const QString noResponse = "No response from 0x7E0 — verify ignition ON & adapter link";

        // select form
        QTest::newRow("select, source reported") << 3 << "7101FD030301" << false << true << 3 << 3 << app << 0
            << true << none << "Requested MAP 3 · Applied MAP 3";
        // In the select form, the byte after the applied map is the source, so 00 reads as the
        // steering wheel.
        QTest::newRow("select, steering wheel reported") << 1 << "7101FD010100" << false << true << 1 << 1 << wheel
            << 0 << true << none << "Requested MAP 1 · Applied MAP 1";
        // An unknown source byte such as 02 is ignored, and the source stays the app.
        QTest::newRow("select, unknown source byte ignored") << 1 << "7101FD010102" << false << true << 1 << 1 << app
            << 0 << true << none << "Requested MAP 1 · Applied MAP 1";
        // With slot 2 requested and no FD02 sent, the 02 after FD is read as the select echo,
        // giving applied map 2.
        QTest::newRow("select MAP 2: 02 echo is not FD02") << 2 << "7101FD0202" << false << true << 2 << 2 << app
            << 0 << true << none << "Requested MAP 2 · Applied MAP 2";
        // With only the echo present, the applied map is the requested slot.
        QTest::newRow("select, echo only") << 3 << "7101FD03" << false << true << 3 << 3 << app << 0 << true << none
            << "Requested MAP 3 · Applied MAP 3";
        // When the ECU applies MAP 5, requestedSlot also becomes 5, flag 0x10 is set, and the
        // summary switches to the armed lock text.
        QTest::newRow("select, ECU applied MAP 5") << 2 << "7101FD0205" << false << true << 5 << 5 << app << 0x10
            << true << none << "🔒 MAP 5 · IMMO LOCKED · NO-START ARMED";
        // The 7E8 header and length byte are stripped, and the trailing AA after the source byte
        // has no effect on the outcome.
        QTest::newRow("select, with header") << 4 << "7E8067101FD040401AA" << false << true << 4 << 4 << app << 0
            << true << none << "Requested MAP 4 · Applied MAP 4";

        // FD02 form
        QTest::newRow("FD02 recognised from byte 3, cold") << 4 << "7101FD020202" << false << true << 4 << 2 << app
            << 0x02 << true << none << "Requested MAP 4 · Applied MAP 2";
        // Flag 0x08 adds "(EEPROM)" after the applied map.
        QTest::newRow("FD02 sent, EEPROM") << 3 << "7101FD020308" << true << true << 3 << 3 << app << 0x08 << true
            << none << "Requested MAP 3 · Applied MAP 3 (EEPROM)";
        // After an FD02 request, a bare 7101FD02 holds only the echo, so the requested slot counts
        // as applied.
        QTest::newRow("FD02 sent, 4-byte answer: 02 is the echo") << 3 << "7101FD02" << true << true << 3 << 3 << app
            << 0 << true << none << "Requested MAP 3 · Applied MAP 3";
        // Flag 0x10 in the reply forces both requested and applied slots to 5.
        QTest::newRow("FD02 sent, immo flag") << 3 << "7101FD020310" << true << true << 5 << 5 << app << 0x10 << true
            << none << "🔒 MAP 5 · IMMO LOCKED · NO-START ARMED";
        // The reply's 0x08 is combined with the lock bit 0x10, giving 0x18 and the "(EEPROM)" lock
        // text.
        QTest::newRow("MAP 5 armed, EEPROM") << 5 << "7101FD020508" << true << true << 5 << 5 << app << 0x18 << true
            << none << "🔒 MAP 5 · IMMO LOCKED (EEPROM) · NO-START ARMED";
        // A MAP 5 request answered with the bare echo still sets flag 0x10.
        QTest::newRow("MAP 5, 4-byte answer") << 5 << "7101FD02" << true << true << 5 << 5 << app << 0x10 << true
            << none << "🔒 MAP 5 · IMMO LOCKED · NO-START ARMED";
        // Flags 0x28 include 0x20, so the switch fails with a derived NRC 0x22 and the stop-engine
        // text, although applied map 5 and the patch are reported.
        QTest::newRow("MAP 5 refused, engine turns") << 5 << "7101FD020528" << true << false << 5 << 5 << app << 0x28
            << true << 0x22 << blocked;

        // hand-back to the stalk
        QTest::newRow("hand-back, echo only") << 0 << "7101FD00" << false << true << 0 << none << wheel << 0 << true
            << none << "Returned to Cruise Stalk (Tempomat) · Active current slot";
        // 03 is the active map; the 01 after it does not change the source from the wheel.
        QTest::newRow("hand-back, active map reported") << 0 << "7101FD000301" << false << true << 0 << 3 << wheel
            << 0 << true << none << "Returned to Cruise Stalk (Tempomat) · Active MAP 3";
        // Handing back while MAP 5 is active marks it "(IMMO)" but sets no flags.
        QTest::newRow("hand-back while MAP 5") << 0 << "7101FD0005" << false << true << 0 << 5 << wheel << 0 << true
            << none << "Returned to Cruise Stalk (Tempomat) · Active MAP 5 (IMMO)";

        // refusals
        QTest::newRow("refused 22") << 1 << "7F3122" << false << false << 1 << none << unknown << 0 << true << 0x22
            << "Switch blocked by ECU safety gate (release pedal / idle) · NRC 0x22";
        // Refusing MAP 5 with 0x22 sets flag 0x20 and gives the stop-engine text instead of the
        // general safety-gate text.
        QTest::newRow("refused 22 arming MAP 5") << 5 << "7F3122" << true << false << 5 << none << unknown << 0x20
            << true << 0x22 << blocked;
        // NRC 0x31 and 0x12 to the routine mean a stock ECU, so patchInstalled is false.
        QTest::newRow("refused 31: stock ECU") << 1 << "7F3131" << false << false << 1 << none << unknown << 0 << false
            << 0x31 << "Stock ECU detected · Kylith Plexmap TriCore patch not yet flashed (NRC 0x31)";
        QTest::newRow("refused 12: stock ECU") << 2 << "7E8037F3112" << false << false << 2 << none << unknown << 0
            << false << 0x12 << "Stock ECU detected · Kylith Plexmap TriCore patch not yet flashed (NRC 0x12)";
        // Other NRCs give a generic rejection with the code name; the patch still counts as
        // installed.
        QTest::newRow("refused 33") << 1 << "7F3133" << false << false << 1 << none << unknown << 0 << true << 0x33
            << "ECU rejected routine · NRC 0x33 (securityAccessDenied)";
        QTest::newRow("refused 7E") << 3 << "7F317E" << true << false << 3 << none << unknown << 0 << true << 0x7E
            << "ECU rejected routine · NRC 0x7E (subFunctionNotSupportedInActiveSession)";

        // no usable answer
        QTest::newRow("empty") << 1 << "" << false << false << 1 << none << unknown << 0 << false << none
            << noResponse;
        QTest::newRow("NO DATA") << 1 << "NO DATA" << false << false << 1 << none << unknown << 0 << false << none
            << noResponse;
        // A refusal of service 0x22 is not an answer to the routine, so it is unrecognized and its
        // NRC is not recorded.
        QTest::newRow("refusal of another service") << 1 << "7F2231" << false << false << 1 << none << unknown << 0
            << false << none << "Unrecognized ECU frame: 7F 22 31";
        // Only routine FD is accepted; FE makes the frame unrecognized.
        QTest::newRow("71 of another routine") << 1 << "7101FE01" << false << false << 1 << none << unknown << 0
            << false << none << "Unrecognized ECU frame: 71 01 FE 01";
        // A frame that ends right after FD has no echo and cannot be decoded.
        QTest::newRow("71 01 FD without echo") << 1 << "7101FD" << false << false << 1 << none << unknown << 0
            << false << none << "Unrecognized ECU frame: 71 01 FD";
    }

    void decodeMapSwitch()
    {
        QFETCH(int, slot);
        QFETCH(QString, raw);
        QFETCH(bool, sentFd02);
        const KLMapSwitchOutcome o = KLObdProtocol::decodeMapSwitch(slot, raw, sentFd02);
        QTEST(o.summary, "summary");
        QTEST(o.success, "success");
        QTEST(o.requestedSlot, "requestedSlot");
        QTEST(orNone(o.appliedMap), "appliedMap");
        QTEST(int(o.controlSource), "source");
        QTEST(int(o.flags), "flags");
        QTEST(o.patchInstalled, "patchInstalled");
        QTEST(orNone(o.nrc), "nrc");
    }
};

// These tests create no application object.
QTEST_APPLESS_MAIN(TestMapDecoding)
#include "tst_mapdecoding.moc"
