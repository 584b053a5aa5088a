#include "probe/craft/deployment.h"

#include <cmath>

#include "probe/core/constants.h"
#include "probe/craft/craft_lines.h"

namespace vantor::craft {

using vantor::probe::kPi;
using vantor::probe::kTwoPi;

double PanelExtension(double sun_distance_m, const DeployParams &p)
{
    const double e = sun_distance_m / p.au;
    if (e < p.min_extension) return p.min_extension;
    if (e > p.max_extension) return p.max_extension;
    return e;
}

bool StepPanels(int &status, double &proc, double extension, double dt_s, double &shown,
                const DeployParams &p)
{
    switch (status) {
    case kPanelDeploying:
        proc += p.panel_rate * dt_s;
        if (proc > extension) {
            proc = extension;
            status = kPanelDeployed;
        }
        shown = proc;
        return true;
    case kPanelDeployed:
        // proc keeps where the deployment ended; the visible extension follows the Sun.
        shown = extension;
        return true;
    case kPanelRetracting:
        proc -= p.panel_rate * dt_s;
        if (proc < 0) {
            proc = 0;
            status = kPanelStowed;
        }
        shown = proc;
        return true;
    default:
        return false;
    }
}

bool StepOneWay(int &status, double &proc, double rate, double dt_s, double &shown)
{
    if (status == kMoving) {
        proc += rate * dt_s;
        if (proc > 1) {
            proc = 1;
            status = kOut;
        }
        shown = proc;
        return true;
    }
    if (status == kOut) {
        shown = 1.0;
        return true;
    }
    return false;
}

double SunWingAngle(const VECTOR3 &sun_local)
{
    const double a = std::atan2(-sun_local.y, sun_local.z);
    return a < 0 ? a + kTwoPi : a;
}

int WingDirection(double rotate_proc, double sun_angle_rad, double dt_s, const DeployParams &p)
{
    const double d = sun_angle_rad - kTwoPi * rotate_proc; // [rad]
    int direction = 0;
    if ((d > 0 && d < kPi) || d < -kPi) direction = 1;
    if (d > kPi || (d > -kPi && d < 0)) direction = -1;
    // Inside one step's motion the wings jump onto the Sun angle.
    const double b = p.wing_turn_rate * dt_s; // [turn]
    if (std::fabs(d) < kTwoPi * b) direction = 0;
    return direction;
}

void TrackWings(double &rotate_proc, double sun_angle_rad, double dt_s, const DeployParams &p)
{
    const int direction = WingDirection(rotate_proc, sun_angle_rad, dt_s, p);
    const double b = p.wing_turn_rate * dt_s; // [turn]
    // With the Sun exactly opposite neither way is shorter: the wings stay where they are
    // rather than jump half a turn.
    const bool opposite = std::fabs(sun_angle_rad - kTwoPi * rotate_proc) == kPi;
    // A value just past an end is brought back into [0, 1] in the next step, without motion.
    if (rotate_proc > 1)
        rotate_proc -= 1;
    else if (rotate_proc < 0)
        rotate_proc += 1;
    else if (direction == 1)
        rotate_proc += b;
    else if (direction == -1)
        rotate_proc -= b;
    else if (!opposite)
        rotate_proc = sun_angle_rad / kTwoPi;
}

void TurnWingsBack(int &status, double &rotate_proc, double dt_s, const DeployParams &p)
{
    const double b = p.wing_turn_rate * dt_s; // [turn]
    if (rotate_proc < p.stow_split) {
        rotate_proc -= b;
        if (rotate_proc < 0) {
            rotate_proc = 0;
            status = kPanelRetracting;
        }
    } else {
        rotate_proc += b;
        if (rotate_proc > 1) {
            rotate_proc = 0;
            status = kPanelRetracting;
        }
    }
}

} // namespace vantor::craft
