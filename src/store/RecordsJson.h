#pragma once
#include "store/DragRecords.h"
#include "store/DynoRecords.h"

#include <QByteArray>
#include <QList>

#include <optional>

// The JSON form of the records kept across restarts: the vehicle profile, the saved pulls and
// the saved drag runs. Qt Core only, so the fuzzer builds it on its own.
//
// Dates are seconds since 2001-01-01T00:00:00Z (with fraction), ids upper-case 36-character
// UUIDs. Qt writes a NaN or an infinity as null, which would read back as something else: a
// record holding one does not encode at all (the writers return nothing), so the value stored
// before stays.
namespace KLRecordsJson {

// The profile starts from the defaults; a member present with the right type overrides its
// field, a missing or null member keeps the default, a member of the wrong type fails the whole
// profile. The top level must be an object.
std::optional<KLDynoParams> readDynoParams(const QByteArray &json);
// Every member of every element is required; one bad element fails the whole list.
std::optional<QList<KLDynoRun>> readDynoRuns(const QByteArray &json);
std::optional<QList<KLDragRecord>> readDragRecords(const QByteArray &json);

std::optional<QByteArray> write(const KLDynoParams &params);
std::optional<QByteArray> write(const QList<KLDynoRun> &runs);
std::optional<QByteArray> write(const QList<KLDragRecord> &records);

// The date form and the id form, on their own.
QDateTime referenceDate();
std::optional<QDateTime> dateFromSeconds(double seconds);
double secondsFromDate(const QDateTime &date);
std::optional<QUuid> uuidFromText(const QString &text);

} // namespace KLRecordsJson
