/*
 * Converts the stored vehicle profile, saved pulls and saved drag runs to and from compact JSON.
 * Reading parses the text once with parse, then each record reader pulls its members through
 * numberMember and stringMember. Required gathers one pass/fail flag, so every member is read
 * before the record is kept or dropped, and readList stops at the first bad element. Writing goes
 * the other way through Writer, whose flag turns false on any non-finite number. An ok flag is
 * passed by reference from points to runs to the list, so one bad value drops the whole output.
 * Dates and ids use the public dateFromSeconds, secondsFromDate and uuidFromText helpers in both
 * directions.
 */
#include "store/RecordsJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTimeZone>

#include <cmath>

namespace KLRecordsJson {

namespace {

// Far beyond any real date, and small enough that the milliseconds stay exact integers.
constexpr double maxAbsSeconds = 1e12;

// One member read: absent (missing or, where allowed, null), a value, or a type error.
template<typename T>
struct Member {
    // present and bad are never both set; value holds the read value only when present is true,
    // and otherwise keeps the type's default.
    bool present = false;
    bool bad = false;
    T value{};
};

// A missing or null key gives the empty Member, meaning absent and not bad. A value that is not a
// number, or a number that is not finite, is bad.
Member<double> numberMember(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return {false, true, 0};
    return {true, false, v.toDouble()};
}

// Has the same three outcomes as numberMember. A number where a string is expected is bad and is
// not converted.
Member<QString> stringMember(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isString())
        return {false, true, {}};
    return {true, false, v.toString()};
}

// Reads required members; the first missing or wrong one fails the whole record.
class Required
{
public:
    // Keeps a reference to the object, so the object must outlive this reader; each record reader
    // builds both in the same scope.
    explicit Required(const QJsonObject &o) : m_o(o) {}
    bool ok() const { return m_ok; }

    // Each read ANDs its result into m_ok. Once one member fails, later reads still run but the
    // flag stays false, and the caller checks ok() once at the end. A missing member returns 0.
    double number(QLatin1StringView key)
    {
        const auto m = numberMember(m_o, key);
        m_ok = m_ok && m.present;
        return m.value;
    }
    QString string(QLatin1StringView key)
    {
        const auto m = stringMember(m_o, key);
        m_ok = m_ok && m.present;
        return m.value;
    }
    // Accepted only when the member is a number that dateFromSeconds accepts. On failure the field
    // gets an invalid QDateTime, and the caller throws it away with the record.
    QDateTime date(QLatin1StringView key)
    {
        const auto m = numberMember(m_o, key);
        const auto d = m.present ? dateFromSeconds(m.value) : std::nullopt;
        m_ok = m_ok && d;
        return d.value_or(QDateTime());
    }
    // Only the strict 36-character form passes; a braced or otherwise decorated id fails the
    // record.
    QUuid uuid(QLatin1StringView key)
    {
        const auto m = stringMember(m_o, key);
        const auto u = m.present ? uuidFromText(m.value) : std::nullopt;
        m_ok = m_ok && u;
        return u.value_or(QUuid());
    }
    // A missing or non-array member still gives an empty array from toArray, but it fails the
    // record.
    QJsonArray array(QLatin1StringView key)
    {
        const QJsonValue v = m_o.value(key);
        m_ok = m_ok && v.isArray();
        return v.toArray();
    }

private:
    const QJsonObject &m_o;
    bool m_ok = true;
};

// A parse error and a null document both reject. Callers then check whether the top level is an
// array or an object.
std::optional<QJsonDocument> parse(const QByteArray &json)
{
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || doc.isNull())
        return std::nullopt;
    return doc;
}

std::optional<KLDynoPoint> readPoint(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    Required r(o);
    KLDynoPoint p;
    p.rpm = r.number(QLatin1StringView("rpm"));
    p.hp = r.number(QLatin1StringView("hp"));
    p.kw = r.number(QLatin1StringView("kw"));
    p.nm = r.number(QLatin1StringView("nm"));
    p.speedKmh = r.number(QLatin1StringView("speedKmh"));
    return r.ok() ? std::optional(p) : std::nullopt;
}

std::optional<KLDynoRun> readRun(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    Required r(o);
    KLDynoRun run;
    run.id = r.uuid(QLatin1StringView("id"));
    run.date = r.date(QLatin1StringView("date"));
    run.mapLabel = r.string(QLatin1StringView("mapLabel"));
    run.peakHp = r.number(QLatin1StringView("peakHp"));
    run.peakHpRpm = r.number(QLatin1StringView("peakHpRpm"));
    run.peakKw = r.number(QLatin1StringView("peakKw"));
    run.peakNm = r.number(QLatin1StringView("peakNm"));
    run.peakNmRpm = r.number(QLatin1StringView("peakNmRpm"));
    // The points array is checked together with the scalar members before any point is read. A
    // single bad point then fails the whole run.
    const QJsonArray points = r.array(QLatin1StringView("points"));
    if (!r.ok())
        return std::nullopt;
    run.points.reserve(points.size());
    for (const QJsonValue &pv : points) {
        const auto p = readPoint(pv);
        if (!p)
            return std::nullopt;
        run.points.append(*p);
    }
    return run;
}

std::optional<KLDragRecord> readDragRecord(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    Required r(o);
    KLDragRecord rec;
    rec.id = r.uuid(QLatin1StringView("id"));
    rec.date = r.date(QLatin1StringView("date"));
    rec.discipline = r.string(QLatin1StringView("discipline"));
    rec.source = r.string(QLatin1StringView("source"));
    rec.mapLabel = r.string(QLatin1StringView("mapLabel"));
    rec.elapsedSec = r.number(QLatin1StringView("elapsedSec"));
    rec.peakG = r.number(QLatin1StringView("peakG"));
    rec.distanceM = r.number(QLatin1StringView("distanceM"));
    return r.ok() ? std::optional(rec) : std::nullopt;
}

// The document must be an array, and the first unreadable element fails the whole list, so a
// partly read list is never returned. An empty array gives an empty list.
template<typename T, typename Reader>
std::optional<QList<T>> readList(const QByteArray &json, Reader read)
{
    const auto doc = parse(json);
    if (!doc || !doc->isArray())
        return std::nullopt;
    const QJsonArray array = doc->array();
    QList<T> out;
    out.reserve(array.size());
    for (const QJsonValue &v : array) {
        auto item = read(v);
        if (!item)
            return std::nullopt;
        out.append(std::move(*item));
    }
    return out;
}

// Builds an object while checking that every number can be written as itself.
class Writer
{
public:
    bool ok() const { return m_ok; }
    QJsonObject object;

    // The value is inserted even when it is not finite. The caller checks ok() and drops the
    // object, so the null Qt would write for it never reaches the output.
    void number(QLatin1StringView key, double value)
    {
        m_ok = m_ok && std::isfinite(value);
        object.insert(key, value);
    }
    void string(QLatin1StringView key, const QString &value) { object.insert(key, value); }
    // An invalid date becomes NaN through secondsFromDate, which fails the writer in the same way
    // a non-finite number does.
    void date(QLatin1StringView key, const QDateTime &value) { number(key, secondsFromDate(value)); }
    void uuid(QLatin1StringView key, const QUuid &value)
    {
        // Ids are written upper-case and without braces, which is the form uuidFromText reads
        // back.
        string(key, value.toString(QUuid::WithoutBraces).toUpper());
    }
    void merge(bool ok) { m_ok = m_ok && ok; }

private:
    bool m_ok = true;
};

// ok is an in/out flag that is only ever ANDed, so a caller can share one flag across many objects
// and it never turns back to true.
QJsonObject pointObject(const KLDynoPoint &p, bool &ok)
{
    Writer w;
    w.number(QLatin1StringView("rpm"), p.rpm);
    w.number(QLatin1StringView("hp"), p.hp);
    w.number(QLatin1StringView("kw"), p.kw);
    w.number(QLatin1StringView("nm"), p.nm);
    w.number(QLatin1StringView("speedKmh"), p.speedKmh);
    ok = ok && w.ok();
    return w.object;
}

QJsonObject runObject(const KLDynoRun &run, bool &ok)
{
    Writer w;
    w.uuid(QLatin1StringView("id"), run.id);
    w.date(QLatin1StringView("date"), run.date);
    w.string(QLatin1StringView("mapLabel"), run.mapLabel);
    w.number(QLatin1StringView("peakHp"), run.peakHp);
    w.number(QLatin1StringView("peakHpRpm"), run.peakHpRpm);
    w.number(QLatin1StringView("peakKw"), run.peakKw);
    w.number(QLatin1StringView("peakNm"), run.peakNm);
    w.number(QLatin1StringView("peakNmRpm"), run.peakNmRpm);
    QJsonArray points;
    // Points use their own flag, which is merged into the run's writer, so one bad point fails the
    // run and, through ok, the whole list.
    bool pointsOk = true;
    for (const KLDynoPoint &p : run.points)
        points.append(pointObject(p, pointsOk));
    w.merge(pointsOk);
    w.object.insert(QLatin1StringView("points"), points);
    ok = ok && w.ok();
    return w.object;
}

QJsonObject dragObject(const KLDragRecord &rec, bool &ok)
{
    Writer w;
    w.uuid(QLatin1StringView("id"), rec.id);
    w.date(QLatin1StringView("date"), rec.date);
    w.string(QLatin1StringView("discipline"), rec.discipline);
    w.string(QLatin1StringView("source"), rec.source);
    w.string(QLatin1StringView("mapLabel"), rec.mapLabel);
    w.number(QLatin1StringView("elapsedSec"), rec.elapsedSec);
    w.number(QLatin1StringView("peakG"), rec.peakG);
    w.number(QLatin1StringView("distanceM"), rec.distanceM);
    ok = ok && w.ok();
    return w.object;
}

QByteArray compact(const QJsonDocument &doc)
{
    return doc.toJson(QJsonDocument::Compact);
}

} // namespace

// This is the fixed UTC epoch that both date helpers count from.
QDateTime referenceDate()
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
}

// Fractional seconds are rounded to whole milliseconds; for example, 1.2345 s is 1234.5 ms, and
// llround gives 1235. The bound of 1e12 s is 1e15 ms, which is below 2^53, so the millisecond
// count is an exact integer.
std::optional<QDateTime> dateFromSeconds(double seconds)
{
    if (!std::isfinite(seconds) || std::abs(seconds) > maxAbsSeconds)
        return std::nullopt;
    return referenceDate().addMSecs(std::llround(seconds * 1000.0));
}

// Works as the inverse of dateFromSeconds, so precision finer than a millisecond is lost. An
// invalid date gives NaN, which makes the writers refuse the record.
double secondsFromDate(const QDateTime &date)
{
    if (!date.isValid())
        return std::nan("");
    return double(referenceDate().msecsTo(date)) / 1000.0;
}

// The shape is checked one character at a time before QUuid::fromString, so any form that
// fromString would also accept is refused. The 36 characters are 32 hex digits plus dashes at
// positions 8, 13, 18 and 23, and either letter case is accepted.
std::optional<QUuid> uuidFromText(const QString &text)
{
    // The canonical 8-4-4-4-12 form only: no braces, no other separators.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const QChar c = text.at(i);
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (dash ? c != u'-' : !hex)
            return std::nullopt;
    }
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

// Only the listed keys are read, so unknown members are ignored.
std::optional<KLDynoParams> readDynoParams(const QByteArray &json)
{
    const auto doc = parse(json);
    if (!doc || !doc->isObject())
        return std::nullopt;
    const QJsonObject o = doc->object();
    KLDynoParams p;
    bool ok = true;
    // The reader is chosen by the field's type at compile time: double fields use numberMember and
    // all others use stringMember. A bad member clears ok, and an absent member leaves the field
    // at its default.
    auto take = [&](QLatin1StringView key, auto &field) {
        using F = std::decay_t<decltype(field)>;
        if constexpr (std::is_same_v<F, double>) {
            const auto m = numberMember(o, key);
            ok = ok && !m.bad;
            if (m.present)
                field = m.value;
        } else {
            const auto m = stringMember(o, key);
            ok = ok && !m.bad;
            if (m.present)
                field = m.value;
        }
    };
    take(QLatin1StringView("vehicleName"), p.vehicleName);
    take(QLatin1StringView("massKg"), p.massKg);
    take(QLatin1StringView("engineType"), p.engineType);
    take(QLatin1StringView("powerUnit"), p.powerUnit);
    take(QLatin1StringView("torqueUnit"), p.torqueUnit);
    take(QLatin1StringView("boostUnit"), p.boostUnit);
    take(QLatin1StringView("cd"), p.cd);
    take(QLatin1StringView("frontalAreaM2"), p.frontalAreaM2);
    take(QLatin1StringView("crr"), p.crr);
    take(QLatin1StringView("drivetrainLossPct"), p.drivetrainLossPct);
    take(QLatin1StringView("rotationalInertia"), p.rotationalInertia);
    take(QLatin1StringView("gearKmhPer1000Rpm"), p.gearKmhPer1000Rpm);
    take(QLatin1StringView("minRpm"), p.minRpm);
    take(QLatin1StringView("maxRpm"), p.maxRpm);
    take(QLatin1StringView("airDensity"), p.airDensity);
    return ok ? std::optional(p) : std::nullopt;
}

std::optional<QList<KLDynoRun>> readDynoRuns(const QByteArray &json)
{
    return readList<KLDynoRun>(json, readRun);
}

std::optional<QList<KLDragRecord>> readDragRecords(const QByteArray &json)
{
    return readList<KLDragRecord>(json, readDragRecord);
}

// String members cannot fail, so only a non-finite number makes this return nothing.
std::optional<QByteArray> write(const KLDynoParams &p)
{
    Writer w;
    w.string(QLatin1StringView("vehicleName"), p.vehicleName);
    w.number(QLatin1StringView("massKg"), p.massKg);
    w.string(QLatin1StringView("engineType"), p.engineType);
    w.string(QLatin1StringView("powerUnit"), p.powerUnit);
    w.string(QLatin1StringView("torqueUnit"), p.torqueUnit);
    w.string(QLatin1StringView("boostUnit"), p.boostUnit);
    w.number(QLatin1StringView("cd"), p.cd);
    w.number(QLatin1StringView("frontalAreaM2"), p.frontalAreaM2);
    w.number(QLatin1StringView("crr"), p.crr);
    w.number(QLatin1StringView("drivetrainLossPct"), p.drivetrainLossPct);
    w.number(QLatin1StringView("rotationalInertia"), p.rotationalInertia);
    w.number(QLatin1StringView("gearKmhPer1000Rpm"), p.gearKmhPer1000Rpm);
    w.number(QLatin1StringView("minRpm"), p.minRpm);
    w.number(QLatin1StringView("maxRpm"), p.maxRpm);
    w.number(QLatin1StringView("airDensity"), p.airDensity);
    if (!w.ok())
        return std::nullopt;
    return compact(QJsonDocument(w.object));
}

// An empty list is written as an empty JSON array.
std::optional<QByteArray> write(const QList<KLDynoRun> &runs)
{
    bool ok = true;
    QJsonArray array;
    for (const KLDynoRun &run : runs)
        array.append(runObject(run, ok));
    if (!ok)
        return std::nullopt;
    return compact(QJsonDocument(array));
}

std::optional<QByteArray> write(const QList<KLDragRecord> &records)
{
    bool ok = true;
    QJsonArray array;
    for (const KLDragRecord &rec : records)
        array.append(dragObject(rec, ok));
    if (!ok)
        return std::nullopt;
    return compact(QJsonDocument(array));
}

} // namespace KLRecordsJson
