/*
 * Holds the fixed table of the eight VAG modules the scan covers, and the texts for a scan
 * result's protocol and clear outcome. The table is built once, on the first call, and is returned
 * by reference; byDest searches it in order. Each enum's rawValue maps an enumerator to its text.
 * The matching FromRawValue function reverses that by trying every enumerator in turn, so the two
 * directions stay consistent while the texts differ.
 */
#include "link/VagModules.h"

const QList<KLVagModuleSpec> &KLVagModuleSpec::coreModules()
{
    // Each row gives the address byte, its two-digit code, long and short names, and then the UDS
    // send and answer identifiers as hex text. The address is the code read as hex, for example
    // 0x17 for "17".
    static const QList<KLVagModuleSpec> modules{
        {0x01, QStringLiteral("01"), QStringLiteral("Engine"), QStringLiteral("Engine"), QStringLiteral("7E0"), QStringLiteral("7E8")},
        {0x02, QStringLiteral("02"), QStringLiteral("Transmission"), QStringLiteral("Trans"), QStringLiteral("7E1"), QStringLiteral("7E9")},
        {0x03, QStringLiteral("03"), QStringLiteral("ABS / ESP"), QStringLiteral("ABS"), QStringLiteral("713"), QStringLiteral("77D")},
        {0x08, QStringLiteral("08"), QStringLiteral("Climate / AC"), QStringLiteral("Climate"), QStringLiteral("746"), QStringLiteral("7B0")},
        {0x09, QStringLiteral("09"), QStringLiteral("Central Electronics"), QStringLiteral("Central"), QStringLiteral("70E"), QStringLiteral("778")},
        {0x17, QStringLiteral("17"), QStringLiteral("Dashboard / Cluster"), QStringLiteral("Cluster"), QStringLiteral("714"), QStringLiteral("77E")},
        {0x19, QStringLiteral("19"), QStringLiteral("CAN Gateway"), QStringLiteral("Gateway"), QStringLiteral("710"), QStringLiteral("77A")},
        {0x53, QStringLiteral("53"), QStringLiteral("Parking Brake (EPB)"), QStringLiteral("EPB"), QStringLiteral("713"), QStringLiteral("77D")},
    };
    return modules;
}

std::optional<KLVagModuleSpec> KLVagModuleSpec::byDest(quint8 dest)
{
    // This is a linear search in scan order, and the first match wins. The table holds no two rows
    // with the same address. An address not in the table gives nullopt.
    for (const KLVagModuleSpec &m : coreModules())
        if (m.dest == dest)
            return m;
    return std::nullopt;
}

QString KLModuleScanResult::rawValue(ProtocolUsed proto)
{
    switch (proto) {
    case ProtocolUsed::tp20: return QStringLiteral("TP 2.0");
    case ProtocolUsed::obdUds: return QStringLiteral("OBD/UDS");
    case ProtocolUsed::uds: return QStringLiteral("UDS");
    case ProtocolUsed::offline: return QStringLiteral("OFFLINE");
    }
    // This is reached only for a value outside the enumerators, and it gives an empty text.
    return {};
}

std::optional<KLModuleScanResult::ProtocolUsed> KLModuleScanResult::protocolFromRawValue(QStringView raw)
{
    // The reverse search uses rawValue itself, so a new enumerator must be added both to the
    // switch and to this list. An unknown text gives nullopt.
    for (auto p : {ProtocolUsed::tp20, ProtocolUsed::obdUds, ProtocolUsed::uds, ProtocolUsed::offline})
        if (raw == rawValue(p))
            return p;
    return std::nullopt;
}

QString KLModuleScanResult::rawValue(ClearOutcome outcome)
{
    switch (outcome) {
    case ClearOutcome::none: return QString();
    case ClearOutcome::cleared: return QStringLiteral("Cleared");
    case ClearOutcome::rejected: return QStringLiteral("Rejected");
    case ClearOutcome::failed: return QStringLiteral("Failed");
    }
    return {};
}

std::optional<KLModuleScanResult::ClearOutcome> KLModuleScanResult::clearOutcomeFromRawValue(QStringView raw)
{
    // none is tried first, so the empty text that none maps to reads back as none.
    for (auto o : {ClearOutcome::none, ClearOutcome::cleared, ClearOutcome::rejected, ClearOutcome::failed})
        if (raw == rawValue(o))
            return o;
    return std::nullopt;
}
