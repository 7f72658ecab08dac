#pragma once
#include "link/FaultCode.h"
#include "link/VagModules.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <span>

// One CAN frame as the adapter prints it in raw mode with headers on ("300 10 00 05 58 ...").
struct KLRawCanFrame {
    int canId = 0;
    QList<quint8> data;
    friend bool operator==(const KLRawCanFrame &, const KLRawCanFrame &) = default;
};

// VW TP 2.0 framing and the KWP2000 fault texts of the VAG modules. Pure: no state, no I/O.
namespace KLVagTp20Protocol {

using Bytes = QList<quint8>;

// The frames of a raw-mode answer, in line order; adapter chatter and malformed lines are dropped.
QList<KLRawCanFrame> parseRawCanFrames(QStringView answer);

struct ChannelIds {
    int testerTxId = 0; // the tester sends on this identifier
    int ecuRxId = 0;    // the module sends on this one (the tester receives and filters on it)
    friend bool operator==(const ChannelIds &, const ChannelIds &) = default;
};
// The module's positive channel set-up reply (D0) from expectedSetupRxId, if any.
std::optional<ChannelIds> parseChannelSetup(const QList<KLRawCanFrame> &frames, int expectedSetupRxId);

// A KWP2000 request cut into TP 2.0 data frames with its length prefix; seq is the channel's
// sequence counter and leaves holding the value after the last frame.
QList<Bytes> buildTp20TxFrames(const Bytes &kwpPayload, int &seq);

// ---- KWP2000 fault answers ----

// The records of a 58 (ReadDiagnosticTroubleCodesByStatus) answer of one module.
QList<KLFaultCode> decodeKwp58Dtcs(const Bytes &payload, const KLVagModuleSpec &module);
// The OBD P-code a VAG fault number stands for, if it has one.
std::optional<QString> mapVagCodeToPCode(int vagNumber);
// "008 — Implausible Signal"; only the low 7 bits of the status count.
QString formatVagSymptom(int status);
QString lookupVagDescription(int vagNumber, const std::optional<QString> &pCode);

struct VagCatalogueEntry {
    int number;
    QStringView description;
};
// The fault numbers this app names itself, in number order.
std::span<const VagCatalogueEntry> knownVagCodes();

} // namespace KLVagTp20Protocol
