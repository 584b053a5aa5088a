/*
 * Moves the deployables by one time step and shows the result on the vessel. EarlyDeploymentStep
 * gets the Sun's apparent radius, lets AdvanceDeployables update EarlyState, then sets the
 * animations it marked. AdvanceDeployables makes no host calls. It never starts a stowed
 * deployable: that takes a key command or a loaded status.
 */
#include "early/deployables.h"

#include <algorithm>
#include <cmath>

namespace vantor::early {

namespace {

constexpr const DeployParams &P = kEarlyDeploy;

// Fixed-rate sequence toward 1; returns true in the step it arrives.
bool Extend(double &proc, double dt_s)
{
    // At 0.1 per second a full stroke takes about 10 s. Landing exactly on 1.0 does not count as
    // arrival; the next step with time in it does.
    proc += P.rate_per_s * dt_s;
    if (proc > 1.0) {
        proc = 1.0;
        return true;
    }
    return false;
}

} // namespace

double HgaTarget(double a_deg)
{
    // At 7 degrees the target is 0.5; from 14 degrees up it is 0.
    return std::clamp(1.0 - a_deg / P.hga_zero_deg, 0.0, 1.0);
}

double FpiTarget(double a_deg)
{
    return std::clamp(1.0 - a_deg / P.fpi_zero_deg, 0.0, 1.0);
}

double EfantTarget(double a_deg)
{
    // T = (4 A + 109) / 165, no lower clamp
    const double t = (P.efant_slope * a_deg + P.efant_base_deg) / P.efant_full_deg;
    // The cap is reached at 14 degrees, (56 + 109) / 165 = 1. An angle of zero gives about 0.66,
    // so only a negative angle below -27.25 could bring it under 0.
    return t > 1.0 ? 1.0 : t;
}

double TrackToward(double p, double target, double step)
{
    // From 0.50 toward 0.53 with a step of 0.1 the result is 0.53, so p does not swing around its
    // target.
    if (target > p) {
        p += step;
        if (p > target) p = target;
    } else if (target < p) {
        p -= step;
        if (p < target) p = target;
    }
    return p;
}

AnimationShows AdvanceDeployables(EarlyState &s, double a_deg, double dt_s)
{
    AnimationShows out;
    auto show = [&out](AnimationShows::Index i, double state) {
        out.set[i] = true;
        out.state[i] = state;
    };
    const double g = P.rate_per_s * dt_s;

    if (s.hga_status == kTracking) {
        s.hga_proc = TrackToward(s.hga_proc, HgaTarget(a_deg), g);
        show(AnimationShows::kHga, s.hga_proc);
    }

    if (s.boom_status == kBoomExtending) {
        if (Extend(s.boom_proc, dt_s)) s.boom_status = kBoomExtended;
        show(AnimationShows::kBoom, s.boom_proc);
    } else if (s.boom_status == kBoomExtended) {
        // Shown as 1.0 whatever boom_proc holds, so a boom loaded as extended is drawn fully out.
        show(AnimationShows::kBoom, 1.0);
    }

    if (s.efant_status == kTracking) {
        s.efant_proc = TrackToward(s.efant_proc, EfantTarget(a_deg), g);
        show(AnimationShows::kEfant, s.efant_proc);
    }

    if (s.fpi_status == kTracking) {
        s.fpi_proc = TrackToward(s.fpi_proc, FpiTarget(a_deg), g);
        show(AnimationShows::kFpi, s.fpi_proc);
    }

    switch (s.periscope_status) {
    case kPeriscopeRaising:
        if (Extend(s.periscope_proc, dt_s)) s.periscope_status = kPeriscopeRaised;
        show(AnimationShows::kPeriscope, s.periscope_proc);
        break;
    case kPeriscopeRaised:
        // The timer is reset only when the dwell runs out, so an early lowering keeps
        // the time already spent raised.
        s.periscope_timer += dt_s;
        // With steps of 4 s the timer reads 4, 8, 12, so lowering is ordered in the third step and
        // the movement begins in the one after.
        if (s.periscope_timer > P.periscope_dwell_s) {
            s.periscope_status = kPeriscopeLowering;
            s.periscope_timer = 0.0;
        }
        show(AnimationShows::kPeriscope, 1.0);
        break;
    case kPeriscopeLowering:
        // Starts from the current position, so a periscope called back halfway up comes down from
        // there.
        s.periscope_proc -= g;
        if (s.periscope_proc < 0.0) {
            s.periscope_proc = 0.0;
            s.periscope_status = kPeriscopeDown;
        }
        show(AnimationShows::kPeriscope, s.periscope_proc);
        break;
    default:
        break;
    }
    return out;
}

bool SunApparentRadius(const VESSEL &v, double &a_deg)
{
    char name[8] = "Sun";
    OBJHANDLE sun = oapiGetGbodyByName(name);
    if (sun == nullptr) return false;
    VECTOR3 sun_global{0.0, 0.0, 0.0};
    oapiGetGlobalPos(sun, &sun_global);
    VECTOR3 sun_local{0.0, 0.0, 0.0};
    v.Global2Local(sun_global, sun_local);
    // Changing to the vessel's frame keeps lengths, so this is the distance from the vessel's
    // origin to the Sun's centre.
    const double d_m = length(sun_local);
    const double r_m = oapiGetSize(sun);
    // A = atan2(R, D) in degrees
    const double a = std::atan2(r_m, d_m) * P.degrees_per_radian;
    if (!std::isfinite(a)) return false;
    a_deg = a;
    return true;
}

void EarlyDeploymentStep(const VESSEL &v, EarlyState &s, double dt_s)
{
    double a_deg = 0.0;
    if (!SunApparentRadius(v, a_deg)) return;
    const AnimationShows shows = AdvanceDeployables(s, a_deg, dt_s);
    // Must follow the order of AnimationShows::Index, where the antennas come before the FPI arm;
    // the animations are created the other way round.
    const UINT ids[AnimationShows::kCount] = {s.anim_hga, s.anim_boom, s.anim_efant, s.anim_fpi,
                                              s.anim_periscope};
    for (int i = 0; i < AnimationShows::kCount; ++i)
        if (shows.set[i]) v.SetAnimation(ids[i], shows.state[i]);
}

} // namespace vantor::early
