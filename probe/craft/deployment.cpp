#include "deployment.h"

#include <cmath>

#include "core/constants.h"
#include "vantor_flight.h"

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
    case 1:
        proc += p.panel_rate * dt_s;
        if (proc > extension) {
            proc = extension;
            status = 2;
        }
        shown = proc;
        return true;
    case 2:
        // proc keeps where the deployment ended; the visible extension follows the Sun.
        shown = extension;
        return true;
    case 3:
        proc -= p.panel_rate * dt_s;
        if (proc < 0) {
            proc = 0;
            status = 0;
        }
        shown = proc;
        return true;
    default:
        return false;
    }
}

bool StepOneWay(int &status, double &proc, double rate, double dt_s, double &shown)
{
    if (status == 1) {
        proc += rate * dt_s;
        if (proc > 1) {
            proc = 1;
            status = 2;
        }
        shown = proc;
        return true;
    }
    if (status == 2) {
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
    // A value just past an end is brought back into [0, 1] in the next step, without motion.
    if (rotate_proc > 1)
        rotate_proc -= 1;
    else if (rotate_proc < 0)
        rotate_proc += 1;
    else if (direction == 1)
        rotate_proc += b;
    else if (direction == -1)
        rotate_proc -= b;
    else
        rotate_proc = sun_angle_rad / kTwoPi;
}

void TurnWingsBack(int &status, double &rotate_proc, double dt_s, const DeployParams &p)
{
    const double b = p.wing_turn_rate * dt_s; // [turn]
    if (rotate_proc < p.stow_split) {
        rotate_proc -= b;
        if (rotate_proc < 0) {
            rotate_proc = 0;
            status = 3;
        }
    } else {
        rotate_proc += b;
        if (rotate_proc > 1) {
            rotate_proc = 0;
            status = 3;
        }
    }
}

} // namespace vantor::craft

void vantor_flight::DeploymentStep(double dt_s)
{
    using namespace vantor::craft;
    const DeployParams &p = kDeploy;
    VECTOR3 pos{0.0, 0.0, 0.0};
    GetGlobalPos(pos);
    const double extension = PanelExtension(std::sqrt(pos.x * pos.x + pos.y * pos.y + pos.z * pos.z));

    double shown = 0.0;
    if (StepPanels(panel_status, panel_proc, extension, dt_s, shown)) SetAnimation(anim_panels, shown);
    if (StepOneWay(boom_status, boom_proc, p.boom_rate, dt_s, shown)) SetAnimation(anim_boom, shown);
    if (StepOneWay(antenna_status, antenna_proc, p.antenna_rate, dt_s, shown))
        SetAnimation(anim_antennas, shown);
    if (StepOneWay(cover_status, cover_proc, p.cover_rate, dt_s, shown)) SetAnimation(anim_cover, shown);

    if (panel_status == 2) {
        // The global point -pos lies beyond the Sun (at the origin) on the line from the vessel.
        VECTOR3 sun_local{0.0, 0.0, 0.0};
        Global2Local(VECTOR3{-pos.x, -pos.y, -pos.z}, sun_local);
        TrackWings(rotate_proc, SunWingAngle(sun_local), dt_s);
        SetAnimation(anim_panel_rotate, rotate_proc);
    }
    if (panel_status == 4) {
        TurnWingsBack(panel_status, rotate_proc, dt_s);
        SetAnimation(anim_panel_rotate, rotate_proc);
        SetAnimation(anim_panels, panel_proc);
    }
}
