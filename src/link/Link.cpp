/*
 * Defines KLLink's defaulted virtual destructor out of line.
 */
#include "link/Link.h"

KLLink::~KLLink() = default;
