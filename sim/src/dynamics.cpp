// A vessel's advance over one frame: rotation by Euler's equations under thruster
// torque, translation under the gravity of the Sun and the Earth plus thrust, with the
// propellant flow inside the step.
#include <algorithm>
#include <cmath>
#include <limits>

#include "internal.h"

namespace vantor::sim {

namespace {

using detail::Tank;
using detail::Thruster;
using detail::VesselRec;

struct Derivs {
    VECTOR3 dpos, dvel;
};

// I dw/dt = tau + w x (I w), standard component form; I = pmi * mass.
VECTOR3 AngularAccel(const VECTOR3 &w, const VECTOR3 &inertia, const VECTOR3 &tau)
{
    const VECTOR3 iw{inertia.x * w.x, inertia.y * w.y, inertia.z * w.z};
    const VECTOR3 rhs = tau + crossp(w, iw);
    return {inertia.x > 0 ? rhs.x / inertia.x : 0.0, inertia.y > 0 ? rhs.y / inertia.y : 0.0,
            inertia.z > 0 ? rhs.z / inertia.z : 0.0};
}

// Turn of the rotation integrator: RK4 sub-steps turn at most this much, and there are at
// most this many of them per segment; a faster spin takes the splitting step below.
struct RotationSteps {
    double max_turn_rad = 0.1;
    int max_sub_steps = 4096;
};
constexpr RotationSteps kRotationSteps{};

// One step of I dw/dt = tau + w x (I w) that stays bounded for any step length h: half a
// torque kick, the gyroscopic flow split into exact turns of the angular momentum about
// each body axis (x, y, z, y, x; each keeps |I w|), half a kick. An axis without inertia
// takes no torque and no turn, as in AngularAccel.
VECTOR3 SplitRotationStep(VECTOR3 w, const VECTOR3 &inertia, const VECTOR3 &tau, double h_s)
{
    double *wc[3] = {&w.x, &w.y, &w.z};
    const double in[3] = {inertia.x, inertia.y, inertia.z};
    const double tq[3] = {tau.x, tau.y, tau.z};
    auto kick = [&](double dt_s) {
        for (int i = 0; i < 3; ++i)
            if (in[i] > 0) *wc[i] += tq[i] / in[i] * dt_s;
    };
    // Flow of axis i: w_i fixed, (L_j, L_k) turn by w_i t, (j, k) following i cyclically.
    auto turn = [&](int i, double dt_s) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        if (!(in[j] > 0 && in[k] > 0)) return;
        const double c = std::cos(*wc[i] * dt_s), s = std::sin(*wc[i] * dt_s);
        const double wj = *wc[j], wk = *wc[k];
        *wc[j] = wj * c - (in[k] / in[j]) * wk * s;
        *wc[k] = (in[j] / in[k]) * wj * s + wk * c;
    };
    kick(h_s / 2);
    turn(0, h_s / 2);
    turn(1, h_s / 2);
    turn(2, h_s);
    turn(1, h_s / 2);
    turn(0, h_s / 2);
    kick(h_s / 2);
    return w;
}

bool Firing(const Thruster &th)
{
    return !th.deleted && th.level > 0 && th.tank != nullptr && th.tank->mass_kg > 0;
}

// Mass flow [kg/s] = level * thrust / (isp * efficiency).
double Flow(const Thruster &th)
{
    const double isp = th.isp_ms * th.tank->efficiency;
    return isp > 0 ? th.level * th.max0_n / isp : 0.0;
}

} // namespace

void detail::World::Advance(VesselRec &v, double dt_s)
{
    double done_s = 0; // time of this frame already integrated
    // Each pass integrates up to the moment the next tank runs dry (at most one pass per
    // tank plus one), so a dry tank delivers exactly what it had.
    for (size_t pass = 0; pass <= v.tanks.size() && done_s < dt_s; ++pass) {
        double seg_s = dt_s - done_s;
        VECTOR3 force_local{}, torque{};
        double flow_total = 0;
        Tank *dry = nullptr;
        for (Tank &tank : v.tanks) {
            double q = 0;
            for (const Thruster &th : v.thrusters)
                if (th.tank == &tank && Firing(th)) q += Flow(th);
            if (q > 0 && tank.mass_kg / q < seg_s) {
                seg_s = tank.mass_kg / q;
                dry = &tank;
            }
        }
        for (const Thruster &th : v.thrusters) {
            if (!Firing(th)) continue;
            const VECTOR3 f = th.dir * (th.level * th.max0_n);
            force_local += f;
            // tau = F x r, standard component form
            torque += crossp(f, th.pos);
            flow_total += Flow(th);
        }

        const double m0 = v.Mass();
        // Rotation: RK4 on w with the inertia of the segment start, in sub-steps of at most
        // 0.1 rad of turn: beyond about 2.8 rad per step RK4 makes the gyroscopic term grow
        // without bound, which a slow spin at a high time acceleration would reach. A spin
        // too fast for the most sub-steps (only an edited scenario gives one) takes the
        // splitting step, which keeps |I w| and so stays finite at any turn per step.
        const VECTOR3 inertia = v.pmi_m2 * m0;
        const VECTOR3 w0 = v.omega;
        const double turn_rad = length(w0) * seg_s;
        const double wanted = std::ceil(turn_rad / kRotationSteps.max_turn_rad);
        const bool split = !(wanted <= kRotationSteps.max_sub_steps);
        const int sub_steps = split ? kRotationSteps.max_sub_steps : std::max(1, static_cast<int>(wanted));
        const double h_s = seg_s / sub_steps;
        VECTOR3 w1 = w0;
        for (int i = 0; i < sub_steps; ++i) {
            if (split) {
                w1 = SplitRotationStep(w1, inertia, torque, h_s);
                continue;
            }
            const VECTOR3 k1 = AngularAccel(w1, inertia, torque);
            const VECTOR3 k2 = AngularAccel(w1 + k1 * (h_s / 2), inertia, torque);
            const VECTOR3 k3 = AngularAccel(w1 + k2 * (h_s / 2), inertia, torque);
            const VECTOR3 k4 = AngularAccel(w1 + k3 * h_s, inertia, torque);
            w1 = w1 + (k1 + k2 * 2 + k3 * 2 + k4) * (h_s / 6);
        }
        const VECTOR3 w_mean = (w0 + w1) * 0.5;
        // Thrust acts along the attitude at the segment's middle.
        const MATRIX3 rot_mid = detail::Mul(v.rot, detail::RotationAbout(w_mean * (seg_s / 2)));
        v.rot = detail::Mul(v.rot, detail::RotationAbout(w_mean * seg_s));
        detail::Orthonormalize(v.rot);
        v.omega = w1;

        // Translation: RK4 on (pos, vel) with m(t) = m0 - flow * t.
        const VECTOR3 force_global = detail::Mul(rot_mid, force_local);
        const double t0 = t_s + done_s; // Advance runs before the clock moves on
        auto deriv = [&](double tau, const VECTOR3 &p, const VECTOR3 &vel) {
            // a = -GM d / max(|d|, R)^3: inside a body (only an edited scenario puts a vessel
            // there) the pull of a uniform sphere, which stays finite down to its centre.
            const double r_sun = std::max(length(p), sun.radius_m);
            VECTOR3 a = p * (-sun.gm_m3_s2 / (r_sun * r_sun * r_sun));
            VECTOR3 earth_pos{};
            EarthAt(t0 + tau, &earth_pos, nullptr);
            const VECTOR3 d = p - earth_pos;
            const double r_e = std::max(length(d), earth.radius_m);
            a -= d * (earth.gm_m3_s2 / (r_e * r_e * r_e));
            const double m = m0 - flow_total * tau;
            if (m > 0) a += force_global / m;
            return Derivs{vel, a};
        };
        const VECTOR3 p0 = v.pos, v0 = v.vel;
        const Derivs d1 = deriv(0, p0, v0);
        const Derivs d2 = deriv(seg_s / 2, p0 + d1.dpos * (seg_s / 2), v0 + d1.dvel * (seg_s / 2));
        const Derivs d3 = deriv(seg_s / 2, p0 + d2.dpos * (seg_s / 2), v0 + d2.dvel * (seg_s / 2));
        const Derivs d4 = deriv(seg_s, p0 + d3.dpos * seg_s, v0 + d3.dvel * seg_s);
        v.pos = p0 + (d1.dpos + d2.dpos * 2 + d3.dpos * 2 + d4.dpos) * (seg_s / 6);
        v.vel = v0 + (d1.dvel + d2.dvel * 2 + d3.dvel * 2 + d4.dvel) * (seg_s / 6);

        for (Tank &tank : v.tanks) {
            double q = 0;
            for (const Thruster &th : v.thrusters)
                if (th.tank == &tank && Firing(th)) q += Flow(th);
            tank.mass_kg = &tank == dry ? 0.0 : std::max(0.0, tank.mass_kg - q * seg_s);
        }
        done_s += seg_s;
        if (dry == nullptr) break;
    }
}

} // namespace vantor::sim
