/*
 * Builds a console entry with a fresh random id, so two equal lines still compare unequal.
 */
#include "link/ConsoleEntry.h"

KLConsoleEntry::KLConsoleEntry(QString time_, QString direction_, QString text_)
    : id(QUuid::createUuid()), time(std::move(time_)), direction(std::move(direction_)), text(std::move(text_))
{
}
