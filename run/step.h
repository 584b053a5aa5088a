// Checks on the flight itself: the step length (frame x warp) the run will take, before it
// flies, and the vessels' state after every frame.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/files.h"
#include "sim/simulation.h"

namespace vantor::run {

// The longest step a run may take: the integrators and the modules assume a frame of at
// most a day; longer ones give nonsense, not an error.
inline constexpr double kMaxStep = 86400.0; // [s]

// Refuses (sim::Error naming `what`, e.g. "--warp" or "run.script:3") a frame length and
// time acceleration whose step exceeds kMaxStep, is not finite, takes t or the MJD past
// what a double holds, or is lost in the rounding of t or of the MJD at any time from
// t_from to t_to (the step is then taken as nothing and the run never ends or stands still).
// mjd_at_zero is the MJD at t = 0. For the run command, and for a server's client asking
// for a warp.
void CheckStep(double frame_s, double warp, double t_from, double t_to, double mjd_at_zero,
               std::string_view what);

// After a frame: Failure naming the vessel and the quantity when a position, velocity,
// attitude, rate or mass is not finite.
void CheckFiniteState(const sim::Simulation &sim);

} // namespace vantor::run
