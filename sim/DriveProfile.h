#pragma once
#include "EngineState.h"

// A repeating drive for trying the dyno, the drag timer and the live screen against the simulator:
// idle; pull away; a full-throttle pull in a gear of 30 km/h per 1000 rpm from 1500 to 4500 rpm
// (45 to 135 km/h); a shift into 38 km/h per 1000 rpm and on to 140 km/h; a coast down to a stop;
// a pause. The same data drives the simulated ECU and the recorded GPS logs made from it.

inline constexpr double klSimDriveCycleSeconds = 70.0;
inline constexpr double klSimDrivePullGearKmhPer1000 = 30.0;
inline constexpr double klSimDriveTopGearKmhPer1000 = 38.0;

// When each phase of one cycle starts, s.
struct KLSimDrivePhases {
    static constexpr double pullAway = 5;
    static constexpr double settle = 13;   // 45 km/h at 1500 rpm, light throttle
    static constexpr double pull = 15;     // full throttle, 1500 to 4500 rpm
    static constexpr double shift = 29;
    static constexpr double topGear = 30;  // full throttle, 135 to 140 km/h
    static constexpr double coast = 34;    // pedal released, down to a stop
    static constexpr double pause = 64;
};

// The engine at `seconds` into the drive; the drive repeats every klSimDriveCycleSeconds.
KLSimEngineState klSimDriveAt(double seconds);
