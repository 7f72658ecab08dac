#pragma once
#include "store/DynoRecords.h"

#include <QString>

#include <span>

// One sample of the velocity window the physics estimate differentiates: time (epoch seconds),
// road speed (m/s) and rpm.
struct KLVelocitySample {
    double t = 0;
    double vMs = 0;
    double rpm = 0;
};

// The live figures the estimate reads.
struct KLPowerInputs {
    double rpm = 0;
    double speedKmh = 0;
    double pedalPct = 0;
    std::span<const KLVelocitySample> velocityWindow; // oldest first, no entry older than 1.2 s
    double gearKmhPer1000Rpm = 26.5;
    bool torqueFromPid62 = false;
    double torquePct = 0;
    double refTorqueNm = 450;
    double mapKpa = 101.3;
    double baroKpa = 101.3;
    bool hasLiveLoad04 = false;
    double engineLoadPct = 0;
    bool hasLiveMaf = false;
    double mafGramsPerSec = 0;
    double iatC = 0;
};

// One live power and torque estimate and the model that made it ("STANDBY", "IDLE",
// "PHYS 1990kg", "PID 0162", "MAF LIVE", "MAP EST").
struct KLPowerEstimate {
    double powerCv = 0;
    double torqueNm = 0;
    QString source = QStringLiteral("STANDBY");
    bool operator==(const KLPowerEstimate &) const = default;
};

namespace KLPowerModel {

inline constexpr double gravity = 9.80665;   // m/s²
inline constexpr double wattsPerCv = 735.49875;
inline constexpr double twoPi = 6.283185307179586;

// The first model that applies: standby, idle, road-load physics from the measured acceleration,
// the ECU's actual torque, then fuel energy from air flow or manifold pressure. `previous` is the
// estimate on screen: the physics and air-flow figures are blended with it while it came from
// one of those two models. Never returns a NaN or an infinity.
KLPowerEstimate estimate(const KLPowerInputs &in, const KLPowerEstimate &previous, const KLDynoParams &profile);

// The rotating-mass factor for a gear ratio (km/h at 1000 rpm); the profile's own factor covers
// the middle gears.
double dynamicRotationalInertia(double kmhPer1000, double profileFactor);

} // namespace KLPowerModel
