// The host's units and tolerances, shared by the simulator and every front end. (The modules
// keep their own constants: the probe's astronomical unit differs from the IAU's in the
// tenth digit.)
#pragma once

namespace vantor::sim {

inline constexpr double kAu = 149597870700.0;           // [m]   astronomical unit (IAU 2012)
inline constexpr double kDegree = 0.017453292519943295; // [rad] one degree
inline constexpr double kDay = 86400.0;                 // [s]   one day of MJD
// Comparisons of simulated time with a requested time allow this much, so that sums of
// 0.02 s frames land where a person expects.
inline constexpr double kTimeTolerance = 1e-9; // [s]

} // namespace vantor::sim
