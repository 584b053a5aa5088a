// The probe's deployment sequences: the solar wings, whose extension follows the Sun
// distance and whose rotation tracks the Sun, the boom, the antennas and the cover.
#pragma once

#include "Orbitersdk.h"

namespace vantor::craft {

struct DeployParams {
    double au;             // [m]     divisor of the Sun distance
    double min_extension;  // [-]     panel extension at 0.1 AU and closer
    double max_extension;  // [-]     at 1 AU and beyond
    double panel_rate;     // [1/s]   extend and retract
    double boom_rate;      // [1/s]
    double antenna_rate;   // [1/s]
    double cover_rate;     // [1/s]
    double wing_turn_rate; // [turn/s]
    double stow_split;     // [turn]  below: the wings turn back, at or above: on through 1
};

inline constexpr DeployParams kDeploy{149597870690.95932, 0.1, 1.0, 0.1, 0.1, 0.5, 1.0, 0.04, 0.5};

// Panel extension e from the distance to the Sun [m].
double PanelExtension(double sun_distance_m, const DeployParams &p = kDeploy);

// The solar panels by panel_status 1, 2 or 3. True when the animation is to be shown at
// `shown`.
bool StepPanels(int &status, double &proc, double extension, double dt_s, double &shown,
                const DeployParams &p = kDeploy);

// A one-way sequence (boom, antennas, cover): 1 moves at `rate` up to 1 and becomes 2; 2 is
// shown at 1. True when the animation is to be shown at `shown`.
bool StepOneWay(int &status, double &proc, double rate, double dt_s, double &shown);

// Angle of the Sun about the vessel's x axis, atan2(-y, z) in [0, 2 pi) [rad].
double SunWingAngle(const VECTOR3 &sun_local);

// Direction of the wings' turn towards the Sun angle a by the shorter way, -1, 0 or +1.
int WingDirection(double rotate_proc, double sun_angle_rad, double dt_s, const DeployParams &p = kDeploy);

// One step of Sun tracking on rotate_proc (panel_status 2). Without a direction the wings
// jump onto the Sun angle, except with the Sun exactly opposite them, where they stay.
void TrackWings(double &rotate_proc, double sun_angle_rad, double dt_s, const DeployParams &p = kDeploy);

// One step of the wings' return to the stowed angle (panel_status 4); sets status 3 once
// they have passed an end.
void TurnWingsBack(int &status, double &rotate_proc, double dt_s, const DeployParams &p = kDeploy);

} // namespace vantor::craft
