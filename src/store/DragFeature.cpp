#include "store/DragFeature.h"

#include "store/DragTimer.h"

KLDragFeature::Range KLDragFeature::targetRange(KLDragDiscipline discipline, double rollingStartKmh, double rollingEndKmh)
{
    switch (discipline) {
    case KLDragDiscipline::zeroTo100: return {0, 100, ::dragDisciplineRaw(discipline)};
    case KLDragDiscipline::hundredTo200: return {100, 200, ::dragDisciplineRaw(discipline)};
    case KLDragDiscipline::rolling: break;
    }
    return {rollingStartKmh, rollingEndKmh,
            QStringLiteral("%1–%2 km/h").arg(KLDragTimer::wholeKmh(rollingStartKmh)).arg(KLDragTimer::wholeKmh(rollingEndKmh))};
}

QStringList KLDragFeature::disciplines()
{
    QStringList out;
    for (const KLDragDiscipline d : allDragDisciplines)
        out << ::dragDisciplineRaw(d);
    return out;
}

QStringList KLDragFeature::sources()
{
    QStringList out;
    for (const KLDragSource s : allDragSources)
        out << ::dragSourceRaw(s);
    return out;
}
