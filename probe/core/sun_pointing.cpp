#include "probe/core/sun_pointing.h"

#include <algorithm>
#include <cmath>

#include "probe/core/constants.h"
#include "probe/core/probe_core.h"

namespace vantor::probe {

namespace {

bool Finite(const VECTOR3 &v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// atan2 folded into [0, 2 pi).
double TurnAngle(double y, double x)
{
    const double a = std::atan2(y, x);
    return a < 0 ? a + kTwoPi : a;
}

double AngleError(double theta)
{
    return theta <= kPi ? theta : kTwoPi - theta;
}

// New rate about one axis. `reversed` is the x axis, whose drive sense is the opposite of
// the z and y axes' for the same angle.
double AxisRate(double theta, double w, double delta, bool reversed, const SunPointingParams &p)
{
    const bool lower = theta < kPi;
    const double remaining = lower ? theta : kTwoPi - theta; // [rad]
    // d = w^2 / (2 alpha)
    const double stopping = w / p.accel * w * 0.5; // [rad]
    if (stopping > remaining) {
        if (lower) return w < 0 ? w + delta : w - delta;
        return w > 0 ? w - delta : w + delta;
    }
    const bool positive = lower == reversed;
    if (positive) return w < p.rate_limit ? w + delta : w - delta;
    return w > -p.rate_limit ? w - delta : w + delta;
}

} // namespace

PointingCommand SunPointingCommand(const VECTOR3 &omega, double h_s, const VECTOR3 &s, const VECTOR3 &e,
                                   const SunPointingParams &p)
{
    PointingCommand out{};
    const double delta = h_s * p.accel; // [rad/s] rate step of this step
    // n = e x s, m = s x n
    out.n = {e.y * s.z - e.z * s.y, e.z * s.x - e.x * s.z, e.x * s.y - e.y * s.x};
    const VECTOR3 &n = out.n;
    out.m = {s.y * n.z - s.z * n.y, s.z * n.x - s.x * n.z, s.x * n.y - s.y * n.x};
    const VECTOR3 &m = out.m;
    if (!std::isfinite(delta) || !Finite(omega) || !Finite(n) || !Finite(m)) return out;
    if (length(n) == 0.0 || length(m) == 0.0) return out;

    const double theta_z = TurnAngle(n.y, n.x);
    const double theta_y = TurnAngle(s.x, s.z);
    const double theta_x = TurnAngle(-m.z, m.y);

    out.omega = omega;
    out.omega.z = AxisRate(theta_z, omega.z, delta, false, p);
    out.omega.x = AxisRate(theta_x, omega.x, delta, true, p);
    out.omega.y = AxisRate(theta_y, omega.y, delta, false, p);
    if (!Finite(out.omega)) return out;
    out.valid = true;

    const double threshold = p.align_factor * delta; // [rad]
    out.align =
        AngleError(theta_z) < threshold && AngleError(theta_x) < threshold && AngleError(theta_y) < threshold;
    return out;
}

bool AlignmentAngles(const VECTOR3 &n_global, const VECTOR3 &m_global, const VECTOR3 &s_global, VECTOR3 &arot)
{
    const double ln = length(n_global), lm = length(m_global), ls = length(s_global);
    if (!(ln > 0) || !(lm > 0) || !(ls > 0)) return false;
    const VECTOR3 n = n_global / ln, m = m_global / lm, s = s_global / ls;
    // Rounding may carry a unit component a hair past 1.
    const VECTOR3 angles{std::atan2(s.y, s.z), -std::asin(std::clamp(s.x, -1.0, 1.0)),
                         kHalfPi - std::atan2(n.x, m.x)};
    if (!Finite(angles)) return false;
    arot = angles;
    return true;
}

void ProbeCore::SunPointingStep()
{
    VECTOR3 omega{0.0, 0.0, 0.0};
    GetAngularVel(omega);
    const double h = oapiGetSimStep();

    char sun_name[] = "Sun"; // the host takes a writable name
    const OBJHANDLE sun = oapiGetGbodyByName(sun_name);
    if (sun == nullptr) return; // no Sun: attitude and rates stay as they are
    VECTOR3 target{0.0, 0.0, 0.0};
    oapiGetGlobalPos(sun, &target);
    char earth_name[] = "Earth";
    const OBJHANDLE earth = oapiGetGbodyByName(earth_name);
    if (earth == nullptr) return;
    VECTOR3 earth_global{0.0, 0.0, 0.0};
    oapiGetGlobalPos(earth, &earth_global);

    const SunPointingParams &p = kSunPointing;
    target = target + VECTOR3{p.target_offset, p.target_offset, p.target_offset};
    VECTOR3 s{0.0, 0.0, 0.0};
    Global2Local(target, s);
    VECTOR3 e{0.0, 0.0, 0.0};
    Global2Local(earth_global, e);

    const PointingCommand cmd = SunPointingCommand(omega, h, s, e, p);
    if (!cmd.valid) return; // vessel, Earth and target on one line: no plane to turn into
    SetAngularVel(cmd.omega);
    if (!cmd.align) return;

    VECTOR3 n_global{}, m_global{}, s_global{};
    GlobalRot(cmd.n, n_global);
    GlobalRot(cmd.m, m_global);
    GlobalRot(s, s_global);
    VECTOR3 arot{};
    if (!AlignmentAngles(n_global, m_global, s_global, arot)) return;
    SetGlobalOrientation(arot);
    SetAngularVel(VECTOR3{0.0, 0.0, 0.0});
}

} // namespace vantor::probe
