/*
 * Splits a payload into 8-byte frames padded with `padding`. Up to 7 bytes go in one single frame
 * with the length in its first byte. Longer payloads get a first frame holding a 12-bit length and
 * 6 bytes, then frames of up to 7 bytes each.
 */
#include "IsoTp.h"

QList<KLSimFrame> klSimIsoTpFrames(const QByteArray &payload, char padding)
{
    QList<KLSimFrame> frames;
    auto frame = [&](QByteArray bytes) {
        KLSimFrame f;
        f.usedBytes = int(bytes.size());
        bytes.append(QByteArray(8 - bytes.size(), padding));
        f.data = bytes;
        frames.append(f);
    };
    const int n = int(payload.size());
    if (n <= 7) {
        frame(char(n) + payload);
        return frames;
    }
    const int len = qMin(n, 0xFFF);
    QByteArray first;
    first.append(char(0x10 | (len >> 8)));
    first.append(char(len & 0xFF));
    first.append(payload.left(6));
    frame(first);
    int seq = 1;
    // The sequence number starts at 1 and wraps from F to 0.
    for (int pos = 6; pos < len; pos += 7, ++seq)
        frame(char(0x20 | (seq & 0x0F)) + payload.mid(pos, qMin(7, len - pos)));
    return frames;
}
