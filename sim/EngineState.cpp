/*
 * Works out one consistent set of engine readings from rpm, road speed and pedal. Boost comes from
 * a fixed curve over rpm, scaled by the pedal. Manifold pressure and charge temperature follow
 * from boost, and air mass flow follows from those by speed density. Load, torque and rail
 * pressure then depend on whether the engine is stopped, on overrun, idling or driven.
 */
#include "EngineState.h"

#include <algorithm>

double klSimFullBoostBar(double rpm)
{
    if (rpm <= 1200)
        return 0.1;
    if (rpm <= 2000)
        return 0.1 + (rpm - 1200) / 800.0 * 1.4;
    if (rpm <= 3500)
        return 1.5;
    return std::max(1.5 - (rpm - 3500) / 1000.0 * 0.4, 0.9); // the turbo runs out of breath
}

KLSimEngineState klSimEngineState(double rpm, double speedKmh, double pedalPct, double baroKpa, double ambientC)
{
    KLSimEngineState s;
    s.rpm = std::max(rpm, 0.0);
    s.speedKmh = std::max(speedKmh, 0.0);
    s.pedalPct = std::clamp(pedalPct, 0.0, 100.0);
    s.baroKpa = baroKpa;
    s.mapKpa = baroKpa;
    s.intakeAirC = ambientC + 4;
    if (s.rpm < 400) // stopped
        return s;

    const bool overrun = s.pedalPct < 1 && s.rpm > 1000 && s.speedKmh > 5;
    const double pedal = s.pedalPct / 100.0;
    const double boostBar = overrun ? 0.0 : pedal * klSimFullBoostBar(s.rpm);
    s.mapKpa = baroKpa + boostBar * 100.0;
    s.intakeAirC = ambientC + 4 + boostBar * 12; // after the intercooler
    // Speed density: 2.698 litres, four-stroke, 88 % volumetric efficiency.
    const double airDensity = s.mapKpa * 1000.0 / ((s.intakeAirC + 273.15) * 287.05);
    s.mafGramsPerSec = airDensity * (s.rpm / 120.0 * 0.002698 * 0.88) * 1000.0;
    if (overrun) {
        s.loadPct = 0;
        s.torquePct = 0;
        s.railKpa = 25000;
        return s;
    }
    const bool idling = s.pedalPct < 1;
    s.loadPct = idling ? 20 : std::min(18 + 82 * pedal, 100.0);
    s.torquePct = idling ? 9 : pedal * (35 + 60 * boostBar / 1.5);
    s.railKpa = 25000 + 1500 * s.pedalPct;
    return s;
}
