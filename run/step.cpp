/*
 * Guards the run's arithmetic: CheckStep refuses a step before it is flown, and CheckFiniteState
 * stops a run whose state has gone bad after a frame. The two share no state. The first throws
 * sim::Error, for bad input, and the second Failure, for a fault while running.
 */
#include "run/step.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "cli/text.h"

namespace vantor::run {

using cli::Failure;
using cli::Fmt;
using cli::Format;

void CheckStep(double frame_s, double warp, double t_from, double t_to, double mjd_at_zero,
               std::string_view what)
{
    const std::string w(what);
    const double dt = frame_s * warp; // [s]
    const std::string step =
        "the step of " + Format(frame_s) + " s x " + Format(warp) + " = " + Format(dt) + " s";
    // Must come first: a NaN compares false in both range checks below and would pass them.
    if (!std::isfinite(dt)) throw sim::Error(w + ": " + step + " is not a finite length");
    if (dt <= 0) throw sim::Error(w + ": " + step + " is too short to count");
    if (dt > kMaxStep)
        throw sim::Error(w + ": " + step + " is longer than the longest allowed, " + Format(kMaxStep) +
                         " s (a day)");
    // Rounding is coarsest at the largest time; t grows, so the end of the run is the worst case.
    const double t = std::max(std::fabs(t_from), std::fabs(t_to));
    const double mjd = mjd_at_zero + t / 86400.0; // [d]
    if (!std::isfinite(t + dt) || !std::isfinite(mjd) || !std::isfinite(mjd + dt / 86400.0))
        throw sim::Error(w + ": " + step + " takes the time past what can be counted");
    if (t + dt == t)
        throw sim::Error(w + ": " + step + " is lost in the rounding of the time at t = " + Format(t) + " s");
    // The date is usually the tighter limit. Near MJD 52000 neighbouring doubles are about 7.3e-12
    // days, or 0.63 microseconds, apart, so a step below roughly 0.3 microseconds rounds away.
    if (mjd + dt / 86400.0 == mjd)
        throw sim::Error(w + ": " + step + " is lost in the rounding of the date at MJD " +
                         Fmt("%.10f", mjd) + " (the run would stand still)");
}

void CheckFiniteState(const sim::Simulation &sim)
{
    if (const std::optional<sim::NonFiniteState> bad = sim.FindNonFiniteState())
        throw Failure(bad->Message() + " at t = " + Format(sim.SimTime()) + " s; the run stops");
}

} // namespace vantor::run
