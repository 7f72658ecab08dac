#include "store/PowerModel.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace KLPowerModel {

namespace {

double clamp01(double x)
{
    return x >= 0 ? std::min(x, 1.0) : 0.0; // NaN counts as nothing
}

bool finite(double a, double b)
{
    return std::isfinite(a) && std::isfinite(b);
}

KLPowerEstimate blend(double power, double torque, const KLPowerEstimate &previous, bool smooth)
{
    if (!smooth)
        return {power, torque, {}};
    return {0.45 * power + 0.55 * previous.powerCv, 0.45 * torque + 0.55 * previous.torqueNm, {}};
}

QString physicsTag(double massKg)
{
    // The mass as an integer; a mass no integer holds must not break the tag.
    const double whole = std::isfinite(massKg) ? std::trunc(massKg) : 0.0;
    const qint64 kg = qint64(std::clamp(whole, -9.0e18, 9.0e18));
    return QStringLiteral("PHYS %1kg").arg(kg);
}

// Road-load physics: the tractive force that the measured acceleration, the air drag and the
// rolling resistance need, over the drivetrain loss.
std::optional<KLPowerEstimate> physics(const KLPowerInputs &in, const KLPowerEstimate &previous,
                                       const KLDynoParams &p, bool smooth)
{
    const auto window = in.velocityWindow;
    if (window.empty())
        return std::nullopt;
    const KLVelocitySample &n = window.back();
    const KLVelocitySample *r = &window.front();
    for (const KLVelocitySample &s : window)
        if (n.t - s.t >= 0.45) {
            r = &s;
            break;
        }
    const double dt = n.t - r->t;
    if (!(dt >= 0.25))
        return std::nullopt;
    const double vAvg = (n.vMs + r->vMs) / 2.0;
    const double a = (n.vMs - r->vMs) / dt;
    if (!(vAvg * 3.6 > 12) || !(a > 0.2) || !(n.rpm > 800))
        return std::nullopt;

    const double m = p.massKg;
    const double k = dynamicRotationalInertia(in.gearKmhPer1000Rpm, p.rotationalInertia);
    const double force = m * k * a + 0.5 * p.airDensity * p.cd * p.frontalAreaM2 * vAvg * vAvg + m * p.crr * gravity;
    const double wheelW = std::max(vAvg * force, 0.0);
    const double loss = p.drivetrainLossPct / 100.0;
    const double engineW = loss < 0.35 ? wheelW / (1.0 - std::max(loss, 0.0)) : wheelW / 0.65;
    const double torque = engineW * 60.0 / (twoPi * n.rpm);
    const double power = engineW / wattsPerCv;
    if (!finite(power, torque))
        return std::nullopt; // an absurd profile: leave it to the other models
    KLPowerEstimate out = blend(power, torque, previous, smooth);
    out.source = physicsTag(m);
    return out;
}

// Fuel energy: the air mass (measured, or from manifold pressure) over the air-fuel ratio of the
// load, times the heating value and an efficiency that falls off at light load.
KLPowerEstimate fuelEnergy(const KLPowerInputs &in, const KLPowerEstimate &previous, const KLDynoParams &p,
                           bool smooth)
{
    double load = std::max(clamp01(in.pedalPct / 100.0),
                           clamp01(std::max((in.mapKpa - in.baroKpa) / 100.0, 0.0) / 1.6)); // full at 1.6 bar
    if (in.hasLiveLoad04)
        load = std::max(load, clamp01((in.engineLoadPct - 18.0) / 82.0));
    if (load <= 0.03)
        return {0, 0, QStringLiteral("IDLE")};
    const double b = clamp01((load - 0.03) / 0.97);

    const bool petrol = p.engineType.toLower() == QLatin1String("petrol");
    const double afr = petrol ? 14.7 - 2.5 * b : 55.0 - 38.2 * std::pow(b, 0.7);
    const double heatJPerG = petrol ? 43400.0 : 42800.0;
    const double efficiency = b / (b + 0.08) * (petrol ? 0.36 : 0.42);

    auto fromAir = [&](double airGps) {
        const double watts = heatJPerG * (airGps / afr) * efficiency;
        return std::pair{std::max(watts / wattsPerCv, 0.0), std::max(watts * 60.0 / (twoPi * in.rpm), 0.0)};
    };
    if (in.hasLiveMaf && in.mafGramsPerSec > 2) {
        const auto [power, torque] = fromAir(in.mafGramsPerSec);
        KLPowerEstimate out = blend(power, torque, previous, smooth);
        out.source = QStringLiteral("MAF LIVE");
        return out;
    }
    if (in.mapKpa > 70) {
        // Speed density: a 2.698-litre four-stroke at 88 % volumetric efficiency.
        const double airDensity = in.mapKpa * 1000.0 / (std::max(in.iatC + 273.15, 260.0) * 287.05);
        const double airGps = airDensity * (in.rpm / 120.0 * 0.002698 * 0.88) * 1000.0;
        const auto [power, torque] = fromAir(airGps);
        return {power, torque, QStringLiteral("MAP EST")};
    }
    return {};
}

KLPowerEstimate choose(const KLPowerInputs &in, const KLPowerEstimate &previous, const KLDynoParams &p)
{
    if (!(in.rpm >= 400)) // NaN too
        return {};
    if (in.pedalPct <= 1.5)
        return {0, 0, QStringLiteral("IDLE")};
    if (in.rpm < 880 && in.speedKmh < 5)
        return {0, 0, QStringLiteral("IDLE")};

    const bool smooth = previous.source.startsWith(QLatin1String("PHYS")) || previous.source == QLatin1String("MAF LIVE");
    if (in.pedalPct > 8)
        if (auto phys = physics(in, previous, p, smooth))
            return *phys;

    if (in.torqueFromPid62 && in.rpm > 400) {
        const double torque = std::max(in.torquePct / 100.0 * in.refTorqueNm, 0.0);
        return {torque * twoPi * in.rpm / 60.0 / wattsPerCv, torque, QStringLiteral("PID 0162")};
    }
    return fuelEnergy(in, previous, p, smooth);
}

} // namespace

double dynamicRotationalInertia(double r, double profileFactor)
{
    if (r <= 12)
        return 1.24;
    if (r <= 21)
        return 1.14;
    if (r <= 31)
        return profileFactor;
    if (r <= 42)
        return 1.04;
    return 1.025; // and a ratio that is not a number
}

KLPowerEstimate estimate(const KLPowerInputs &in, const KLPowerEstimate &previous, const KLDynoParams &profile)
{
    // A figure on screen is always a number: the blend reads it back next time.
    KLPowerEstimate safePrevious = previous;
    if (!finite(previous.powerCv, previous.torqueNm))
        safePrevious.powerCv = safePrevious.torqueNm = 0;
    KLPowerEstimate out = choose(in, safePrevious, profile);
    if (!std::isfinite(out.powerCv))
        out.powerCv = 0;
    if (!std::isfinite(out.torqueNm))
        out.torqueNm = 0;
    return out;
}

} // namespace KLPowerModel
