/*
 * Watches the vessels of one mission leg frame by frame and turns changes in their state into
 * events, plot rows and HUD images. Each vessel has a Watch holding its previous state; AfterFrame
 * compares it with the new one, so it has to be called once for every frame, and Finish once at
 * the end for the temperature peaks and the last rows. What happens now is drawn at once, while a
 * moment recognised only afterwards gets an entry without an image. NameShots finally orders and
 * names the images that exist.
 */
#include "mission/leg_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "cli/csv.h"
#include "cli/dates.h"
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

OBJHANDLE BodyNamed(const std::string &name)
{
    // The host function takes a non-const char pointer, so it is given a copy of the name.
    std::string n = name;
    return oapiGetGbodyByName(n.data());
}

} // namespace

// Rebuilds the state from the lines the module would save, matching keys without regard to case.
// Unknown keys stay available in raw, and fields whose line is absent keep their defaults.
ModuleState ReadModuleState(Simulation &sim, const std::string &vessel)
{
    ModuleState st;
    st.raw = sim.ModuleLines(vessel);
    for (const auto &[key, text] : st.raw) {
        const std::string k = Upper(key);
        if (k == stage::EnstLine::kKey) {
            st.kind = Kind::Stage;
            probe::ReadFields(text.c_str(), st.enst);
        } else if (k == craft::SolpLine::kKey) {
            st.kind = Kind::Probe;
            probe::ReadFields(text.c_str(), st.solp);
        } else if (k == craft::LdmaLine::kKey) {
            probe::ReadFields(text.c_str(), st.ldma);
        } else if (k == early::AntsLine::kKey) {
            st.kind = Kind::Early;
            probe::ReadFields(text.c_str(), st.ants);
        } else if (k == early::FpmaLine::kKey) {
            probe::ReadFields(text.c_str(), st.fpma);
        } else if (k == "KROT" || k == "KRTP") {
            // Only a line that yields every field marks the vessel as having a thermal model;
            // after a shorter one the mode values are not used as such.
            st.thermal = probe::ReadFields(text.c_str(), st.mode) == probe::FieldCount<probe::ModeLine>();
        }
    }
    return st;
}

double Length(const VECTOR3 &v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

const double kThermalWarpStop = kReport.thermal_warp_stop;

// Returns an empty string when there is nothing to warn of: the warp is below the limit, or no
// vessel has a thermal model.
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

// Finds the highest value that was both reached by a rise and left by a fall. For 300, 310, 310,
// 305 the second sample becomes the candidate, the equal one changes nothing, and the fall to 305
// confirms 310 at the time it was first reached. The orbit is asked for on rising samples only, as
// it has to be that of the candidate's frame.
void Peak::See(double v, double t, double m, long at, const std::function<SunOrbit()> &orbit_now)
{
    if (started && v > prev) {
        rising = true;
        top = v;
        top_t = t;
        top_mjd = m;
        top_frame = at;
        top_orbit = orbit_now();
    } else if (started && v < prev && rising) {
        rising = false;
        // A later peak replaces the stored one only if it is higher, so of two equal peaks the
        // earlier stays.
        if (top > value) {
            value = top;
            t_s = top_t;
            mjd = top_mjd;
            frame = top_frame;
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
    // Looked up before the vessels are added, since adding one already measures its distance and
    // orbit about the Sun.
    sun_ = oapiGetGbodyByName(sun);
    for (const std::string &name : sim_.VesselNames())
        Add(name, "start");
}

int LegRecorder::CaptionHeight(int page_height)
{
    // Scales the band with the page in whole pixels, at least 24. If caption_height were 48, a
    // page of 1080 would get 67 and one of 300 would get 24 instead of 18.
    return std::max(24, page_height * kReport.caption_height / 768);
}

void LegRecorder::AfterFrame()
{
    ++frame_;
    // Must be filled anew before the checks below: a release event in this frame looks here for
    // the vessel that has just appeared.
    fresh_.clear();
    const std::vector<std::string> names = sim_.VesselNames();
    if (names.size() != watches_.size())
        for (const std::string &name : names)
            if (!Find(name)) {
                Add(name, "appears");
                fresh_.push_back(name);
            }
    // A vessel that is gone keeps its watch but is passed over. One added just above is checked
    // too, against the state read moments ago.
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
            // Event notes the orbit of the current frame; the peak lies in the past, so its own
            // orbit takes that place.
            events_.back().orbit = OrbitWords(w->tps.orbit);
            Later(*w, "peak TPS temperature", w->tps.frame);
        }
        if (w->state.thermal && w->bus.Found()) {
            Event(*w, w->bus.t_s, w->bus.mjd, "peak bus temperature", Celsius(w->bus.value), w->bus.value,
                  "K");
            events_.back().orbit = OrbitWords(w->bus.orbit);
            Later(*w, "peak bus temperature", w->bus.frame);
        }
        // Forces a closing row even if the cadence is not due, so the plot reaches the end of the
        // leg.
        Row(*w, true);
        Hud(*w, "end");
    }
}

// Joins the activities of all vessels into one phrase, such as "motor burning, deploying", each
// named once in the order found. A failed probe overrides everything else, and no activity at all
// reads as coasting.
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
        if (st.thermal && st.mode.failure_status == probe::kFailed) return "probe failed";
        if (st.kind == Kind::Stage && st.enst.motor_status == stage::kMotorBurning) add("motor burning");
        const int periscope = st.ants.periscope_status;
        const bool moving =
            st.kind == Kind::Probe
                ? (st.solp.panel_status == craft::kPanelDeploying ||
                   st.solp.panel_status == craft::kPanelRetracting || st.solp.boom_status == craft::kMoving ||
                   st.ldma.antenna_status == craft::kMoving || st.ldma.cover_status == craft::kMoving)
                : st.kind == Kind::Early &&
                      (st.ants.boom_status == early::kBoomExtending ||
                       periscope == early::kPeriscopeRaising || periscope == early::kPeriscopeLowering);
        if (moving) add("deploying");
        if (st.thermal && st.mode.sunpoint_active == 1 && !w->aligned) add("turning to the Sun");
        // Small dips in distance do not count: the drop since the descent began must exceed a
        // share of the present distance. With a share of 0.05, a descent from 1 AU reads as
        // inbound below about 0.952 AU.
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
    // With an offset of 273.15, a value of 373.15 gives "373.15 K (100.0 C)".
    return Fmt("%.2f K", k) + " (" + Fmt("%.1f C", k - kReport.kelvin_offset) + ")";
}

double LegRecorder::SunDistance(const std::string &name, VESSEL *v) const
{
    (void)name;
    VECTOR3 pos{}, vel{};
    Heliocentric(v, pos, vel);
    return Length(pos);
}

// Subtracts the Sun's own position and velocity from the vessel's. Without a Sun the offsets stay
// zero and the global values pass through; v must not be null.
void LegRecorder::Heliocentric(VESSEL *v, VECTOR3 &pos, VECTOR3 &vel) const
{
    VECTOR3 spos{}, svel{};
    v->GetGlobalPos(pos);
    v->GetGlobalVel(vel);
    if (sun_) oapiGetGlobalPos(sun_, &spos), oapiGetGlobalVel(sun_, &svel);
    pos = pos - spos;
    vel = vel - svel;
}

double LegRecorder::Gm(const std::string &body) const
{
    return sim_.BodyGm(body);
}

// Takes the vessel's present state as the baseline for later comparisons, so that what it had
// already done before being watched raises no event. The vessel must exist in the simulation at
// this moment.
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
    Heliocentric(v, w->prev_pos, w->prev_vel);
    w->min_pos = w->prev_pos;
    if (w->state.thermal) {
        const auto orbit = [&] { return OrbitNow(name); };
        // The first sample only sets the starting level; a value that falls from here on has no
        // peak.
        w->bus.See(w->state.mode.bus_temp, sim_.SimTime(), sim_.Mjd(), frame_, orbit);
        w->tps.See(w->state.mode.tps_temp, sim_.SimTime(), sim_.Mjd(), frame_, orbit);
    }
    // The watches are held by pointer, so a reference to one stays valid when the list grows.
    watches_.push_back(std::move(w));
    Watch &added = *watches_.back();
    Row(added, false);
    Hud(added, moment);
}

// True when Sun pointing is on, the vessel has stopped turning and its +z axis is within the
// allowed angle of the Sun.
bool LegRecorder::Aligned(const Watch &w, VESSEL *v) const
{
    if (w.state.mode.sunpoint_active != 1 || !sun_) return false;
    const VesselSample s = sim_.Sample(w.name);
    // Compared with exact zero: even the slowest remaining rotation means the turn is not over.
    if (s.vrot.x != 0 || s.vrot.y != 0 || s.vrot.z != 0) return false;
    VECTOR3 sun{}, local{};
    oapiGetGlobalPos(sun_, &sun);
    v->Global2Local(sun, local);
    const double r = Length(local);
    // A zero distance is ruled out before the division, and the clamp keeps a ratio that rounding
    // pushed past 1 from making acos return NaN.
    return r > 0 &&
           std::acos(std::clamp(local.z / r, -1.0, 1.0)) < kReport.aligned_angle_deg * probe::kDegree;
}

// Appends an event with the given time but with the orbit and position of the current frame.
// Callers that report an earlier moment correct those fields through events_.back() right
// afterwards.
void LegRecorder::Event(Watch &w, double t_s, double mjd, std::string what, std::string detail,
                        std::optional<double> value, std::string unit)
{
    VECTOR3 pos{}, vel{};
    if (VESSEL *v = sim_.Vessel(w.name)) Heliocentric(v, pos, vel);
    // Seen from the ecliptic's north: the host's x and z, about the Sun.
    events_.push_back({leg_, t_s, mjd, w.name, std::move(what), std::move(detail), value, std::move(unit),
                       OrbitWords(OrbitNow(w.name)), pos.x / kReport.au_m, pos.z / kReport.au_m});
}

// Gives the orbit about the Sun that the vessel is on, also while a planet is its reference body.
// Near a planet the state relative to it is combined with the planet's own motion about the Sun.
// Without the vessel or the Sun the result is an empty orbit, which OrbitWords turns into an empty
// text.
SunOrbit LegRecorder::OrbitNow(const std::string &name) const
{
    VESSEL *v = sim_.Vessel(name);
    if (v == nullptr || !sun_) return {};
    const VesselSample s = sim_.Sample(name);
    const double mu_sun = Gm("Sun");
    SunOrbit o;
    if (s.ref == "Sun") {
        VECTOR3 pos{}, vel{};
        Heliocentric(v, pos, vel);
        o = OrbitAboutSun(pos, vel, mu_sun);
    } else {
        OBJHANDLE body = BodyNamed(s.ref);
        VECTOR3 bp{}, bv{}, spos{}, svel{};
        oapiGetGlobalPos(body, &bp);
        oapiGetGlobalVel(body, &bv);
        oapiGetGlobalPos(sun_, &spos);
        oapiGetGlobalVel(sun_, &svel);
        o = OrbitThroughPlanet(s.pos, s.vel, Gm(s.ref), bp - spos, bv - svel, mu_sun);
    }
    return o;
}

std::string LegRecorder::OrbitWords(const SunOrbit &o)
{
    if (o.perihelion_m <= 0) return "";
    const double au = kReport.au_m;
    // An open orbit has no aphelion and no period to print.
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
    Heliocentric(v, pos, vel);
    if (s.ref != w.ref) {
        // Entering from the Sun's sphere starts a flyby. The infinite minimum lets this very frame
        // become the first candidate, and the perihelion is taken from the previous frame, the
        // last one outside.
        if (w.ref == "Sun") {
            w.flyby_body = s.ref;
            w.flyby_min_m = INFINITY;
            w.perihelion_before_m = OrbitAboutSun(w.prev_pos, w.prev_vel, Gm("Sun")).perihelion_m;
        } else if (w.ref == w.flyby_body && s.ref == "Sun") {
            OBJHANDLE body = BodyNamed(w.flyby_body);
            const Flyby f = FlybyOf(w.flyby_rel_pos, w.flyby_rel_vel, Gm(w.flyby_body));
            const double after = OrbitAboutSun(pos, vel, Gm("Sun")).perihelion_m;
            const double alt = f.periapsis_m - oapiGetSize(body);
            // The closest approach usually falls between frames, so the time from the nearest
            // frame is added, in days for the date: -43.2 s moves it back by 0.0005 d.
            const double t = w.flyby_t_s + f.to_periapsis_s;
            Event(w, t, w.flyby_mjd + f.to_periapsis_s / 86400, w.flyby_body + " flyby",
                  Fmt("%.1f km", alt / 1e3) + " up, speed at closest approach " +
                      Fmt("%.1f m/s", f.periapsis_speed) + " relative to " + w.flyby_body + ", perihelion " +
                      Fmt("%.4f", w.perihelion_before_m / kReport.au_m) + " -> " +
                      Fmt("%.4f AU", after / kReport.au_m),
                  alt / 1e3, "km");
            // By now the vessel has left the planet's sphere, so the position noted at the nearest
            // frame replaces the current one.
            events_.back().x_au = w.flyby_pos.x / kReport.au_m;
            events_.back().y_au = w.flyby_pos.z / kReport.au_m;
            Later(w, w.flyby_body + " flyby", w.flyby_frame);
            w.flyby_body.clear();
        } else {
            // Any other change of reference drops the flyby. A leg that starts inside a planet's
            // sphere ends up here on leaving, as its approach was not seen.
            w.flyby_body.clear();
        }
        w.ref = s.ref;
    }
    // Stands after the change of reference so that the frame of entry counts, while the frame of
    // exit, with the name cleared, does not.
    if (!w.flyby_body.empty() && s.ref == w.flyby_body && length(s.pos) < w.flyby_min_m) {
        w.flyby_min_m = length(s.pos);
        w.flyby_rel_pos = s.pos;
        w.flyby_rel_vel = s.vel;
        w.flyby_t_s = sim_.SimTime();
        w.flyby_mjd = sim_.Mjd();
        w.flyby_frame = frame_;
        w.flyby_pos = pos;
    }
    // Stored last, because the entry branch above needs the values of the frame before.
    w.prev_pos = pos;
    w.prev_vel = vel;
}

// For a moment that is happening in this frame: the event and its image are made together. Moments
// found in hindsight use Event with Later instead.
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
    // Without a thermal model there is no mode line to describe health or attitude from.
    if (!st.thermal) return probe->name + " flies on its own";
    return probe->name +
           " flies on its own: " + (st.mode.failure_status == probe::kFailed ? "failed, " : "healthy, ") +
           (st.mode.sunpoint_active == 1
                ? "Sun pointing on"
                : (st.mode.killrot_active == 1 ? "kill-rotation on" : "free attitude"));
}

// Compares the vessel's state with that of the previous frame and reports what changed, then
// updates the flyby, the distance tracking and the plot. The old state has to be copied before the
// new one is read into the same watch.
void LegRecorder::Check(Watch &w)
{
    VESSEL *v = sim_.Vessel(w.name);
    const ModuleState was = w.state;
    w.state = ReadModuleState(sim_, w.name);
    const ModuleState &now = w.state;

    if (now.kind == Kind::Stage) {
        const int motor_was = was.enst.motor_status, motor = now.enst.motor_status;
        if (motor_was == stage::kMotorNotLit && motor == stage::kMotorBurning) EventNow(w, "motor lit");
        // Accepts any earlier state, so a burn that starts and ends between two frames still gives
        // its burn-out event.
        if (motor_was != stage::kMotorBurntOut && motor == stage::kMotorBurntOut) {
            const VesselSample s = sim_.Sample(w.name);
            const double speed = Length(s.vel);
            EventNow(w, "burn-out", "speed " + Fmt("%.1f m/s", speed) + " relative to the " + s.ref, speed,
                     "m/s");
        }
        if (was.enst.payload_released == 0 && now.enst.payload_released == 1)
            EventNow(w, "probe released", OnItsOwn(w));
    }
    // A sequence seen ending, not one already ended when the vessel was first seen (-1).
    auto done = [&](int before, int after, int end, const char *what) {
        if (before != end && before != -1 && after == end) EventNow(w, what);
    };
    if (now.kind == Kind::Probe) {
        if (was.solp.panel_status != craft::kPanelDeployed && now.solp.panel_status == craft::kPanelDeployed)
            EventNow(w, "wings deployed", "extension " + Fmt("%.4f", now.solp.panel_proc),
                     now.solp.panel_proc);
        done(was.solp.boom_status, now.solp.boom_status, craft::kOut, "magnetometer boom out");
        done(was.ldma.antenna_status, now.ldma.antenna_status, craft::kOut, "antennas out");
        done(was.ldma.cover_status, now.ldma.cover_status, craft::kOut, "instrument cover open");
    }
    if (now.kind == Kind::Early) {
        done(was.ants.boom_status, now.ants.boom_status, early::kBoomExtended, "magnetometer boom out");
        const int periscope_was = was.ants.periscope_status, periscope = now.ants.periscope_status;
        if (periscope_was != early::kPeriscopeRaised && periscope == early::kPeriscopeRaised)
            EventNow(w, "periscope raised");
        // Only a lowering that was seen counts, so a periscope that is down from the start gives
        // no event.
        if (periscope_was == early::kPeriscopeLowering && periscope == early::kPeriscopeDown)
            EventNow(w, "periscope lowered");
        if (was.ants.hga_status == early::kTrackStowed && now.ants.hga_status == early::kTracking)
            EventNow(w, "high-gain antenna deploying");
    }
    if (now.thermal) {
        const probe::ModeLine &m = now.mode;
        // Switching Sun pointing off clears the flag, so a later turn to the Sun is reported
        // again. While it stays on, the event comes once.
        if (m.sunpoint_active != 1) {
            w.aligned = false;
        } else if (!w.aligned && Aligned(w, v)) {
            w.aligned = true;
            EventNow(w, "Sun pointing aligned");
        }
        if (was.mode.failure_status != probe::kFailed && m.failure_status == probe::kFailed)
            EventNow(w, "failure: bus overheated", "bus " + Celsius(m.bus_temp), m.bus_temp, "K");
        const auto orbit = [&] { return OrbitNow(w.name); };
        w.bus.See(m.bus_temp, sim_.SimTime(), sim_.Mjd(), frame_, orbit);
        w.tps.See(m.tps_temp, sim_.SimTime(), sim_.Mjd(), frame_, orbit);
    }

    CheckFlyby(w, v);
    // Closest approach: the distance turns from falling to rising after a real descent.
    const double r = SunDistance(w.name, v);
    if (r < w.prev_r_m) {
        if (!w.falling) {
            w.falling = true;
            // The descent is measured from the last distance before the fall, not from the first
            // lower one.
            w.descent_start_m = w.prev_r_m;
        }
        w.min_r_m = r;
        VECTOR3 vel{};
        Heliocentric(v, w.min_pos, vel);
        w.min_t_s = sim_.SimTime();
        w.min_mjd = sim_.Mjd();
        w.min_frame = frame_;
    } else if (r > w.prev_r_m && w.falling) {
        w.falling = false;
        // Leaves out the slight swings of a nearly circular path: going from 1.00 to 0.90 AU is a
        // drop of 0.11 of the minimum and counts only if the configured share is smaller. A
        // minimum is recognised one or more frames late, hence the stored time, position and
        // frame.
        if (w.descent_start_m - w.min_r_m > kReport.approach_descent * w.min_r_m) {
            const double au = w.min_r_m / kReport.au_m;
            Event(w, w.min_t_s, w.min_mjd, "closest approach", Fmt("%.6f AU", au), au, "AU");
            events_.back().x_au = w.min_pos.x / kReport.au_m;
            events_.back().y_au = w.min_pos.z / kReport.au_m;
            Later(w, "closest approach", w.min_frame);
            // Stays set from here on; Phase shows it only while the distance is not falling again.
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
    // The tolerance lets a frame that ends a rounding error short of the due time still give its
    // row.
    if (!final && t < w.next_row * cadence_s_ - kTimeTolerance) return;
    // The regular row may already have been written for this same moment; the closing one would
    // only repeat it.
    if (final && !w.series.empty() && w.series.back().t_s >= t - kTimeTolerance) return;
    VESSEL *v = sim_.Vessel(w.name);
    const double r = SunDistance(w.name, v);
    const double au = r / kReport.au_m;
    // The wings are the probe's first animation; their state is what the mesh shows.
    const double wings = w.state.kind == Kind::Probe ? v->GetAnimation(0) : 0.0;
    // Sunlight falls with the square of the distance: at 0.5 AU it is four times the solar
    // constant.
    w.series.push_back({t, sim_.Mjd(), au, kReport.solar_constant / (au * au), w.state.mode.bus_temp,
                        w.state.mode.tps_temp, wings});
    VECTOR3 pos{}, vel{};
    Heliocentric(v, pos, vel);
    w.path.emplace_back(pos.x / kReport.au_m, pos.z / kReport.au_m);
    // Counts on from the present time, so missed rows are not made up for. With a cadence of 600
    // s, a row at 1500 s sets the next one to 3, due at 1800 s.
    w.next_row = std::floor((t + kTimeTolerance) / cadence_s_) + 1;
}

// Draws one image and stamps the shot with the current time. The page belongs to the focus vessel,
// so the focus is moved for the drawing and handed back afterwards; if there was none before, it
// stays on the drawn vessel.
void DrawShot(Simulation &sim, Shot &shot, int width, int height)
{
    const std::string &vessel = shot.vessel;
    shot.t_s = sim.SimTime();
    shot.mjd = sim.Mjd();
    const std::string focus = sim.Focus();
    if (focus != vessel) sim.SetFocus(vessel);
    HudCaption caption;
    caption.lines[0] = vessel + "   " + FormatMjd(sim.Mjd()) + " " + std::string(kTimeScale) +
                       "   t = " + Fmt("%.2f s", sim.SimTime()) + "   warp " +
                       Fmt("%g", sim.TimeAcceleration());
    char sun_name[] = "Sun";
    OBJHANDLE sun = oapiGetGbodyByName(sun_name);
    // If the vessel or the Sun cannot be found, the second caption line stays empty and the image
    // is still made.
    if (VESSEL *v = sim.Vessel(vessel); v && sun) {
        VECTOR3 pos{}, vel{}, spos{}, svel{};
        v->GetGlobalPos(pos);
        v->GetGlobalVel(vel);
        oapiGetGlobalPos(sun, &spos);
        oapiGetGlobalVel(sun, &svel);
        caption.lines[1] = Fmt("%.6f AU from the Sun", Length(pos - spos) / kReport.au_m) + ", " +
                           Fmt("%.1f m/s relative to the Sun", Length(vel - svel));
    }
    WriteCaptionedHud(sim, shot.file, width, height, LegRecorder::CaptionHeight(height), caption);
    if (focus != vessel && !focus.empty()) sim.SetFocus(focus);
}

void LegRecorder::Hud(Watch &w, const char *moment)
{
    const fs::path hud_dir = dir_ / "hud";
    cli::MakeDirs(hud_dir);
    // The number of shots so far serves as sequence number, which keeps the provisional file names
    // distinct and settles the order within a frame.
    Shot shot{frame_, static_cast<int>(shots_.size()), w.name, moment, {}};
    // Named once the leg's every shot is known: a later one may belong to an earlier frame.
    shot.file = hud_dir / (".shot-" + std::to_string(shot.seq) + ".png");
    DrawShot(sim_, shot, hud_w_, hud_h_);
    shots_.push_back(std::move(shot));
}

// Notes an image wanted for a frame already past. Its file name stays empty, as nothing can be
// drawn for that frame now, and NameShots leaves out such an entry until a file is set.
void LegRecorder::Later(Watch &w, const std::string &moment, long frame)
{
    shots_.push_back({frame, static_cast<int>(shots_.size()), w.name, moment, {}});
}

// Gives the drawn images their final names, numbered from 01 in order of frame and then of
// sequence, and lists them in an index. The pointers refer into the caller's list, so each shot
// learns its new path.
void LegRecorder::NameShots(std::vector<Shot> &shots, const fs::path &dir)
{
    std::vector<Shot *> order;
    for (Shot &s : shots)
        if (!s.file.empty()) order.push_back(&s);
    std::stable_sort(order.begin(), order.end(), [](const Shot *a, const Shot *b) {
        return a->frame != b->frame ? a->frame < b->frame : a->seq < b->seq;
    });
    std::string index = cli::CsvLine({"image", "vessel", "moment", "t_s", "mjd"});
    int n = 0;
    for (Shot *s : order) {
        char num[16];
        // Two digits are a minimum; the hundredth image simply gets three.
        std::snprintf(num, sizeof num, "%02d", ++n);
        const fs::path to =
            dir / "hud" / (std::string(num) + "-" + Slug(s->vessel) + "-" + Slug(s->moment) + ".png");
        std::error_code ec;
        fs::rename(s->file, to, ec);
        if (ec) throw cli::Failure("cannot write " + cli::Quote(to.string()) + ": " + ec.message());
        s->file = to;
        // Times as events.csv writes them, so that an event finds its image.
        index += cli::CsvRow()
                     .Text(to.filename().string())
                     .Text(s->vessel)
                     .Text(s->moment)
                     .Number(s->t_s)
                     .Number(s->mjd, "%.10f")
                     .Line();
    }
    // Written after all the renames, so the index names only files that are in place; without
    // images there is none.
    if (!order.empty()) cli::WriteFileAtomically(dir / "hud" / "images.csv", index);
}

} // namespace vantor::mission
