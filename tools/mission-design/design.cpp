#include "tools/mission-design/design.h"

#include <erfa.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "probe/core/constants.h"
#include "probe/core/scenario_lines.h"
#include "probe/core/thermal.h"
#include "run/run.h"
#include "sim/simulation.h"
#include "tools/mission-design/lambert.h"

namespace vantor::design {

namespace {

using sim::Simulation;

struct Constants {
    double au_m = 149597870700.0;
    double day_s = 86400.0;
    double gm_sun = 1.32712440018e20, gm_earth = 3.986004418e14, gm_venus = 3.24858592e14;
    double r_earth = 6.371e6, r_venus = 6.0518e6;
    double venus_soi_m = 6.16e8;
    double obliquity = 84381.406 * M_PI / 648000.0;
    double stage_dv = 3510.0;           // [m/s] the motor's delta-v on the full stack
    double sun_target_ofs = 70000000.0; // [m] the probe's Sun target, off the centre on each axis
};
constexpr Constants kC{};

// The host's left-handed axes (y towards the ecliptic's north) and the right-handed
// ecliptic ones (z north) differ by swapping y and z; the swap is its own inverse.
VECTOR3 Swap(const VECTOR3 &v)
{
    return {v.x, v.z, v.y};
}

// Heliocentric ecliptic (right-handed) state of the Earth (np 0) or a planet of eraPlan94.
void Ephemeris(double mjd, int np, VECTOR3 &pos, VECTOR3 &vel)
{
    double pv[2][3], pvb[2][3];
    if (np == 0)
        eraEpv00(2400000.5, mjd, pv, pvb);
    else
        eraPlan94(2400000.5, mjd, np, pv);
    const double ce = std::cos(kC.obliquity), se = std::sin(kC.obliquity);
    auto ecl = [&](const double *v) { return VECTOR3{v[0], ce * v[1] + se * v[2], -se * v[1] + ce * v[2]}; };
    pos = ecl(pv[0]) * kC.au_m;
    vel = ecl(pv[1]) * (kC.au_m / kC.day_s);
}

VECTOR3 Direction(double lon, double lat)
{
    return {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}

// The flyby's hyperbola about Venus from one osculating state: the incoming asymptote S,
// the B vector in the plane at right angles to it, the periapsis distance.
struct Flyby {
    VECTOR3 s{}, b{}, t_axis{}, r_axis{};
    double vinf = 0, periapsis = 0;
};

Flyby FlybyOf(const VECTOR3 &r, const VECTOR3 &v)
{
    const double mu = kC.gm_venus, rr = length(r);
    const VECTOR3 h = Cross(r, v);
    const VECTOR3 ev = Cross(v, h) / mu - r / rr;
    const double e = length(ev), a = 1 / (2 / rr - dotp(v, v) / mu);
    const VECTOR3 p = ev / e, q = Unit(Cross(Unit(h), p));
    const double root = std::sqrt(std::max(e * e - 1, 0.0));
    Flyby f;
    f.s = (p + q * root) / e;
    f.b = (p * root - q) / e * (-a * root);
    f.vinf = std::sqrt(-mu / a);
    f.periapsis = a * (1 - e);
    f.t_axis = Unit(Cross(f.s, VECTOR3{0, 0, 1}));
    f.r_axis = Cross(f.s, f.t_axis);
    return f;
}

// Perihelion after a flyby of the given B-plane angle and periapsis, patched conics.
double PerihelionAfter(const VECTOR3 &s, const VECTOR3 &t_axis, const VECTOR3 &r_axis, double vinf,
                       double periapsis, double theta, const VECTOR3 &venus_pos, const VECTOR3 &venus_vel)
{
    const double e = 1 + periapsis * vinf * vinf / kC.gm_venus, turn = 2 * std::asin(1 / e);
    const VECTOR3 bhat = t_axis * std::cos(theta) + r_axis * std::sin(theta);
    const VECTOR3 out = s * std::cos(turn) - bhat * std::sin(turn);
    return ConicOf(venus_pos, venus_vel + out * vinf, kC.gm_sun).periapsis;
}

// The B-plane angle that gives the lowest perihelion, to a hundredth of a degree.
double BestAngle(const VECTOR3 &s, const VECTOR3 &t_axis, const VECTOR3 &r_axis, double vinf,
                 double periapsis, const VECTOR3 &vp, const VECTOR3 &vv, double *q_out)
{
    double best = 0, q_best = INFINITY;
    for (int i = 0; i < 36000; ++i) {
        const double th = i * (2 * M_PI / 36000);
        const double q = PerihelionAfter(s, t_axis, r_axis, vinf, periapsis, th, vp, vv);
        if (q < q_best) q_best = q, best = th;
    }
    if (q_out != nullptr) *q_out = q_best;
    return best;
}

// The Earth-relative state of the stack at the scenario's start and the burn direction,
// all in ecliptic axes: the pre-burn hyperbola has its perigee where the post-burn one
// leaves along the asymptote (lon, lat), in the plane through the asymptote and the
// ecliptic's pole, so that near the Earth the probe stays well off the Sun line.
struct Start {
    VECTOR3 pos, vel, thrust_dir;
};

Start StartState(const Design &d, const Requirements &req, double vinf_after)
{
    const double mu = kC.gm_earth, rp = kC.r_earth + req.perigee_alt_m;
    const VECTOR3 u = Direction(d.lon, d.lat);
    const VECTOR3 w = Unit(VECTOR3{0, 0, 1} - u * u.z);
    const double e1 = 1 + rp * vinf_after * vinf_after / mu, nu_inf = std::acos(-1 / e1);
    const VECTOR3 p = u * std::cos(nu_inf) - w * std::sin(nu_inf);
    const VECTOR3 q = Unit(u - p * dotp(u, p));
    const double vp0 = std::sqrt(req.c3_m2_s2 + 2 * mu / rp);
    // Back from perigee to the start: the burn is centred on perigee.
    VECTOR3 r = p * rp, v = q * vp0;
    const double back_s = req.lead_s + req.burn_s / 2;
    const int n = 2000;
    const double h = -back_s / n;
    auto acc = [&](const VECTOR3 &x) { return x * (-mu / std::pow(length(x), 3)); };
    for (int i = 0; i < n; ++i) {
        const VECTOR3 k1v = acc(r), k1r = v;
        const VECTOR3 k2v = acc(r + k1r * (h / 2)), k2r = v + k1v * (h / 2);
        const VECTOR3 k3v = acc(r + k2r * (h / 2)), k3r = v + k2v * (h / 2);
        const VECTOR3 k4v = acc(r + k3r * h), k4r = v + k3v * h;
        r += (k1r + k2r * 2 + k3r * 2 + k4r) * (h / 6);
        v += (k1v + k2v * 2 + k3v * 2 + k4v) * (h / 6);
    }
    return {r, v, q};
}

double StartMjd(const Design &d, const Requirements &req)
{
    return d.perigee_mjd - (req.lead_s + req.burn_s / 2) / kC.day_s;
}

// What one flight of the simulator shows.
struct Flight {
    bool met_venus = false;
    Flyby flyby;
    VECTOR3 venus_pos{}, venus_vel{}; // ecliptic, at closest approach
    double flyby_t = 0, flyby_dist = INFINITY;
    double perihelion = INFINITY, perihelion_t = 0, enter_03au_t = 0, thermal_limit_t = 0;
    double min_earth_angle = M_PI;
    double c3_after = 0;
};

struct StopFlight {};

// The cruise's time acceleration: the highest at which the probe's thermal model runs.
constexpr double kCruiseWarp = probe::kThermalWarpLimit - 1; // [-]
constexpr double kCruiseStep_s = 0.02 * kCruiseWarp;         // [s] 0.02 s frames

Flight Fly(Simulation &simulation, const std::filesystem::path &root, const Design &d,
           const Requirements &req, double until_s, bool to_perihelion)
{
    simulation.Reset();
    simulation.LoadScenarioText(ScenarioText(d, req), "Mission.scn");
    run::RunPlan plan;
    plan.root = root;
    plan.options.quiet = true;
    plan.options.until_s = until_s;
    plan.commands = run::Schedule(run::ParseScript(ScriptText(d, req), "Mission.script"), {});
    Flight f;
    OBJHANDLE venus = oapiGetGbodyByName(const_cast<char *>("Venus"));
    OBJHANDLE earth = oapiGetGbodyByName(const_cast<char *>("Earth"));
    OBJHANDLE sun = oapiGetGbodyByName(const_cast<char *>("Sun"));
    bool past_venus = false;
    run::RunHooks hooks;
    hooks.after_frame = [&](Simulation &s) {
        VESSEL *v = s.Vessel("VantorCraft");
        if (v == nullptr) v = s.Vessel("Stage");
        // Everything about the Sun: the global frame's origin is the barycentre.
        VECTOR3 pos{}, vel{}, vp{}, vv{}, ep{}, ev{}, sp{}, sv{};
        v->GetGlobalPos(pos);
        v->GetGlobalVel(vel);
        oapiGetGlobalPos(venus, &vp);
        oapiGetGlobalVel(venus, &vv);
        oapiGetGlobalPos(earth, &ep);
        oapiGetGlobalVel(earth, &ev);
        oapiGetGlobalPos(sun, &sp);
        oapiGetGlobalVel(sun, &sv);
        pos -= sp, vel -= sv, vp -= sp, vv -= sv, ep -= sp, ev -= sv;
        const double t = s.SimTime();
        if (t < kC.day_s) {
            const VECTOR3 to_e = ep - pos, to_s = VECTOR3{1, 1, 1} * kC.sun_target_ofs - pos;
            const double ang =
                std::acos(std::clamp(dotp(to_e, to_s) / (length(to_e) * length(to_s)), -1.0, 1.0));
            f.min_earth_angle = std::min(f.min_earth_angle, std::min(ang, M_PI - ang));
        }
        if (t < 7200.0 + 1e-9 && t > 7200.0 - s.FrameLength() * s.TimeAcceleration()) {
            const VECTOR3 rel = vel - ev;
            f.c3_after = dotp(rel, rel) - 2 * kC.gm_earth / length(pos - ep);
        }
        const double dist = length(pos - vp);
        if (dist < kC.venus_soi_m && dist < f.flyby_dist) {
            f.met_venus = true;
            f.flyby_dist = dist;
            f.flyby_t = t;
            f.flyby = FlybyOf(Swap(pos - vp), Swap(vel - vv));
            f.venus_pos = Swap(vp);
            f.venus_vel = Swap(vv);
        }
        if (f.met_venus && dist > kC.venus_soi_m) past_venus = true;
        if (past_venus && !to_perihelion) throw StopFlight{};
        const double r = length(pos);
        if (r < 0.3 * kC.au_m && f.enter_03au_t == 0) f.enter_03au_t = t;
        // The heat shield's time constant C / (4 k T^3) against the cruise step: from where a
        // tenth of it falls to 1.25 cruise steps the script takes the short steps.
        if (f.thermal_limit_t == 0 && s.Vessel("VantorCraft") != nullptr) {
            for (const auto &[key, value] : s.ModuleLines("VantorCraft")) {
                probe::ModeLine mode{};
                if (key != "KROT" ||
                    probe::ReadFields(value.c_str(), mode) != probe::FieldCount<probe::ModeLine>())
                    continue;
                const double tps = mode.tps_temp; // [K]
                const probe::ThermalParams &th = probe::kProbeThermal;
                const double tau = th.tps_heat_capacity / (4 * -th.tps_radiation * tps * tps * tps);
                if (tau / 10 < 1.25 * kCruiseStep_s) f.thermal_limit_t = t;
            }
        }
        if (past_venus && r < f.perihelion) f.perihelion = r, f.perihelion_t = t;
        if (past_venus && r > f.perihelion * 1.05 && f.perihelion < 0.5 * kC.au_m) throw StopFlight{};
    };
    try {
        run::Execute(simulation, plan, hooks);
    } catch (const StopFlight &) {
    }
    return f;
}

} // namespace

std::string ScenarioText(const Design &d, const Requirements &req)
{
    const Start st = StartState(d, req, d.vinf_after_m_s);
    const VECTOR3 r = Swap(st.pos), v = Swap(st.vel), t = Swap(st.thrust_dir);
    // The stage's +z, the motor's thrust, along t: Rx(a) Ry(b) Rz(g) with g = 0.
    const double deg = 180 / M_PI;
    std::ostringstream s;
    s << std::fixed;
    s << "BEGIN_DESC\n"
         "Burn, Venus flyby and first perihelion: the kick stage carrying the probe on the launch\n"
         "vehicle's departure hyperbola (C3 "
      << std::setprecision(1) << req.c3_m2_s2 / 1e6
      << " km^2/s^2), a minute before its motor burns around a perigee\n"
      << std::setprecision(0) << req.perigee_alt_m / 1e3
      << " km above the Earth. The burn sends the probe to Venus, whose flyby lowers the\n"
         "perihelion for the first close pass of the Sun. Light the motor (thrust MAIN), release\n"
         "the probe with J after burn-out, then on the probe: B (Sun pointing), G (wings),\n"
         "K (boom and antennas), V (cover). Designed by vantor-mission-design.\n"
         "END_DESC\n"
         "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD "
      << std::setprecision(10) << StartMjd(d, req)
      << "\nEND_ENVIRONMENT\nBEGIN_FOCUS\n  Ship Stage\nEND_FOCUS\nBEGIN_SHIPS\n"
         "Stage:VantorCraft/vantor_stage\n  STATUS Orbiting Earth\n"
      << std::setprecision(3) << "  RPOS " << r.x << " " << r.y << " " << r.z << "\n"
      << std::setprecision(4) << "  RVEL " << v.x << " " << v.y << " " << v.z << "\n"
      << std::setprecision(6) << "  AROT " << std::atan2(t.y, t.z) * deg << " " << -std::asin(t.x) * deg
      << " 0.000000\n"
         "  VROT 0.000000 0.000000 0.000000\n  PRPLEVEL 0:1.000000 1:1.000000\n  ENST 0 0\nEND\nEND_SHIPS\n";
    return s.str();
}

std::string ScriptText(const Design &d, const Requirements &req)
{
    const double ign = req.lead_s;
    const double rel = std::ceil(ign + req.burn_s + 6);
    // Inside 0.3 AU at most 999 (the thermal control's gain is not scaled there), entered
    // a day early; outside 10000, the highest at which the thermal model runs. Both steps
    // (200 s, 20 s) stay under a tenth of the heat shield's time constant where they fly.
    double inner = d.enter_03au_t_s > 0 ? d.enter_03au_t_s - kC.day_s : 0;
    if (d.thermal_limit_t_s > 0) inner = std::min(inner, d.thermal_limit_t_s - kC.day_s / 2);
    inner = std::floor(inner / kC.day_s) * kC.day_s;
    const double end =
        d.perihelion_t_s > 0 ? std::ceil(d.perihelion_t_s / kC.day_s + 1) * kC.day_s : 200 * kC.day_s;
    std::ostringstream s;
    s << std::fixed << std::setprecision(0);
    s << "# Leg one of the mission, from the kick stage's burn near perigee through the Venus flyby\n"
         "# to the first perihelion. Designed and written by vantor-mission-design; do not edit the\n"
         "# times by hand (the tool derives them again from the flown trajectory).\n"
         "#\n"
         "# The solid motor: once lit it holds full thrust by itself until it is empty (about 84 s),\n"
         "# centred on the perigee of the departure hyperbola.\n"
      << ign << "     thrust MAIN 1\n"
      << "# Release the probe after burn-out and take the controls of the new vessel; Sun pointing.\n"
      << rel << "    key J\n"
      << rel << "    focus VantorCraft\n"
      << rel << "    key B\n"
      << "# Once it points at the Sun (about 70 s from here): the wings (10 s), the boom (10 s) and\n# "
         "antennas (2 s), the cover.\n"
      << rel + 90 << "    key G\n"
      << rel + 110 << "    key K\n"
      << rel + 130 << "    key V\n"
      << "# 0.2 s steps for the first hour, then 20 s steps for the first day (the probe leaves the\n"
         "# Earth's sphere of influence), 200 s steps for the cruise and the flyby (the host sub-steps\n"
         "# the flyby itself), 19.98 s steps from a day before the probe enters 0.3 AU or half a day\n"
         "# before a tenth of the heat shield's time constant C / (4 k T^3) falls to 250 s, whichever\n"
         "# comes first.\n"
      << rel + 150 << "    warp 10\n"
      << "3600   warp 1000\n"
      << "86400  warp " << kCruiseWarp << "\n";
    if (inner > 0) s << inner << " warp 999\n";
    s << "# The leg lasts until its last command: a day after the first perihelion.\n"
      << end << " warp 999\n";
    return s.str();
}

Design Solve(const std::filesystem::path &root, const Requirements &req, std::ostream &log)
{
    Simulation simulation(root);
    const double rp_target = kC.r_venus + req.flyby_alt_m;
    log << std::fixed;

    // 1. The speed the burn gives: one burn flown from a first departure.
    Design d;
    d.perigee_mjd = 0.5 * (req.first_mjd + req.last_mjd);
    {
        const double rp = kC.r_earth + req.perigee_alt_m;
        const double vp = std::sqrt(req.c3_m2_s2 + 2 * kC.gm_earth / rp) + kC.stage_dv;
        d.vinf_after_m_s = std::sqrt(vp * vp - 2 * kC.gm_earth / rp); // impulsive, refined below
        const Flight f = Fly(simulation, root, d, req, 7200.0, false);
        d.vinf_after_m_s = std::sqrt(f.c3_after);
        log << "burn: departure speed after the burn " << std::setprecision(1) << d.vinf_after_m_s
            << " m/s (C3 " << f.c3_after / 1e6 << " km^2/s^2)\n";
    }

    // 2. Lambert scan: for each date the fastest arc with that departure speed, and the
    //    lowest perihelion a flyby at the aimed altitude then gives.
    double best_q = INFINITY, best_tof = 0;
    VECTOR3 best_vinf{};
    for (double mjd = req.first_mjd; mjd <= req.last_mjd; mjd += 1.0) {
        VECTOR3 ep, ev;
        Ephemeris(mjd, 0, ep, ev);
        double prev = NAN;
        for (double tof = 20; tof <= 200; tof += 0.25) {
            VECTOR3 vp, vv;
            Ephemeris(mjd + tof, 2, vp, vv);
            const LambertArc arc = Lambert(ep, vp, tof * kC.day_s, kC.gm_sun);
            if (!arc.ok) continue;
            const double vinf = length(arc.v1 - ev);
            if (std::isfinite(prev) && prev > d.vinf_after_m_s && vinf <= d.vinf_after_m_s) {
                const VECTOR3 vin = arc.v2 - vv;
                const VECTOR3 s = Unit(vin), t_axis = Unit(Cross(s, VECTOR3{0, 0, 1}));
                double q = 0;
                BestAngle(s, t_axis, Cross(s, t_axis), length(vin), rp_target, vp, vv, &q);
                if (q < best_q) {
                    best_q = q;
                    best_tof = tof;
                    best_vinf = arc.v1 - ev;
                    d.perigee_mjd = mjd;
                }
                break;
            }
            prev = vinf;
        }
    }
    if (!std::isfinite(best_q)) throw sim::Error("no Lambert arc to Venus with this departure speed");
    d.lon = std::atan2(best_vinf.y, best_vinf.x);
    d.lat = std::asin(best_vinf.z / length(best_vinf));
    log << "Lambert: perigee MJD " << std::setprecision(1) << d.perigee_mjd << ", " << best_tof
        << " days to Venus, perihelion after " << std::setprecision(4) << best_q / kC.au_m << " AU\n";

    // 3. Differential corrector on the asymptote's direction: the flyby's B vector onto
    //    the aim of the lowest perihelion, flying the simulator each time.
    auto measure = [&](const Design &x, double *bt, double *br, Flight *out) {
        const Flight f = Fly(simulation, root, x, req, 200 * kC.day_s, false);
        if (!f.met_venus) return false;
        const Flyby &fb = f.flyby;
        double q = 0;
        const double th =
            BestAngle(fb.s, fb.t_axis, fb.r_axis, fb.vinf, rp_target, f.venus_pos, f.venus_vel, &q);
        const double b = rp_target * std::sqrt(1 + 2 * kC.gm_venus / (rp_target * fb.vinf * fb.vinf));
        *bt = dotp(fb.b, fb.t_axis) - b * std::cos(th);
        *br = dotp(fb.b, fb.r_axis) - b * std::sin(th);
        if (out != nullptr) *out = f;
        return true;
    };
    // Newton steps on the two angles with a finite-difference Jacobian, each step capped
    // while the aim is still far off; a flight that misses Venus's sphere stops the design.
    for (int it = 0; it < 12; ++it) {
        double ft = 0, fr = 0;
        Flight f;
        if (!measure(d, &ft, &fr, &f)) throw sim::Error("the flight misses Venus's sphere of influence");
        log << "corrector " << it << ": miss " << std::setprecision(1) << std::hypot(ft, fr) / 1e3
            << " km, closest approach " << (f.flyby.periapsis - kC.r_venus) / 1e3 << " km\n";
        if (std::hypot(ft, fr) < 1e3) break;
        const double h = 2e-6;
        double jt[2], jr[2];
        for (int k = 0; k < 2; ++k) {
            Design x = d;
            (k == 0 ? x.lon : x.lat) += h;
            double t1 = 0, r1 = 0;
            if (!measure(x, &t1, &r1, nullptr)) throw sim::Error("a corrector probe misses Venus");
            jt[k] = (t1 - ft) / h;
            jr[k] = (r1 - fr) / h;
        }
        const double det = jt[0] * jr[1] - jt[1] * jr[0];
        double dl = -(jr[1] * ft - jt[1] * fr) / det;
        double db = -(-jr[0] * ft + jt[0] * fr) / det;
        const double cap = 2e-3; // radians per iteration, while far off
        const double n = std::hypot(dl, db);
        if (n > cap) dl *= cap / n, db *= cap / n;
        d.lon += dl;
        d.lat += db;
    }

    // 4. The whole leg once with the provisional schedule for its times, then again with the
    //    schedule written from them.
    for (int pass = 0; pass < 2; ++pass) {
        const Flight f = Fly(simulation, root, d, req, 200 * kC.day_s, true);
        d.flyby_mjd = StartMjd(d, req) + f.flyby_t / kC.day_s;
        d.flyby_alt_m = f.flyby.periapsis - kC.r_venus;
        d.flyby_vinf_m_s = f.flyby.vinf;
        d.perihelion_m = f.perihelion;
        d.perihelion_t_s = f.perihelion_t;
        d.enter_03au_t_s = f.enter_03au_t;
        d.thermal_limit_t_s = f.thermal_limit_t;
        d.min_earth_angle = f.min_earth_angle;
        d.c3_after_m2_s2 = f.c3_after;
    }
    log << "flight: flyby MJD " << std::setprecision(3) << d.flyby_mjd << " at " << std::setprecision(1)
        << d.flyby_alt_m / 1e3 << " km, approach speed (v∞) " << d.flyby_vinf_m_s
        << " m/s relative to Venus; perihelion " << std::setprecision(4) << d.perihelion_m / kC.au_m
        << " AU at t = " << std::setprecision(0) << d.perihelion_t_s
        << " s; inside 0.3 AU from t = " << d.enter_03au_t_s
        << " s; heat shield's time constant under 2500 s from t = " << d.thermal_limit_t_s
        << " s; smallest Earth-Sun-line angle in the first day " << std::setprecision(1)
        << d.min_earth_angle * 180 / M_PI << " deg\n";
    return d;
}

} // namespace vantor::design
