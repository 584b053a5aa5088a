// The early design's deployables: the HGA, FPI arm and electric-field antennas follow the
// Sun's apparent size; the boom telescopes out once; the periscope rises, dwells, lowers.
#pragma once

#include "early/early_state.h"

namespace vantor::early {

struct DeployParams {
    double rate_per_s;         // [1/s]  motion of every deployable
    double hga_zero_deg;       // [deg]  apparent radius at which the HGA target reaches 0
    double fpi_zero_deg;       // [deg]  apparent radius at which the FPI target reaches 0
    double efant_base_deg;     // [deg]  antenna opening asked for at zero apparent radius
    double efant_slope;        // [deg/deg] further opening per degree of apparent radius
    double efant_full_deg;     // [deg]  opening at animation state 1
    double periscope_dwell_s;  // [s]
    double degrees_per_radian; // [deg/rad]
};
inline constexpr DeployParams kEarlyDeploy{0.1, 14.0, 28.0, 109.0, 4.0, 165.0, 10.0, 57.29577951308232};

// Targets from the Sun's apparent radius a_deg.
double HgaTarget(double a_deg);   // 1 - a/14, clamped to [0, 1]
double FpiTarget(double a_deg);   // 1 - a/28, clamped to [0, 1]
double EfantTarget(double a_deg); // (4 a + 109) / 165, capped at 1

// Moves p toward target by at most step, stopping exactly on it.
double TrackToward(double p, double target, double step);

// Which animations one step shows, in the order they are set.
struct AnimationShows {
    enum Index { kHga, kBoom, kEfant, kFpi, kPeriscope, kCount };
    bool set[kCount] = {};
    double state[kCount] = {}; // [-] 0..1
};

// One step of every deployable for a Sun of apparent radius a_deg and a step of dt_s.
AnimationShows AdvanceDeployables(EarlyState &s, double a_deg, double dt_s);

// Apparent radius of the Sun seen from the vessel [deg]; false when the host has no "Sun"
// or the geometry gives no finite angle.
bool SunApparentRadius(const VESSEL &v, double &a_deg);

// The per-step deployables of the early design: the Sun's apparent size, then the
// deployables, then their animations. Without a Sun every state stays as it is.
void EarlyDeploymentStep(const VESSEL &v, EarlyState &s, double dt_s);

} // namespace vantor::early
