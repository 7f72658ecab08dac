/*
 * Defines KLLink's defaulted destructor out of line.
 */
#include "link/LinkBackend.h"

KLLink::~KLLink() = default;
