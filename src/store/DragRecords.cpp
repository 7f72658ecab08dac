#include "store/DragRecords.h"

// Maps the discipline and source enums to the raw texts that also serve as their labels, and back
// by a linear scan over every value.
QString dragDisciplineRaw(KLDragDiscipline discipline)
{
    switch (discipline) {
    case KLDragDiscipline::zeroTo100: return QStringLiteral("0–100 km/h");
    case KLDragDiscipline::hundredTo200: return QStringLiteral("100–200 km/h");
    case KLDragDiscipline::rolling: return QStringLiteral("Rolling");
    }
    return {};
}

std::optional<KLDragDiscipline> dragDisciplineFromRaw(const QString &raw)
{
    // Only an exact match of the text counts; any other text, such as a hyphen in place of the en
    // dash, gives nullopt.
    for (const auto discipline : allDragDisciplines)
        if (dragDisciplineRaw(discipline) == raw)
            return discipline;
    return std::nullopt;
}

QString dragSourceRaw(KLDragSource source)
{
    switch (source) {
    case KLDragSource::gps: return QStringLiteral("GPS");
    case KLDragSource::obd: return QStringLiteral("OBD 010D");
    }
    return {};
}

std::optional<KLDragSource> dragSourceFromRaw(const QString &raw)
{
    for (const auto source : allDragSources)
        if (dragSourceRaw(source) == raw)
            return source;
    return std::nullopt;
}
