#pragma once
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

// The timed ranges; the raw values are the labels (with an en dash).
enum class KLDragDiscipline { zeroTo100, hundredTo200, rolling };
inline constexpr std::array allDragDisciplines{KLDragDiscipline::zeroTo100, KLDragDiscipline::hundredTo200,
                                        KLDragDiscipline::rolling};
QString dragDisciplineRaw(KLDragDiscipline discipline);
std::optional<KLDragDiscipline> dragDisciplineFromRaw(const QString &raw);

// Where the timed speed comes from.
enum class KLDragSource { gps, obd };
inline constexpr std::array allDragSources{KLDragSource::gps, KLDragSource::obd};
QString dragSourceRaw(KLDragSource source);
std::optional<KLDragSource> dragSourceFromRaw(const QString &raw);

// Where the drag timer is: idle, armed (with its waiting message), running (elapsed so far),
// finished (final elapsed).
struct KLDragState {
    Q_GADGET
    Q_PROPERTY(Kind kind MEMBER kind CONSTANT)
    Q_PROPERTY(QString message MEMBER message CONSTANT)
    Q_PROPERTY(double elapsedSec MEMBER elapsedSec CONSTANT)
public:
    enum class Kind { idle, armed, running, finished };
    Q_ENUM(Kind)

    Kind kind = Kind::idle;
    QString message;       // armed
    double elapsedSec = 0; // running, finished

    static KLDragState idle() { return {}; }
    static KLDragState armed(QString message) { return {Kind::armed, std::move(message), 0}; }
    static KLDragState running(double elapsed) { return {Kind::running, {}, elapsed}; }
    static KLDragState finished(double elapsed) { return {Kind::finished, {}, elapsed}; }

    bool operator==(const KLDragState &other) const
    {
        if (kind != other.kind)
            return false;
        switch (kind) {
        case Kind::armed: return message == other.message;
        case Kind::running:
        case Kind::finished: return elapsedSec == other.elapsedSec;
        case Kind::idle: break;
        }
        return true;
    }
};

// One saved drag run.
struct KLDragRecord {
    Q_GADGET
    Q_PROPERTY(QString id READ idText CONSTANT)
    Q_PROPERTY(QDateTime date MEMBER date CONSTANT)
    Q_PROPERTY(QString discipline MEMBER discipline CONSTANT)
    Q_PROPERTY(QString source MEMBER source CONSTANT)
    Q_PROPERTY(QString mapLabel MEMBER mapLabel CONSTANT)
    Q_PROPERTY(double elapsedSec MEMBER elapsedSec CONSTANT)
    Q_PROPERTY(double peakG MEMBER peakG CONSTANT)
    Q_PROPERTY(double distanceM MEMBER distanceM CONSTANT)
public:
    QUuid id;
    QDateTime date;     // when the run finished
    QString discipline; // the discipline's label, or "60–130 km/h" for a rolling run
    QString source;     // the source's raw value
    QString mapLabel;
    double elapsedSec = 0;
    double peakG = 0;
    double distanceM = 0;

    QString idText() const { return id.toString(QUuid::WithoutBraces).toUpper(); }
    bool operator==(const KLDragRecord &) const = default;
};

Q_DECLARE_METATYPE(KLDragState)
Q_DECLARE_METATYPE(KLDragRecord)
