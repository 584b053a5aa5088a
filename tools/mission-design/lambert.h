// Two-body arcs for the first guess of the trajectory: Lambert's problem and conic
// elements, in a right-handed frame (any units consistent with mu).
#pragma once

#include "OrbiterAPI.h"

namespace vantor::design {

struct LambertArc {
    bool ok = false;
    VECTOR3 v1{}, v2{}; // velocities at the two ends
};

// The prograde single-revolution arc from r1 to r2 in tof (universal variables, the
// Stumpff functions, bisection on z): robust rather than fast, for a coarse scan.
LambertArc Lambert(const VECTOR3 &r1, const VECTOR3 &r2, double tof, double mu);

// Periapsis and apoapsis distance and period of the conic through (r, v); apoapsis and
// period are infinite on an open orbit.
struct Conic {
    double periapsis, apoapsis, period, energy;
};
Conic ConicOf(const VECTOR3 &r, const VECTOR3 &v, double mu);

// Right-handed cross product (the binding's crossp is the same formula; named here for
// the reader of the design code).
inline VECTOR3 Cross(const VECTOR3 &a, const VECTOR3 &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline VECTOR3 Unit(const VECTOR3 &a)
{
    return a / length(a);
}

} // namespace vantor::design
