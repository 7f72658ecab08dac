/*
 * Converts fault sources to their badge strings and back. It also hashes a fault over all nine
 * fields that the defaulted equality compares, so equal faults hash alike.
 */
#include "link/FaultCode.h"

QString KLFaultCode::rawValue(Source source)
{
    switch (source) {
    case Source::stored: return QStringLiteral("STORED");
    case Source::pending: return QStringLiteral("PENDING");
    case Source::permanent: return QStringLiteral("PERM 0A");
    case Source::uds: return QStringLiteral("UDS 19");
    case Source::tp20: return QStringLiteral("TP 2.0");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

// Compares the text against rawValue of each source in turn, so this is the exact inverse of
// rawValue. Unknown or differently cased text gives nullopt.
std::optional<KLFaultCode::Source> KLFaultCode::sourceFromRawValue(QStringView raw)
{
    for (Source s : {Source::stored, Source::pending, Source::permanent, Source::uds, Source::tp20}) {
        if (raw == rawValue(s))
            return s;
    }
    return std::nullopt;
}

size_t qHash(const KLFaultCode &fault, size_t seed) noexcept
{
    // -1 keeps "no byte" apart from every real byte value.
    const int ftb = fault.ftb ? int(*fault.ftb) : -1;
    const int status = fault.statusMask ? int(*fault.statusMask) : -1;
    return qHashMulti(seed, fault.id, fault.code, int(fault.source), ftb, status, fault.description,
                      fault.moduleCode, fault.moduleName, fault.isActive);
}
