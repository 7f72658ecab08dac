/*
 * Estimates a power curve from one pull of rpm samples over time. pullGearRatio finds the pull's
 * km/h per 1000 rpm; compute turns each rpm into road speed and fits a line of speed against time
 * over the window that windows gives each interior sample. The profile's inertia, aero and rolling
 * loads turn the fitted speed and acceleration into wheel power, then engine power after
 * drivetrain loss. The points are sorted by rpm and findPeaks picks the highest power and torque.
 */
#include "store/DynoCurve.h"

#include "store/PowerModel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
using KLPowerModel::gravity;
using KLPowerModel::twoPi;
using KLPowerModel::wattsPerCv;

bool nonDecreasing(std::span<const KLDynoRawSample> s)
{
    // A NaN time fails the test too, which sends the samples to the outright search.
    for (size_t i = 1; i < s.size(); ++i)
        if (!(s[i].t >= s[i - 1].t))
            return false;
    return true;
}
} // namespace

std::vector<KLDynoCurve::Window> KLDynoCurve::windows(std::span<const KLDynoRawSample> s)
{
    const qsizetype n = qsizetype(s.size());
    // Sample times are whole milliseconds as epoch seconds, where 0.3 s apart often computes as
    // 0.29999995: a microsecond's tolerance keeps such a sample in the window it belongs to.
    const double w = KLDynoCurve::halfWindowSeconds - 1e-6;
    // Only interior samples 1 to n-2 get a window; the first and last entries stay as constructed.
    std::vector<Window> out(size_t(std::max<qsizetype>(n, 0)));
    if (nonDecreasing(s)) {
        // Time only moves forward, so both bounds only move forward: one pass, as the poll loop's
        // samples always are.
        qsizetype b = 0;
        qsizetype a = 1;
        for (qsizetype i = 1; i <= n - 2; ++i) {
            // b ends at the latest earlier sample at least w before i, or stays 0 when there is
            // none; a likewise ends at the earliest later one at least w after, else n-1.
            while (b + 1 <= i - 1 && s[size_t(i)].t - s[size_t(b + 1)].t >= w)
                ++b;
            a = std::max(a, i + 1);
            while (a <= n - 2 && !(s[size_t(a)].t - s[size_t(i)].t >= w))
                ++a;
            out[size_t(i)] = {b, a};
        }
        return out;
    }
    // A clock that stepped back: search each window outright.
    for (qsizetype i = 1; i <= n - 2; ++i) {
        qsizetype b = 0;
        for (qsizetype j = i - 1; j >= 1; --j)
            if (s[size_t(i)].t - s[size_t(j)].t >= w) {
                b = j;
                break;
            }
        qsizetype a = n - 1;
        for (qsizetype j = i + 1; j <= n - 2; ++j)
            if (s[size_t(j)].t - s[size_t(i)].t >= w) {
                a = j;
                break;
            }
        out[size_t(i)] = {b, a};
    }
    return out;
}

double KLDynoCurve::pullGearRatio(std::span<const KLDynoRawSample> samples, const KLDynoParams &params)
{
    std::vector<double> ratios;
    ratios.reserve(samples.size());
    for (const auto &s : samples) {
        if (!(s.rpm >= 1000 && s.speedMs >= 5))
            continue;
        // At 20 m/s and 3000 rpm, 72 km/h over 3 gives 24 km/h per 1000 rpm; ratios outside 8 to
        // 65 are dropped.
        const double r = s.speedMs * 3.6 / (s.rpm / 1000.0);
        if (r >= 8 && r <= 65)
            ratios.push_back(r);
    }
    // With no usable sample the profile's ratio stands.
    if (ratios.empty())
        return params.gearKmhPer1000Rpm;
    const auto middle = ratios.begin() + ptrdiff_t(ratios.size() / 2);
    // nth_element leaves the median at middle, the upper of the two middle values for an even
    // count.
    std::nth_element(ratios.begin(), middle, ratios.end());
    return *middle;
}

KLDynoCurve::Result KLDynoCurve::compute(std::span<const KLDynoRawSample> s, const KLDynoParams &p)
{
    Result result;
    const qsizetype n = qsizetype(s.size());
    const double g = pullGearRatio(s, p);
    result.gearKmhPer1000Rpm = g;
    // Fewer than three samples leave no interior sample to fit, so only the ratio is returned.
    if (n < 3)
        return result;

    std::vector<double> v(static_cast<size_t>(n));
    for (qsizetype j = 0; j < n; ++j)
        v[size_t(j)] = g * s[size_t(j)].rpm / 1000.0 / 3.6;

    const double A = p.massKg * KLPowerModel::dynamicRotationalInertia(g, p.rotationalInertia);
    const double B = 0.5 * p.airDensity * p.cd * p.frontalAreaM2;
    const double C = p.massKg * gravity * p.crr;
    const double loss = p.drivetrainLossPct / 100.0;
    // A loss of 15 % gives 0.85; a loss of 35 % or more, or NaN, gives 0.65, and a negative one
    // gives 1.
    const double D = loss < 0.35 ? 1.0 - std::max(loss, 0.0) : 0.65;
    const double minRpm = 0.9 * p.minRpm;

    const std::vector<Window> bounds = windows(s);
    result.points.reserve(n - 2);
    for (qsizetype i = 1; i <= n - 2; ++i) {
        const double ti = s[size_t(i)].t;
        const double rpm = s[size_t(i)].rpm;
        if (!(rpm >= minRpm))
            continue;
        const auto [b, a] = bounds[size_t(i)];
        // A window spanning 0.08 s or less is skipped.
        if (!(s[size_t(a)].t - s[size_t(b)].t > 0.08))
            continue;
        // Times relative to the sample itself: epoch seconds squared would swamp the fit.
        const double m = double(a - b + 1);
        double sumT = 0, sumV = 0;
        for (qsizetype j = b; j <= a; ++j) {
            sumT += s[size_t(j)].t - ti;
            sumV += v[size_t(j)];
        }
        const double tMean = sumT / m;
        const double vMean = sumV / m;
        double sxx = 0, sxy = 0;
        for (qsizetype j = b; j <= a; ++j) {
            const double dt = (s[size_t(j)].t - ti) - tMean;
            sxx += dt * dt;
            sxy += dt * (v[size_t(j)] - vMean);
        }
        if (!(sxx > 1e-6))
            continue;
        const double alpha = sxy / sxx;
        // alpha is the least-squares slope, the acceleration in m/s², and vf is the fitted speed
        // at the sample's own time, where relative time is 0.
        const double vf = vMean + alpha * (0.0 - tMean);
        // Only an acceleration above 0.08 m/s² at more than 5 m/s gives a point.
        if (!(alpha > 0.08 && vf > 5))
            continue;
        // Wheel power is speed times the rolling, inertial and aero forces, floored at 0.
        const double wheel = std::max(vf * (C + A * alpha + B * vf * vf), 0.0);
        const double power = wheel / D;
        // A profile value that is not a number gives no curve rather than a curve of NaN.
        if (!std::isfinite(power))
            continue;
        // Power in CV and kW; torque is power over angular speed with rpm floored at 400, so 100
        // kW at 4000 rpm gives about 239 Nm.
        result.points.append({rpm, power / wattsPerCv, power / 1000.0, power * 60.0 / (twoPi * std::max(rpm, 400.0)),
                              vf * 3.6});
    }

    // A pull's rpm only rises, so the points are usually in order already.
    const auto byRpm = [](const KLDynoPoint &x, const KLDynoPoint &y) { return x.rpm < y.rpm; };
    if (!std::is_sorted(result.points.cbegin(), result.points.cend(), byRpm))
        std::stable_sort(result.points.begin(), result.points.end(), byRpm);
    findPeaks(result);
    return result;
}

void KLDynoCurve::findPeaks(Result &result)
{
    result.peakPower = {};
    result.peakTorque = {};
    for (qsizetype k = 0; k < result.points.size(); ++k) {
        const KLDynoPoint &pt = result.points.at(k);
        // The first point seeds both peaks, and the strict comparison keeps the lowest-rpm point
        // on a tie; no points leave both peaks default.
        if (k == 0 || pt.hp > result.peakPower.hp)
            result.peakPower = pt;
        if (k == 0 || pt.nm > result.peakTorque.nm)
            result.peakTorque = pt;
    }
}
