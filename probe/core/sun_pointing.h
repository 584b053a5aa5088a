// Automatic Sun pointing: a bang-bang rate law that turns the vessel's +z axis onto a point
// beside the Sun, with +y towards the Earth's side, and then holds that attitude.
#pragma once

#include "Orbitersdk.h"

namespace vantor::probe {

struct SunPointingParams {
    double accel;         // [rad/s^2] rate change per second
    double rate_limit;    // [rad/s]
    double target_offset; // [m] added to each global coordinate of the Sun's centre
    double align_factor;  // [-] align once every angle error is below this many rate steps
};

inline constexpr SunPointingParams kSunPointing{
    .accel = 0.017453292519943295 + 0.017453292519943295,
    .rate_limit = 0.017453292519943295 + 0.017453292519943295,
    .target_offset = 70000000.0,
    .align_factor = 5.0,
};

struct PointingCommand {
    bool valid;    // false: the geometry gives no plane (n or m of zero length)
    VECTOR3 omega; // [rad/s] commanded angular velocity, vessel axes
    bool align;    // every angle error is below the threshold
    VECTOR3 n;     // normal of the vessel-Earth-target plane, vessel axes (not normalised)
    VECTOR3 m;     // in that plane, at right angles to s, on the Earth's side
};

// One step of the rate law for the angular velocity omega, a step of h_s, the Sun target s
// and the Earth e, both in the vessel frame relative to the vessel [m].
PointingCommand SunPointingCommand(const VECTOR3 &omega, double h_s, const VECTOR3 &s, const VECTOR3 &e,
                                   const SunPointingParams &p);

// Euler angles of the target attitude from n, m and s in global axes; false when one of
// them has no direction or the result is not finite.
bool AlignmentAngles(const VECTOR3 &n_global, const VECTOR3 &m_global, const VECTOR3 &s_global,
                     VECTOR3 &arot);

} // namespace vantor::probe
