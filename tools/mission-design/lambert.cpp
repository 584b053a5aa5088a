/*
 * Solves for the conic between two positions in a given flight time, and reads orbit elements off
 * a single state. Lambert bisects on the universal variable z, with the Stumpff functions covering
 * ellipse, parabola and hyperbola in one formula, then gets both end velocities from the Lagrange
 * coefficients. Callers must test ok before using them.
 */
#include "tools/mission-design/lambert.h"

#include <algorithm>
#include <cmath>

namespace vantor::design {

namespace {

double StumpffC(double z)
{
    if (z > 1e-8) return (1 - std::cos(std::sqrt(z))) / z;
    if (z < -1e-8) return (std::cosh(std::sqrt(-z)) - 1) / (-z);
    // The closed forms tend to 0/0 at z = 0, the parabola, so the series takes over there.
    return 0.5 - z / 24;
}

double StumpffS(double z)
{
    if (z > 1e-8) {
        const double s = std::sqrt(z);
        return (s - std::sin(s)) / (s * s * s);
    }
    if (z < -1e-8) {
        const double s = std::sqrt(-z);
        return (std::sinh(s) - s) / (s * s * s);
    }
    return 1.0 / 6 - z / 120;
}

} // namespace

LambertArc Lambert(const VECTOR3 &r1v, const VECTOR3 &r2v, double tof, double mu)
{
    LambertArc out;
    const double r1 = length(r1v), r2 = length(r2v);
    double dtheta = std::acos(std::clamp(dotp(r1v, r2v) / (r1 * r2), -1.0, 1.0));
    // A 90 degree separation with negative z becomes a 270 degree transfer.
    if (Cross(r1v, r2v).z < 0) dtheta = 2 * M_PI - dtheta; // prograde about +z
    const double a = std::sin(dtheta) * std::sqrt(r1 * r2 / (1 - std::cos(dtheta)));
    // With dtheta = 0 the product above is 0 times infinity, a NaN, caught here.
    if (!std::isfinite(a) || a == 0) return out;
    auto y = [&](double z) { return r1 + r2 + a * (z * StumpffS(z) - 1) / std::sqrt(StumpffC(z)); };
    auto f = [&](double z) {
        const double yz = y(z);
        return std::pow(yz / StumpffC(z), 1.5) * StumpffS(z) + a * std::sqrt(yz) - std::sqrt(mu) * tof;
    };
    // The time grows with z; below the lowest z with y > 0 there is no arc.
    double lo = -4 * M_PI * M_PI, hi = 4 * M_PI * M_PI - 1e-9;
    while (y(lo) < 0 && lo < hi)
        lo += 0.1;
    // Written negated so that a NaN at either end also fails, as does a flight time outside the
    // bracket.
    if (!(f(lo) < 0 && f(hi) > 0)) return out;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (f(mid) < 0 ? lo : hi) = mid;
    }
    const double z = 0.5 * (lo + hi), yz = y(z);
    const double ff = 1 - yz / r1, g = a * std::sqrt(yz / mu), gdot = 1 - yz / r2;
    out.v1 = (r2v - r1v * ff) / g;
    out.v2 = (r2v * gdot - r1v) / g;
    out.ok = true;
    return out;
}

Conic ConicOf(const VECTOR3 &r, const VECTOR3 &v, double mu)
{
    const double rr = length(r), energy = dotp(v, v) / 2 - mu / rr;
    const VECTOR3 h = Cross(r, v);
    const VECTOR3 e = Cross(v, h) / mu - r / rr;
    const double ecc = length(e), p = dotp(h, h) / mu;
    // p / (1 + e) holds for open orbits too, which keep the infinite apoapsis and period.
    Conic c{p / (1 + ecc), INFINITY, INFINITY, energy};
    if (energy < 0) {
        const double sma = -mu / (2 * energy);
        c.apoapsis = sma * (1 + ecc);
        c.period = 2 * M_PI * std::sqrt(sma * sma * sma / mu);
    }
    return c;
}

} // namespace vantor::design
