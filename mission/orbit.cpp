/*
 * Derives conic-orbit figures from one position and velocity about a central body, treating that
 * body's pull as the only one. Each public function first gets the eccentricity vector and
 * semi-major axis from Elements and then branches on whether the path is open. OrbitThroughPlanet
 * joins two such solutions, turning the planet-relative hyperbola into a departure velocity that
 * OrbitAboutSun then evaluates. Nothing is stored between calls; positions, velocities and mu must
 * share units, and mu must be nonzero.
 */
#include "mission/orbit.h"

#include <algorithm>
#include <cmath>

namespace vantor::mission {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The same formula in any handedness: only products of two cross products enter below.
VECTOR3 Cross(const VECTOR3 &a, const VECTOR3 &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Dot(const VECTOR3 &a, const VECTOR3 &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

double Norm(const VECTOR3 &a)
{
    return std::sqrt(Dot(a, a));
}

VECTOR3 Scale(const VECTOR3 &a, double k)
{
    return {a.x * k, a.y * k, a.z * k};
}

VECTOR3 Sum(const VECTOR3 &a, const VECTOR3 &b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

// Eccentricity vector and semi-major axis (negative on a hyperbola).
void Elements(const VECTOR3 &r, const VECTOR3 &v, double mu, VECTOR3 &e, double &a)
{
    const double rr = Norm(r);
    const VECTOR3 h = Cross(r, v);
    e = Sum(Scale(Cross(v, h), 1 / mu), Scale(r, -1 / rr));
    a = 1 / (2 / rr - Dot(v, v) / mu);
}

} // namespace

SunOrbit OrbitAboutSun(const VECTOR3 &pos, const VECTOR3 &vel, double mu_sun)
{
    VECTOR3 ev{};
    double a = 0;
    Elements(pos, vel, mu_sun, ev, a);
    const double e = Norm(ev);
    const VECTOR3 h = Cross(pos, vel);
    SunOrbit o;
    // The h^2/mu form holds for ellipse, parabola and hyperbola alike, whereas a (1 - e) breaks
    // down as a grows without limit.
    o.perihelion_m = Dot(h, h) / mu_sun / (1 + e);
    o.bound = a > 0 && e < 1;
    if (o.bound) {
        o.aphelion_m = a * (1 + e);
        o.period_s = 2 * kPi * std::sqrt(a * a * a / mu_sun);
    }
    return o;
}

SunOrbit OrbitThroughPlanet(const VECTOR3 &rel_pos, const VECTOR3 &rel_vel, double mu_planet,
                            const VECTOR3 &planet_pos, const VECTOR3 &planet_vel, double mu_sun)
{
    VECTOR3 ev{};
    double a = 0;
    Elements(rel_pos, rel_vel, mu_planet, ev, a);
    const double e = Norm(ev);
    // Without a hyperbola there is no outgoing asymptote, so the answer falls back to the planet's
    // own orbit.
    if (!(a < 0 && e > 1)) return OrbitAboutSun(planet_pos, planet_vel, mu_sun);
    // Outgoing asymptote: (-p + sqrt(e^2 - 1) q) / e, p towards periapsis, q the direction
    // of motion there.
    const VECTOR3 p = Scale(ev, 1 / e);
    const VECTOR3 hq = Cross(Cross(rel_pos, rel_vel), p);
    const VECTOR3 q = Scale(hq, 1 / Norm(hq));
    const VECTOR3 out = Scale(Sum(Scale(p, -1), Scale(q, std::sqrt(e * e - 1))), 1 / e);
    const double vinf = std::sqrt(-mu_planet / a);
    // The departure starts at the planet's centre, neglecting the vessel's offset from it.
    return OrbitAboutSun(planet_pos, Sum(planet_vel, Scale(out, vinf)), mu_sun);
}

Flyby FlybyOf(const VECTOR3 &rel_pos, const VECTOR3 &rel_vel, double mu)
{
    VECTOR3 ev{};
    double a = 0;
    Elements(rel_pos, rel_vel, mu, ev, a);
    const double e = Norm(ev), r = Norm(rel_pos);
    Flyby f;
    f.open = a < 0 && e > 1;
    if (!f.open) return f;
    // Both factors are negative here: a = -10000 km and e = 1.5 give 5000 km.
    f.periapsis_m = a * (1 - e);
    f.vinf = std::sqrt(-mu / a);
    f.periapsis_speed = std::sqrt(f.vinf * f.vinf + 2 * mu / f.periapsis_m);
    // Hyperbolic anomaly: r = a (1 - e cosh F), its sign that of r.v.
    const double big_f = std::acosh(std::max(1.0, (1 - r / a) / e)) * (Dot(rel_pos, rel_vel) < 0 ? -1 : 1);
    const double mean = e * std::sinh(big_f) - big_f;
    // Inbound, r.v < 0 makes the mean anomaly negative, so the time is positive before periapsis
    // and negative after it.
    f.to_periapsis_s = -mean / std::sqrt(mu / (-a * a * a));
    return f;
}

} // namespace vantor::mission
