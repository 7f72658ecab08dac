// Feeds arbitrary adapter answers to every parser of adapter text. Besides the sanitizers'
// findings, a broken invariant (a summary or description left empty, a raw frame that does not
// survive its own hex round trip) aborts, so the fuzzer reports it as a crash.
#include "link/AnswerRule.h"
#include "link/ObdProtocol.h"
#include "link/VagTp20Protocol.h"

#include <cstdint>
#include <cstdlib>

using namespace KLObdProtocol;

namespace {

void require(bool ok)
{
    if (!ok)
        std::abort();
}

void checkPayload(const Bytes &payload)
{
    const QString hex = bytesToHex(payload);
    require(bytesToHex(hexToBytes(QString(hex).remove(u' '))) == hex);
}

void runAll(const QString &raw)
{
    for (QStringView header : {QStringView(u"7E8"), QStringView(u"7E9"), QStringView(u"77E"), QStringView()})
        checkPayload(extractIsoTpPayload(raw, header));

    // Which command an answer belongs to; without the adapter's own messages nothing of them stays.
    bool unsolicited = false;
    const QString own = KLAnswerRule::withoutUnsolicited(raw, &unsolicited);
    for (const QString &line : own.split(u'\r'))
        require(!KLAnswerRule::isUnsolicitedLine(line));
    for (QStringView cmd : {QStringView(u"ATZ"), QStringView(u"010C"), QStringView(u"22F190"), QStringView(u"3101FD02")})
        (void)KLAnswerRule::forCommand(cmd).accepts(own, unsolicited);
    (void)KLAnswerRule::canFramesFrom(0x300).accepts(own, unsolicited);

    (void)hexToBytes(raw);
    (void)isNoDataOrError(raw);
    (void)decodePidBytes(raw, 0x0C);
    (void)decodeRpm(raw);
    (void)decodeSpeedKmh(raw);
    (void)decodeMapKpa(raw);
    (void)decodeBaroKpa(raw);
    (void)decodeCoolantC(raw);
    (void)decodeIatC(raw);
    (void)decodePercentPid(raw, 0x49);
    (void)decodeMafGramsPerSec(raw);
    (void)decodeRailPressureKpa(raw);
    (void)decodeTorquePercent(raw);
    (void)decodeReferenceTorqueNm(raw);
    (void)decodeBatteryVoltage(raw);
    (void)decodeAsciiDid(raw, 0x62);
    (void)decodeAsciiDid(raw, 0x49);

    const KLReadMapOutcome read = decodeReadActiveMap(raw);
    require(!read.summary.isEmpty());
    require(!read.activeMap || (*read.activeMap >= 1 && *read.activeMap <= 5));

    for (int slot : {0, 2, 3, 5}) {
        for (bool fd02 : {false, true}) {
            const KLMapSwitchOutcome sw = decodeMapSwitch(slot, raw, fd02);
            require(!sw.summary.isEmpty());
            require(!sw.success || sw.patchInstalled);
        }
    }

    using S = KLFaultCode::Source;
    const std::pair<quint8, S> modes[] = {{0x03, S::stored}, {0x07, S::pending}, {0x0A, S::permanent}};
    for (const auto &[mode, source] : modes) {
        for (const KLFaultCode &f : decodeObdDtcs(raw, mode, source))
            require(f.code.size() == 5 && !f.description.isEmpty());
    }
    for (QStringView header : {QStringView(u"7E8"), QStringView(u"77E")}) {
        for (const KLFaultCode &f : decodeUds1902Dtcs(raw, header, QStringLiteral("01"), QStringLiteral("01 Engine")))
            require(f.code.size() == 5 && f.ftb && f.statusMask && !f.description.isEmpty());
    }
    require(!lookupDtcDescription(raw).isEmpty());

    // VAG TP 2.0: raw frames, the channel set-up reply, and every frame's data read as a KWP
    // fault answer.
    const QList<KLRawCanFrame> frames = KLVagTp20Protocol::parseRawCanFrames(raw);
    for (const KLRawCanFrame &f : frames)
        require(f.canId >= 0 && f.canId <= 0xFFF && !f.data.isEmpty());
    if (const auto ids = KLVagTp20Protocol::parseChannelSetup(frames, 0x201))
        require(ids->testerTxId > 0 && ids->testerTxId <= 0x7FF && ids->ecuRxId > 0 && ids->ecuRxId <= 0x7FF);
    const KLVagModuleSpec &engine = KLVagModuleSpec::coreModules().first();
    Bytes joined;
    for (const KLRawCanFrame &f : frames)
        joined << f.data.mid(1);
    for (const Bytes &payload : {joined, hexToBytes(raw)}) {
        for (const KLFaultCode &f : KLVagTp20Protocol::decodeKwp58Dtcs(payload, engine))
            require(f.code.size() >= 5 && !f.description.isEmpty() && f.statusMask);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    // What the transport hands over: printable ASCII in lines, no prompt, trimmed.
    const QString text = answerText(bytes);
    for (QChar c : text)
        require(c == u'\r' || c == u'\n' || (c >= u' ' && c <= u'~' && c != u'>'));
    require(text == text.trimmed());
    runAll(text);
    // The decoders stay safe on any text as well.
    runAll(QString::fromLatin1(bytes));
    runAll(QString::fromUtf8(bytes));
    return 0;
}
