// A vessel's advance over one frame: rotation by Euler's equations under thruster
// torque, translation under the gravity of the Sun, the planets and the Moon plus thrust,
// with the propellant flow inside the step.
#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/src/internal.h"

namespace vantor::sim {

namespace {

using detail::Tank;
using detail::Thruster;
using detail::VesselRec;

// Error control of the translation: each sub-step's estimated error stays below this
// fraction of the distance to the nearest body and of the speed relative to it.
struct TranslationSteps {
    double tolerance = 1e-11;
    double min_step_s = 1e-6; // below this a step is taken whatever its error
    double grow_max = 5.0, shrink_min = 0.2, safety = 0.9;
};
constexpr TranslationSteps kTranslationSteps{};

// Dormand and Prince's 5(4) pair: the fifth-order solution goes on, the difference to the
// embedded fourth-order one measures the error.
struct DormandPrince {
    double c[7] = {0, 1.0 / 5, 3.0 / 10, 4.0 / 5, 8.0 / 9, 1, 1};
    double a[7][6] = {{},
                      {1.0 / 5},
                      {3.0 / 40, 9.0 / 40},
                      {44.0 / 45, -56.0 / 15, 32.0 / 9},
                      {19372.0 / 6561, -25360.0 / 2187, 64448.0 / 6561, -212.0 / 729},
                      {9017.0 / 3168, -355.0 / 33, 46732.0 / 5247, 49.0 / 176, -5103.0 / 18656},
                      {35.0 / 384, 0, 500.0 / 1113, 125.0 / 192, -2187.0 / 6784, 11.0 / 84}};
    double e[7] = {71.0 / 57600, 0, -71.0 / 16695, 71.0 / 1920, -17253.0 / 339200, 22.0 / 525, -1.0 / 40};
};
constexpr DormandPrince kDp{};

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

VECTOR3 detail::World::Acceleration(const VECTOR3 &p, const BodySample &at) const
{
    // a = -GM d / max(|d|, R)^3: inside a body (only an edited scenario puts a vessel there)
    // the pull of a uniform sphere, which stays finite down to its centre. The frame is the
    // barycentre's, which is inertial: every body pulls, the Sun as the others.
    VECTOR3 a{0, 0, 0};
    for (int i = kSun; i < kBodyCount; ++i) {
        const Body &b = bodies[i];
        const VECTOR3 d = p - at.pos[i];
        const double r = std::max(length(d), b.radius_m);
        a -= d * (b.gm_m3_s2 / (r * r * r));
    }
    return a;
}

void detail::World::Translate(VesselRec &v, double t0, double seg_s, const VECTOR3 &force, double m0,
                              double flow) const
{
    // Adaptive sub-steps over the segment: as long as the motion allows, one per frame; near
    // a body or at high speed as many as the error control asks for.
    struct State {
        VECTOR3 p, v;
    };
    auto deriv = [&](double tau, const State &y) {
        VECTOR3 acc = Acceleration(y.p, BodySampleAt(t0 + tau, false));
        const double m = m0 - flow * tau;
        if (m > 0) acc += force / m;
        return State{y.v, acc};
    };
    const TranslationSteps &ts = kTranslationSteps;
    State y{v.pos, v.vel};
    double tau = 0;
    double h = v.sub_step_s > 0 ? v.sub_step_s : seg_s;
    State k[7];
    bool have_k0 = false;
    while (tau < seg_s) {
        const bool last = h >= seg_s - tau;
        const double hs = last ? seg_s - tau : h;
        if (!have_k0) k[0] = deriv(tau, y);
        for (int s = 1; s < 7; ++s) {
            State ys = y;
            for (int j = 0; j < s; ++j) {
                ys.p += k[j].p * (hs * kDp.a[s][j]);
                ys.v += k[j].v * (hs * kDp.a[s][j]);
            }
            if (s == 6) {
                k[6] = deriv(tau + hs, ys);
                break;
            }
            k[s] = deriv(tau + kDp.c[s] * hs, ys);
        }
        State y1 = y, err{};
        for (int j = 0; j < 6; ++j) { // the fifth-order weights are the last stage's row
            y1.p += k[j].p * (hs * kDp.a[6][j]);
            y1.v += k[j].v * (hs * kDp.a[6][j]);
        }
        for (int j = 0; j < 7; ++j) {
            err.p += k[j].p * (hs * kDp.e[j]);
            err.v += k[j].v * (hs * kDp.e[j]);
        }
        // Scales: the distance to the nearest body and the speed relative to it.
        const BodySample &at = BodySampleAt(t0 + tau, true);
        int near = kSun;
        double r_near = INFINITY;
        for (int i = 0; i < kBodyCount; ++i) {
            const double r = std::max(length(y.p - at.pos[i]), bodies[i].radius_m);
            if (r < r_near) r_near = r, near = i;
        }
        const double v_circ = std::sqrt(bodies[near].gm_m3_s2 / r_near);
        const double v_near = std::max(length(y.v - at.vel[near]), v_circ);
        const double e_p = length(err.p) / (ts.tolerance * r_near);
        const double e_v = length(err.v) / (ts.tolerance * v_near);
        const double e_n = std::max(e_p, e_v);
        const bool accept = e_n <= 1.0 || hs <= ts.min_step_s || !std::isfinite(e_n);
        // On a rejection k[0] still belongs to the unchanged start; on acceptance the last
        // stage is the next step's first.
        have_k0 = true;
        if (accept) {
            y = y1;
            tau = last ? seg_s : tau + hs;
            k[0] = k[6];
        }
        const double grow =
            e_n > 0 ? std::clamp(ts.safety * std::pow(e_n, -0.2), ts.shrink_min, ts.grow_max) : ts.grow_max;
        // A last step trimmed to the frame's end says little about the next frame: it may only
        // lengthen the step the control had.
        h = accept && last ? std::max(h, hs * grow) : std::max(hs * grow, ts.min_step_s);
    }
    v.pos = y.p;
    v.vel = y.v;
    v.sub_step_s = h;
}

void detail::World::Advance(VesselRec &v, double dt_s)
{
    // A lit thruster with no propellant left goes out, as in the real simulator: its level
    // reads 0 from the frame after its tank ran dry.
    if (v.lit_thrusters > 0)
        for (Thruster &th : v.thrusters)
            if (th.level > 0 && (th.tank == nullptr || th.tank->mass_kg <= 0)) v.SetLevel(th, 0);
    double done_s = 0; // time of this frame already integrated
    // No thruster lit, none fires: the thrusters are not walked.
    const bool lit = v.lit_thrusters > 0;
    auto flow_from = [&](const Tank &tank) { // [kg/s]
        double q = 0;
        if (lit)
            for (const Thruster &th : v.thrusters)
                if (th.tank == &tank && Firing(th)) q += Flow(th);
        return q;
    };
    // Each pass integrates up to the moment the next tank runs dry (at most one pass per
    // tank plus one), so a dry tank delivers exactly what it had.
    for (size_t pass = 0; pass <= v.tanks.size() && done_s < dt_s; ++pass) {
        double seg_s = dt_s - done_s;
        VECTOR3 force_local{}, torque{};
        double flow_total = 0;
        Tank *dry = nullptr;
        for (Tank &tank : v.tanks) {
            const double q = flow_from(tank);
            if (q > 0 && tank.mass_kg / q < seg_s) {
                seg_s = tank.mass_kg / q;
                dry = &tank;
            }
        }
        if (lit)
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

        // Translation under the thrust held over the segment, with m(t) = m0 - flow * t.
        Translate(v, t_s + done_s, seg_s, detail::Mul(rot_mid, force_local), m0, flow_total);

        for (Tank &tank : v.tanks) {
            const double q = flow_from(tank);
            tank.mass_kg = &tank == dry ? 0.0 : std::max(0.0, tank.mass_kg - q * seg_s);
        }
        done_s += seg_s;
        if (dry == nullptr) break;
    }
}

} // namespace vantor::sim
