#pragma once
#include <QList>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

#include <optional>

// One diagnosable VAG module: its TP 2.0 address and the UDS identifiers of its fallback route.
struct KLVagModuleSpec {
    Q_GADGET
    Q_PROPERTY(int dest READ destValue CONSTANT)
    Q_PROPERTY(QString code MEMBER code CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString shortName MEMBER shortName CONSTANT)
    Q_PROPERTY(QString udsTx MEMBER udsTx CONSTANT)
    Q_PROPERTY(QString udsRx MEMBER udsRx CONSTANT)
    Q_PROPERTY(QString displayName READ displayName CONSTANT)
public:
    quint8 dest = 0; // TP 2.0 address: the module code read as hex
    QString code;
    QString name;
    QString shortName;
    QString udsTx;
    QString udsRx;

    // "01 Engine"
    QString displayName() const { return code + QLatin1Char(' ') + name; }
    int destValue() const { return dest; }

    // The eight modules the scan covers, in scan order. 03 and 53 share 713 / 77D.
    static const QList<KLVagModuleSpec> &coreModules();
    static std::optional<KLVagModuleSpec> byDest(quint8 dest);

    friend bool operator==(const KLVagModuleSpec &, const KLVagModuleSpec &) = default;
};
Q_DECLARE_METATYPE(KLVagModuleSpec)

// One module's outcome of a scan, and of the last clear.
struct KLModuleScanResult {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString moduleCode MEMBER moduleCode CONSTANT)
    Q_PROPERTY(QString moduleName MEMBER moduleName CONSTANT)
    Q_PROPERTY(QString shortName MEMBER shortName CONSTANT)
    Q_PROPERTY(bool online MEMBER online CONSTANT)
    Q_PROPERTY(QString proto READ protoText CONSTANT)
    Q_PROPERTY(int faultCount MEMBER faultCount CONSTANT)
    Q_PROPERTY(QString clearOutcome READ clearOutcomeText CONSTANT)
    Q_PROPERTY(QString clearDetail MEMBER clearDetail CONSTANT)
    Q_PROPERTY(bool incomplete MEMBER incomplete CONSTANT)
public:
    enum class ProtocolUsed { tp20, obdUds, uds, offline };
    enum class ClearOutcome { none, cleared, rejected, failed };

    static QString rawValue(ProtocolUsed proto);
    static std::optional<ProtocolUsed> protocolFromRawValue(QStringView raw);
    static QString rawValue(ClearOutcome outcome);
    static std::optional<ClearOutcome> clearOutcomeFromRawValue(QStringView raw);

    QString id; // the module code
    QString moduleCode;
    QString moduleName;
    QString shortName;
    bool online = false;
    ProtocolUsed proto = ProtocolUsed::offline;
    int faultCount = 0;
    ClearOutcome clearOutcome = ClearOutcome::none;
    QString clearDetail;
    // A read of the module got no answer in time: its faults may be more than those listed.
    bool incomplete = false;

    QString protoText() const { return rawValue(proto); }
    QString clearOutcomeText() const { return rawValue(clearOutcome); }

    friend bool operator==(const KLModuleScanResult &, const KLModuleScanResult &) = default;
};
Q_DECLARE_METATYPE(KLModuleScanResult)
