/*
 * Defines KLLocationPermission's defaulted destructor out of line.
 */
#include "link/LocationPermission.h"

KLLocationPermission::~KLLocationPermission() = default;
