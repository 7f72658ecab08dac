#pragma once
#include <QHashFunctions>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QStringView>
#include <QtGlobal>

#include <optional>

// One decoded fault, whichever reader produced it (OBD-II modes, UDS 19 02, VAG KWP2000).
struct KLFaultCode
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString code MEMBER code CONSTANT)
    Q_PROPERTY(QString source READ sourceText CONSTANT)
    // null in QML when the reader has no such byte
    Q_PROPERTY(QVariant ftb READ ftbVariant CONSTANT)
    Q_PROPERTY(QVariant statusMask READ statusMaskVariant CONSTANT)
    Q_PROPERTY(QString description MEMBER description CONSTANT)
    Q_PROPERTY(QString moduleCode MEMBER moduleCode CONSTANT)
    Q_PROPERTY(QString moduleName MEMBER moduleName CONSTANT)
    Q_PROPERTY(bool isActive MEMBER isActive CONSTANT)
public:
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

    QString sourceText() const { return rawValue(source); }
    QVariant ftbVariant() const { return ftb ? QVariant(int(*ftb)) : QVariant::fromValue(nullptr); }
    QVariant statusMaskVariant() const { return statusMask ? QVariant(int(*statusMask)) : QVariant::fromValue(nullptr); }

    friend bool operator==(const KLFaultCode &, const KLFaultCode &) = default;
};

Q_DECLARE_METATYPE(KLFaultCode)

size_t qHash(const KLFaultCode &fault, size_t seed = 0) noexcept;
