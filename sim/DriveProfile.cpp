/*
 * Turns a time into one engine state on the repeating drive. The time is folded into one cycle,
 * and the phase is chosen by testing the phase start times in order. Rpm, road speed and pedal are
 * then set for that phase, mostly by straight-line interpolation across it, and klSimEngineState
 * works out every other figure from those three.
 */
#include "DriveProfile.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double idleRpm = 820;

double lerp(double a, double b, double u)
{
    return a + (b - a) * std::clamp(u, 0.0, 1.0);
}
} // namespace

KLSimEngineState klSimDriveAt(double seconds)
{
    using Ph = KLSimDrivePhases;
    // fmod keeps the sign of its argument, so -5 s gives -5 here and 65 s after the correction,
    // which is in the pause.
    double t = std::fmod(seconds, klSimDriveCycleSeconds);
    if (t < 0)
        t += klSimDriveCycleSeconds;

    double rpm = idleRpm;
    double speed = 0;
    double pedal = 0;
    if (t < Ph::pullAway) {
        // idle
    } else if (t < Ph::settle) {
        const double u = (t - Ph::pullAway) / (Ph::settle - Ph::pullAway);
        speed = lerp(0, 45, u);
        rpm = lerp(1100, 1500, u); // the clutch slips until the gear holds
        pedal = 35;
    } else if (t < Ph::pull) {
        speed = 45;
        rpm = 1500;
        pedal = 20;
    } else if (t < Ph::shift) {
        // The pull: quick at first, slower as drag grows and the turbo fades.
        const double u = (t - Ph::pull) / (Ph::shift - Ph::pull);
        // At u = 0 this gives 1500 rpm and at u = 1 it gives 1500 + 3000 × 1.0 = 4500. The rise
        // rate falls from 4800 to 1200 rpm per unit of u, and speed follows rpm in the fixed gear.
        rpm = 1500 + 3000 * (1.6 * u - 0.6 * u * u);
        speed = rpm / 1000 * klSimDrivePullGearKmhPer1000;
        pedal = 100;
    } else if (t < Ph::topGear) {
        const double u = (t - Ph::shift) / (Ph::topGear - Ph::shift);
        speed = 135;
        rpm = lerp(4500, speed / klSimDriveTopGearKmhPer1000 * 1000, u);
    } else if (t < Ph::coast) {
        const double u = (t - Ph::topGear) / (Ph::coast - Ph::topGear);
        speed = lerp(135, 140, u);
        rpm = speed / klSimDriveTopGearKmhPer1000 * 1000;
        pedal = 100;
    } else if (t < Ph::pause) {
        const double u = (t - Ph::coast) / (Ph::pause - Ph::coast);
        speed = lerp(140, 0, u);
        rpm = std::max(idleRpm, speed / klSimDriveTopGearKmhPer1000 * 1000); // clutch in near the end
    }
    return klSimEngineState(rpm, speed, pedal);
}
