#include "mission/leg_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "cli/text.h"
#include "cli/writers.h"
#include "mission/caption.h"
#include "mission/orbit.h"
#include "mission/params.h"
#include "mission/summary.h"
#include "run/script.h"
#include "sim/units.h"

namespace vantor::mission {

using cli::Fmt;
using cli::Slug;
using cli::Upper;
using sim::kTimeTolerance;
using sim::VesselSample;

namespace {

// The numbers of a module line's value text; reading stops at the first word that is none.
std::vector<double> Numbers(std::string_view text)
{
    std::vector<double> values;
    std::string buf(text);
    const char *p = buf.c_str();
    while (true) {
        char *end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p) break;
        values.push_back(v);
        p = end;
    }
    return values;
}

double Gm(OBJHANDLE body)
{
    return oapiGetMass(body) * kReport.gravitational_constant;
}

OBJHANDLE BodyNamed(const std::string &name)
{
    std::string n = name;
    return oapiGetGbodyByName(n.data());
}

} // namespace

ModuleState ReadModuleState(Simulation &sim, const std::string &vessel)
{
    ModuleState st;
    st.raw = sim.ModuleLines(vessel);
    auto at = [](const std::vector<double> &v, size_t i) { return i < v.size() ? v[i] : -1.0; };
    for (const auto &[key, text] : st.raw) {
        const std::string k = Upper(key);
        const std::vector<double> v = Numbers(text);
        if (k == "ENST") {
            st.kind = Kind::Stage;
            st.motor = static_cast<int>(at(v, 0));
            st.released = static_cast<int>(at(v, 1));
        } else if (k == "SOLP") {
            st.kind = Kind::Probe;
            st.panel = static_cast<int>(at(v, 0));
            st.panel_proc = at(v, 1);
            st.boom = static_cast<int>(at(v, 4));
        } else if (k == "LDMA") {
            st.cover = static_cast<int>(at(v, 0));
            st.antenna = static_cast<int>(at(v, 2));
        } else if (k == "ANTS") {
            st.kind = Kind::Early;
            st.hga = static_cast<int>(at(v, 0));
            st.boom = static_cast<int>(at(v, 2));
            st.periscope = static_cast<int>(at(v, 4));
        } else if (k == "FPMA") {
            st.fpi = static_cast<int>(at(v, 0));
            st.efant = static_cast<int>(at(v, 2));
        } else if (k == "KROT" || k == "KRTP") {
            st.failure = static_cast<int>(at(v, 0));
            st.killrot = static_cast<int>(at(v, 1));
            st.sunpoint = static_cast<int>(at(v, 2));
            st.bus_k = at(v, 3);
            st.tps_k = at(v, 4);
            st.thermal = v.size() >= 5;
        }
    }
    return st;
}

double Length(const VECTOR3 &v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

const double kThermalWarpStop = kReport.thermal_warp_stop;

std::string ThermalWarpWarning(Simulation &sim, double warp)
{
    if (warp < kReport.thermal_warp_stop) return "";
    std::vector<std::string> names;
    for (const std::string &name : sim.VesselNames())
        if (ReadModuleState(sim, name).thermal) names.push_back(name);
    if (names.empty()) return "";
    std::string list;
    for (const std::string &n : names)
        list += (list.empty() ? "" : ", ") + n;
    return "at time acceleration " + Fmt("%g", warp) + " (" + Fmt("%g", kReport.thermal_warp_stop) +
           " and above) the thermal model of " + list + " does not run: its temperatures stay as they are";
}

void Peak::See(double v, double t, double m, const std::function<SunOrbit()> &orbit_now)
{
    if (started && v > prev) {
        rising = true;
        top = v;
        top_t = t;
        top_mjd = m;
        top_orbit = orbit_now();
    } else if (started && v < prev && rising) {
        rising = false;
        if (top > value) {
            value = top;
            t_s = top_t;
            mjd = top_mjd;
            orbit = top_orbit;
        }
    }
    prev = v;
    started = true;
}

LegRecorder::LegRecorder(Simulation &sim, std::string leg, fs::path dir, double cadence_s, int hud_w,
                         int hud_h, std::vector<MissionEvent> &events)
    : sim_(sim), leg_(std::move(leg)), dir_(std::move(dir)), cadence_s_(cadence_s), hud_w_(hud_w),
      hud_h_(hud_h), events_(events)
{
    char sun[] = "Sun";
    sun_ = oapiGetGbodyByName(sun);
    for (const std::string &name : sim_.VesselNames())
        Add(name, "start");
}

int LegRecorder::CaptionHeight(int page_height)
{
    return std::max(24, page_height * kReport.caption_height / 768);
}

void LegRecorder::AfterFrame()
{
    fresh_.clear();
    const std::vector<std::string> names = sim_.VesselNames();
    if (names.size() != watches_.size())
        for (const std::string &name : names)
            if (!Find(name)) {
                Add(name, "appears");
                fresh_.push_back(name);
            }
    for (auto &w : watches_)
        if (sim_.Vessel(w->name)) Check(*w);
}

void LegRecorder::Finish()
{
    for (auto &w : watches_) {
        if (!sim_.Vessel(w->name)) continue;
        // Only a value that rose and fell again had a peak; a leg's first or last value is none.
        if (w->state.thermal && w->tps.Found()) {
            Event(*w, w->tps.t_s, w->tps.mjd, "peak TPS temperature", Celsius(w->tps.value), w->tps.value,
                  "K");
            events_.back().orbit = OrbitWords(w->tps.orbit);
        }
        if (w->state.thermal && w->bus.Found()) {
            Event(*w, w->bus.t_s, w->bus.mjd, "peak bus temperature", Celsius(w->bus.value), w->bus.value,
                  "K");
            events_.back().orbit = OrbitWords(w->bus.orbit);
        }
        Row(*w, true);
        Hud(*w, "end");
    }
}

std::string LegRecorder::Phase() const
{
    // What the vessels do in this frame, not what they last finished.
    std::vector<std::string> doing;
    auto add = [&](const std::string &what) {
        if (std::find(doing.begin(), doing.end(), what) == doing.end()) doing.push_back(what);
    };
    for (const auto &w : watches_) {
        if (!sim_.Vessel(w->name)) continue;
        const ModuleState &st = w->state;
        if (st.thermal && st.failure == 1) return "probe failed";
        if (st.kind == Kind::Stage && st.motor == 1) add("motor burning");
        const bool moving =
            st.kind == Kind::Probe
                ? (st.panel == 1 || st.panel == 3 || st.boom == 1 || st.antenna == 1 || st.cover == 1)
                : st.kind == Kind::Early && (st.boom == 1 || st.periscope == 1 || st.periscope == 3);
        if (moving) add("deploying");
        if (st.thermal && st.sunpoint == 1 && !w->aligned) add("turning to the Sun");
        if (st.thermal && w->falling &&
            w->descent_start_m - w->prev_r_m > kReport.approach_descent * w->prev_r_m)
            add("inbound");
        else if (st.thermal && w->outbound && !w->falling)
            add("outbound");
    }
    std::string text;
    for (const std::string &d : doing)
        text += (text.empty() ? "" : ", ") + d;
    return text.empty() ? "coasting" : text;
}

Watch *LegRecorder::Find(std::string_view name)
{
    for (auto &w : watches_)
        if (w->name == name) return w.get();
    return nullptr;
}

std::string LegRecorder::Celsius(double k)
{
    return Fmt("%.2f K", k) + " (" + Fmt("%.1f C", k - kReport.kelvin_offset) + ")";
}

double LegRecorder::SunDistance(const std::string &name, VESSEL *v) const
{
    (void)name;
    VECTOR3 pos{}, sun{};
    v->GetGlobalPos(pos);
    if (sun_) oapiGetGlobalPos(sun_, &sun);
    return Length(pos - sun);
}

void LegRecorder::Add(const std::string &name, const char *moment)
{
    auto w = std::make_unique<Watch>();
    w->name = name;
    w->state = ReadModuleState(sim_, name);
    VESSEL *v = sim_.Vessel(name);
    const double r = SunDistance(name, v);
    w->prev_r_m = w->min_r_m = w->descent_start_m = r;
    w->min_t_s = sim_.SimTime();
    w->min_mjd = sim_.Mjd();
    w->aligned = Aligned(*w, v);
    w->ref = sim_.Sample(name).ref;
    v->GetGlobalPos(w->prev_pos);
    v->GetGlobalVel(w->prev_vel);
    w->min_pos = w->prev_pos;
    if (w->state.thermal) {
        const auto orbit = [&] { return OrbitNow(name); };
        w->bus.See(w->state.bus_k, sim_.SimTime(), sim_.Mjd(), orbit);
        w->tps.See(w->state.tps_k, sim_.SimTime(), sim_.Mjd(), orbit);
    }
    watches_.push_back(std::move(w));
    Watch &added = *watches_.back();
    Row(added, false);
    Hud(added, moment);
}

bool LegRecorder::Aligned(const Watch &w, VESSEL *v) const
{
    if (w.state.sunpoint != 1 || !sun_) return false;
    const VesselSample s = sim_.Sample(w.name);
    if (s.vrot.x != 0 || s.vrot.y != 0 || s.vrot.z != 0) return false;
    VECTOR3 sun{}, local{};
    oapiGetGlobalPos(sun_, &sun);
    v->Global2Local(sun, local);
    const double r = Length(local);
    return r > 0 &&
           std::acos(std::clamp(local.z / r, -1.0, 1.0)) < kReport.aligned_angle_deg * probe::kDegree;
}

void LegRecorder::Event(Watch &w, double t_s, double mjd, std::string what, std::string detail,
                        std::optional<double> value, std::string unit)
{
    VECTOR3 pos{};
    if (VESSEL *v = sim_.Vessel(w.name)) v->GetGlobalPos(pos);
    // Seen from the ecliptic's north: the host's x and z.
    events_.push_back({leg_, t_s, mjd, w.name, std::move(what), std::move(detail), value, std::move(unit),
                       OrbitWords(OrbitNow(w.name)), pos.x / kReport.au_m, pos.z / kReport.au_m});
}

SunOrbit LegRecorder::OrbitNow(const std::string &name) const
{
    VESSEL *v = sim_.Vessel(name);
    if (v == nullptr || !sun_) return {};
    const VesselSample s = sim_.Sample(name);
    const double mu_sun = Gm(sun_);
    SunOrbit o;
    if (s.ref == "Sun") {
        VECTOR3 pos{}, vel{};
        v->GetGlobalPos(pos);
        v->GetGlobalVel(vel);
        o = OrbitAboutSun(pos, vel, mu_sun);
    } else {
        OBJHANDLE body = BodyNamed(s.ref);
        VECTOR3 bp{}, bv{};
        oapiGetGlobalPos(body, &bp);
        oapiGetGlobalVel(body, &bv);
        o = OrbitThroughPlanet(s.pos, s.vel, Gm(body), bp, bv, mu_sun);
    }
    return o;
}

std::string LegRecorder::OrbitWords(const SunOrbit &o)
{
    if (o.perihelion_m <= 0) return "";
    const double au = kReport.au_m;
    if (!o.bound) return "orbit about the Sun: open, perihelion " + Fmt("%.4f AU", o.perihelion_m / au);
    return "orbit about the Sun: perihelion " + Fmt("%.4f AU", o.perihelion_m / au) + ", aphelion " +
           Fmt("%.4f AU", o.aphelion_m / au) + ", period " + Fmt("%.1f days", o.period_s / 86400);
}

// A flyby: the vessel passes from the Sun's sphere into a planet's and out again. Its
// closest approach comes from the hyperbola through the nearest frame's state.
void LegRecorder::CheckFlyby(Watch &w, VESSEL *v)
{
    const VesselSample s = sim_.Sample(w.name);
    VECTOR3 pos{}, vel{};
    v->GetGlobalPos(pos);
    v->GetGlobalVel(vel);
    if (s.ref != w.ref) {
        if (w.ref == "Sun") {
            w.flyby_body = s.ref;
            w.flyby_min_m = INFINITY;
            w.perihelion_before_m = OrbitAboutSun(w.prev_pos, w.prev_vel, Gm(sun_)).perihelion_m;
        } else if (w.ref == w.flyby_body && s.ref == "Sun") {
            OBJHANDLE body = BodyNamed(w.flyby_body);
            const Flyby f = FlybyOf(w.flyby_rel_pos, w.flyby_rel_vel, Gm(body));
            const double after = OrbitAboutSun(pos, vel, Gm(sun_)).perihelion_m;
            const double alt = f.periapsis_m - oapiGetSize(body);
            const double t = w.flyby_t_s + f.to_periapsis_s;
            Event(w, t, w.flyby_mjd + f.to_periapsis_s / 86400, w.flyby_body + " flyby",
                  Fmt("%.1f km", alt / 1e3) + " up, " + Fmt("%.1f m/s", f.periapsis_speed) + " relative to " +
                      w.flyby_body + ", perihelion " + Fmt("%.4f", w.perihelion_before_m / kReport.au_m) +
                      " -> " + Fmt("%.4f AU", after / kReport.au_m),
                  alt / 1e3, "km");
            events_.back().x_au = w.flyby_pos.x / kReport.au_m;
            events_.back().y_au = w.flyby_pos.z / kReport.au_m;
            Hud(w, (w.flyby_body + " flyby").c_str());
            w.flyby_body.clear();
        } else {
            w.flyby_body.clear();
        }
        w.ref = s.ref;
    }
    if (!w.flyby_body.empty() && s.ref == w.flyby_body && length(s.pos) < w.flyby_min_m) {
        w.flyby_min_m = length(s.pos);
        w.flyby_rel_pos = s.pos;
        w.flyby_rel_vel = s.vel;
        w.flyby_t_s = sim_.SimTime();
        w.flyby_mjd = sim_.Mjd();
        w.flyby_pos = pos;
    }
    w.prev_pos = pos;
    w.prev_vel = vel;
}

void LegRecorder::EventNow(Watch &w, const std::string &what, std::string detail, std::optional<double> value,
                           std::string unit)
{
    Event(w, sim_.SimTime(), sim_.Mjd(), what, std::move(detail), value, std::move(unit));
    Hud(w, what.c_str());
}

std::string LegRecorder::OnItsOwn(const Watch &stage) const
{
    // The vessel that appeared in this frame, else the latest one watched besides the stage.
    const Watch *probe = nullptr;
    for (const auto &w : watches_) {
        const bool fresh = std::find(fresh_.begin(), fresh_.end(), w->name) != fresh_.end();
        if (w.get() != &stage && (fresh || !probe)) probe = w.get();
        if (fresh) break;
    }
    if (!probe) return "";
    const ModuleState &st = probe->state;
    if (!st.thermal) return probe->name + " flies on its own";
    return probe->name + " flies on its own: " + (st.failure == 1 ? "failed, " : "healthy, ") +
           (st.sunpoint == 1 ? "Sun pointing on" : (st.killrot == 1 ? "kill-rotation on" : "free attitude"));
}

void LegRecorder::Check(Watch &w)
{
    VESSEL *v = sim_.Vessel(w.name);
    const ModuleState was = w.state;
    w.state = ReadModuleState(sim_, w.name);
    const ModuleState &now = w.state;

    if (now.kind == Kind::Stage) {
        if (was.motor == 0 && now.motor == 1) EventNow(w, "motor lit");
        if (was.motor != 2 && now.motor == 2) {
            const VesselSample s = sim_.Sample(w.name);
            const double speed = Length(s.vel);
            EventNow(w, "burn-out", "speed " + Fmt("%.1f m/s", speed) + " relative to the " + s.ref, speed,
                     "m/s");
        }
        if (was.released == 0 && now.released == 1) EventNow(w, "probe released", OnItsOwn(w));
    }
    auto done = [&](int before, int after, const char *what) {
        if (before != 2 && before != -1 && after == 2) EventNow(w, what);
    };
    if (now.kind == Kind::Probe) {
        if (was.panel != 2 && now.panel == 2)
            EventNow(w, "wings deployed", "extension " + Fmt("%.4f", now.panel_proc), now.panel_proc);
        done(was.boom, now.boom, "magnetometer boom out");
        done(was.antenna, now.antenna, "antennas out");
        done(was.cover, now.cover, "instrument cover open");
    }
    if (now.kind == Kind::Early) {
        done(was.boom, now.boom, "magnetometer boom out");
        if (was.periscope != 2 && now.periscope == 2) EventNow(w, "periscope raised");
        if (was.periscope == 3 && now.periscope == 0) EventNow(w, "periscope lowered");
        if (was.hga == 0 && now.hga == 1) EventNow(w, "high-gain antenna deploying");
    }
    if (now.thermal) {
        if (now.sunpoint != 1) {
            w.aligned = false;
        } else if (!w.aligned && Aligned(w, v)) {
            w.aligned = true;
            EventNow(w, "Sun pointing aligned");
        }
        if (was.failure != 1 && now.failure == 1)
            EventNow(w, "failure: bus overheated", "bus " + Celsius(now.bus_k), now.bus_k, "K");
        const auto orbit = [&] { return OrbitNow(w.name); };
        w.bus.See(now.bus_k, sim_.SimTime(), sim_.Mjd(), orbit);
        w.tps.See(now.tps_k, sim_.SimTime(), sim_.Mjd(), orbit);
    }

    CheckFlyby(w, v);
    // Closest approach: the distance turns from falling to rising after a real descent.
    const double r = SunDistance(w.name, v);
    if (r < w.prev_r_m) {
        if (!w.falling) {
            w.falling = true;
            w.descent_start_m = w.prev_r_m;
        }
        w.min_r_m = r;
        v->GetGlobalPos(w.min_pos);
        w.min_t_s = sim_.SimTime();
        w.min_mjd = sim_.Mjd();
    } else if (r > w.prev_r_m && w.falling) {
        w.falling = false;
        if (w.descent_start_m - w.min_r_m > kReport.approach_descent * w.min_r_m) {
            const double au = w.min_r_m / kReport.au_m;
            Event(w, w.min_t_s, w.min_mjd, "closest approach", Fmt("%.6f AU", au), au, "AU");
            events_.back().x_au = w.min_pos.x / kReport.au_m;
            events_.back().y_au = w.min_pos.z / kReport.au_m;
            Hud(w, "closest approach");
            w.outbound = true;
        }
    }
    w.prev_r_m = r;
    Row(w, false);
}

// A plot row when the cadence is due (or at the end).
void LegRecorder::Row(Watch &w, bool final)
{
    if (!w.state.thermal) return;
    const double t = sim_.SimTime();
    if (!final && t < w.next_row * cadence_s_ - kTimeTolerance) return;
    if (final && !w.series.empty() && w.series.back().t_s >= t - kTimeTolerance) return;
    VESSEL *v = sim_.Vessel(w.name);
    const double r = SunDistance(w.name, v);
    const double au = r / kReport.au_m;
    // The wings are the probe's first animation; their state is what the mesh shows.
    const double wings = w.state.kind == Kind::Probe ? v->GetAnimation(0) : 0.0;
    w.series.push_back(
        {t, sim_.Mjd(), au, kReport.solar_constant / (au * au), w.state.bus_k, w.state.tps_k, wings});
    VECTOR3 pos{};
    v->GetGlobalPos(pos);
    w.path.emplace_back(pos.x / kReport.au_m, pos.z / kReport.au_m);
    w.next_row = std::floor((t + kTimeTolerance) / cadence_s_) + 1;
}

void LegRecorder::Hud(Watch &w, const char *moment)
{
    const fs::path hud_dir = dir_ / "hud";
    cli::MakeDirs(hud_dir);
    char num[16];
    std::snprintf(num, sizeof num, "%02d", ++hud_index_);
    const fs::path file = hud_dir / (std::string(num) + "-" + Slug(w.name) + "-" + Slug(moment) + ".png");
    const std::string focus = sim_.Focus();
    if (focus != w.name) sim_.SetFocus(w.name);
    HudCaption caption;
    caption.lines[0] = w.name + "   " + FormatMjd(sim_.Mjd()) + " " + std::string(kTimeScale) +
                       "   t = " + Fmt("%.2f s", sim_.SimTime()) + "   warp " +
                       Fmt("%g", sim_.TimeAcceleration());
    if (VESSEL *v = sim_.Vessel(w.name); v && sun_) {
        VECTOR3 pos{}, vel{}, spos{}, svel{};
        v->GetGlobalPos(pos);
        v->GetGlobalVel(vel);
        oapiGetGlobalPos(sun_, &spos);
        oapiGetGlobalVel(sun_, &svel);
        caption.lines[1] = Fmt("%.6f AU from the Sun", Length(pos - spos) / kReport.au_m) + ", " +
                           Fmt("%.1f m/s relative to the Sun", Length(vel - svel));
    }
    WriteCaptionedHud(sim_, file, hud_w_, hud_h_, CaptionHeight(hud_h_), caption);
    if (focus != w.name && !focus.empty()) sim_.SetFocus(focus);
    ++w.hud_count;
}

} // namespace vantor::mission
