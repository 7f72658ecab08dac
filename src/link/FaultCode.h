#pragma once
#include <QHashFunctions>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

// One decoded fault, whichever reader produced it (OBD-II modes, UDS 19 02, VAG KWP2000).
struct KLFaultCode
{
    enum class Source { stored, pending, permanent, uds, tp20 };

    // The badge text, also the stored form.
    static QString rawValue(Source source);
    static std::optional<Source> sourceFromRawValue(QStringView raw);

    QString id; // unique within one scan
    QString code;
    Source source = Source::stored;
    std::optional<quint8> ftb;        // UDS failure-type byte
    std::optional<quint8> statusMask; // UDS or KWP status byte
    QString description;
    QString moduleCode;
    QString moduleName;
    bool isActive = false;

    friend bool operator==(const KLFaultCode &, const KLFaultCode &) = default;
};

size_t qHash(const KLFaultCode &fault, size_t seed = 0) noexcept;
