#pragma once
#include <QByteArray>
#include <QList>

// ISO 15765-2 framing of one payload into 8-byte CAN frames (PCI first, padded).
struct KLSimFrame {
    QByteArray data;   // all 8 bytes
    int usedBytes = 8; // PCI plus payload bytes, without the padding
};

QList<KLSimFrame> klSimIsoTpFrames(const QByteArray &payload, char padding = char(0xAA));
