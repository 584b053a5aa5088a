#include "step.h"

#include <algorithm>
#include <cmath>

#include "text.h"

namespace vantor::cli {

void CheckStep(double frame_s, double warp, double t_from, double t_to, double mjd_at_zero,
               std::string_view what)
{
    const std::string w(what);
    const double dt = frame_s * warp; // [s]
    const std::string step =
        "the step of " + Format(frame_s) + " s x " + Format(warp) + " = " + Format(dt) + " s";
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
    if (mjd + dt / 86400.0 == mjd)
        throw sim::Error(w + ": " + step + " is lost in the rounding of the date at MJD " +
                         Fmt("%.10f", mjd) + " (the run would stand still)");
}

void FiniteStateCheck::operator()(const sim::Simulation &sim)
{
    std::vector<std::string> names = sim.VesselNames();
    if (names != names_) {
        // Vessels are added at the end: only the new ones are looked up.
        const bool appended =
            names.size() >= names_.size() && std::equal(names_.begin(), names_.end(), names.begin());
        if (!appended) vessels_.clear();
        for (size_t i = vessels_.size(); i < names.size(); ++i)
            vessels_.push_back(sim.Vessel(names[i]));
        names_ = std::move(names);
    }
    auto finite = [](const VECTOR3 &v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    };
    for (size_t i = 0; i < vessels_.size(); ++i) {
        const VESSEL *v = vessels_[i];
        if (v == nullptr) continue;
        VECTOR3 pos{}, vel{}, arot{}, avel{};
        v->GetGlobalPos(pos);
        v->GetGlobalVel(vel);
        v->GetGlobalOrientation(arot);
        v->GetAngularVel(avel);
        // Named in the order a fault spreads: a spin into the attitude, the attitude into
        // the thrust and the velocity, the velocity into the position.
        const char *bad = !finite(avel)                  ? "angular velocity"
                          : !finite(arot)                ? "attitude"
                          : !finite(vel)                 ? "velocity"
                          : !finite(pos)                 ? "position"
                          : !std::isfinite(v->GetMass()) ? "mass"
                                                         : nullptr;
        if (bad)
            throw Failure("vessel " + Quote(names_[i]) + ": its " + bad +
                          " is not finite at t = " + Format(sim.SimTime()) + " s; the run stops");
    }
}

} // namespace vantor::cli
