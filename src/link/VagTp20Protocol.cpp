/*
 * Turns an adapter's raw-mode text answer into CAN frames, picks a module's channel set-up reply
 * out of those frames, and cuts a KWP2000 request into TP 2.0 data frames. The functions share no
 * state; only the caller-held sequence counter links successive buildTp20TxFrames calls.
 */
#include "link/VagTp20Protocol.h"

#include "link/ObdProtocol.h"

#include <algorithm>

namespace KLVagTp20Protocol {

namespace {
bool isHexDigit(QChar c)
{
    // Only upper-case letters count, which holds because each line is upper-cased before this
    // check.
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
}
} // namespace

QList<KLRawCanFrame> parseRawCanFrames(QStringView answer)
{
    QList<KLRawCanFrame> frames;
    QString text = answer.toString();
    // Lone CR, lone LF and CRLF all become line breaks, so each adapter line ending splits the
    // same way.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString &piece : text.split(QLatin1Char('\n'))) {
        QString line = piece.trimmed().toUpper();
        if (line.isEmpty())
            continue;
        // Adapter chatter, never a frame.
        static const QLatin1StringView noise[] = {QLatin1StringView("NO DATA"), QLatin1StringView("SEARCHING"),
                                                  QLatin1StringView("ERROR"), QLatin1StringView("UNABLE"),
                                                  QLatin1StringView("STOPPED")};
        if (std::any_of(std::begin(noise), std::end(noise), [&](QLatin1StringView n) { return line.contains(n); }))
            continue;
        if (line.startsWith(QLatin1String("AT")) || line.startsWith(QLatin1String("ST")) ||
            line.startsWith(QLatin1String("OK")))
            continue;
        // Spaces go before the length check, so "7A0 01 00" becomes "7A00100": seven digits, id
        // 0x7A0, data 01 00.
        line.remove(QLatin1Char(' '));
        // Three identifier digits and whole data bytes: the length is odd.
        if (line.size() < 5 || line.size() % 2 == 0 || !std::all_of(line.begin(), line.end(), isHexDigit))
            continue;
        KLRawCanFrame frame;
        frame.canId = line.left(3).toInt(nullptr, 16);
        frame.data = KLObdProtocol::hexToBytes(QStringView(line).mid(3));
        if (!frame.data.isEmpty())
            frames.append(frame);
    }
    return frames;
}

std::optional<ChannelIds> parseChannelSetup(const QList<KLRawCanFrame> &frames, int expectedSetupRxId)
{
    for (const KLRawCanFrame &f : frames) {
        // Needs six bytes to read both identifiers; byte 1 must be 0xD0, the positive set-up
        // reply.
        if (f.canId != expectedSetupRxId || f.data.size() < 6 || f.data[1] != 0xD0)
            continue;
        // 11-bit identifiers, little-endian; the high byte's upper bits are flags.
        const int ecuRx = f.data[2] + 256 * (f.data[3] & 0x07);
        const int testerTx = f.data[4] + 256 * (f.data[5] & 0x07);
        // A zero identifier is rejected and a later frame from the same id may still match.
        if (ecuRx != 0 && testerTx != 0)
            return ChannelIds{testerTx, ecuRx};
    }
    return std::nullopt;
}

QList<Bytes> buildTp20TxFrames(const Bytes &kwpPayload, int &seq)
{
    Bytes prefixed;
    prefixed.reserve(kwpPayload.size() + 2);
    // The two prefix bytes hold the payload length, with only the low four bits of the high byte
    // kept.
    prefixed << quint8((kwpPayload.size() >> 8) & 0x0F) << quint8(kwpPayload.size() & 0xFF);
    prefixed << kwpPayload;

    QList<Bytes> frames;
    for (qsizetype at = 0; at < prefixed.size(); at += 7) {
        // Example: a 10-byte payload becomes 12 bytes, sent as a 7-byte frame tagged 0x20 and a
        // 5-byte last frame tagged 0x10.
        const bool last = at + 7 >= prefixed.size();
        Bytes frame;
        frame << quint8((last ? 0x10 : 0x20) | (seq & 0x0F));
        frame << prefixed.mid(at, 7);
        frames << frame;
        // The counter wraps from 15 back to 0.
        seq = (seq + 1) & 0x0F;
    }
    return frames;
}

} // namespace KLVagTp20Protocol
