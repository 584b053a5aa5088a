/*
 * Flies a mission leg by leg and turns it into a report: events, HUD images, telemetry, plots,
 * final scenarios and a summary. RunReport checks the legs first, then flies each in its own
 * Simulation, with a LegRecorder called after each frame. The recorder compares a vessel's module
 * state with the one it saw before and adds the differences to an event list shared by the legs.
 * Finish must come before the plots are written, as it adds the last rows and the peaks. Gnuplot
 * runs after the last leg. The rest finds and lists the bundled scenarios.
 */
#include "mission.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <system_error>

#include "constants.h"
#include "thermal.h"

namespace vantor::sim::cli {
namespace fs = std::filesystem;

namespace {

// What the report derives from the simulator's state, in one table.
struct ReportParams {
    double au_m;                 // [m]     the probe's astronomical unit (Sun distance, wings)
    double solar_constant;       // [W/m^2] flux at one astronomical unit, as the probe's model
    double kelvin_offset;        // [K]     shown in degrees Celsius by subtracting it
    double aligned_angle_deg;    // [deg]   +z this close to the Sun counts as pointed at it
    double approach_descent;     // [-]     a closest approach needs the distance to have fallen
                                 //         by this fraction first (ignores numerical wiggles)
    int plot_width, plot_height; // [px]
    int rows_per_leg;            // [-]     telemetry and plot rows aimed at when not given
    double long_leg_s;           // [s]     legs longer than this are plotted in hours
};

constexpr ReportParams kReport{
    .au_m = probe::kAU,
    .solar_constant = probe::kProbeThermal.solar_constant,
    .kelvin_offset = 273.0,
    .aligned_angle_deg = 2.0,
    .approach_descent = 1e-3,
    .plot_width = 960,
    .plot_height = 540,
    .rows_per_leg = 6000,
    .long_leg_s = 7200.0,
};

std::string Quote(std::string_view s)
{
    return "\"" + std::string(s) + "\"";
}

// The format must take exactly one double. The text is cut at 63 characters, which is ample for
// the short formats used here.
std::string Fmt(const char *format, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// Changes ASCII letters and leaves other bytes alone, whatever the locale, so the module keys
// compare the same everywhere.
std::string Upper(std::string_view s)
{
    std::string u(s);
    for (char &c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return u;
}

// The numbers of a module line's value text; reading stops at the first word that is none.
std::vector<double> Numbers(std::string_view text)
{
    std::vector<double> values;
    // strtod needs a terminating zero, which a string_view does not promise, hence the copy.
    std::string buf(text);
    const char *p = buf.c_str();
    while (true) {
        char *end = nullptr;
        const double v = std::strtod(p, &end);
        // strtod leaves end at p when it finds no number, which is the case at a word and at the
        // end of the text alike. "1 0.5 abc 2" gives 1 and 0.5; the 2 is not reached.
        if (end == p) break;
        values.push_back(v);
        p = end;
    }
    return values;
}

// A file that cannot be opened reads as empty text; there is no error, so a caller that must tell
// the two apart has to check for itself.
std::string ReadFile(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes to a .tmp file in the same folder and renames it over the target, so a reader finds the
// old text or the new one under the final name. If the temporary file cannot be opened, the write
// fails too and the throw leaves the old file as it was.
void WriteText(const fs::path &file, std::string_view text)
{
    const fs::path tmp = fs::path(file.string() + ".tmp");
    {
        // The inner scope closes the stream, and so flushes it, before the rename.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out) throw Error("cannot write " + Quote(file.string()));
    }
    std::error_code ec;
    fs::rename(tmp, file, ec);
    if (ec) throw Error("cannot write " + Quote(file.string()) + ": " + ec.message());
}

void MakeDirs(const fs::path &dir)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    // The result is judged by whether the directory is there, not by the error code of the
    // creation, so a folder that exists already is fine and a plain file in its place throws.
    if (!fs::is_directory(dir, ec)) throw Error("cannot make directory " + Quote(dir.string()));
}

// A name fit for a file and for a gnuplot string: letters, digits, '.', '_', '-'.
std::string Slug(std::string_view s)
{
    std::string out;
    for (char c : s) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == '-';
        // A space becomes '-', other unfit bytes '_': "failure: bus overheated" gives
        // "failure_-bus-overheated". A letter outside ASCII turns into one '_' per byte.
        out += ok ? c : (c == ' ' ? '-' : '_');
    }
    return out;
}

// Telemetry and plot cadence for a leg of this length: about rows_per_leg rows, on a round step.
double ReportCadence(double leg_s)
{
    constexpr double kSteps[] = {1, 2, 5, 10, 20, 30, 60, 120, 300, 600, 1800, 3600}; // [s]
    // The smallest step that stays within rows_per_leg wins: 90000 s over 6000 rows wants 15 s and
    // gets 20 s, so 4500 rows. A leg of no length gets 1 s.
    const double wanted = leg_s / kReport.rows_per_leg;
    for (double s : kSteps)
        if (s >= wanted) return s;
    // Beyond 21600000 s (3600 s x 6000) the step stays at an hour and the rows exceed the aim.
    return kSteps[std::size(kSteps) - 1];
}

// --- Watching one vessel -----------------------------------------------------------

enum class Kind { Other, Stage, Probe, Early };

// The module's state as its scenario lines give it (-1: not given).
struct ModuleState {
    Kind kind = Kind::Other;
    int motor = -1, released = -1;                        // stage: ENST
    int panel = -1, boom = -1, antenna = -1, cover = -1;  // probe: SOLP, LDMA
    double panel_proc = 0;                                //
    int hga = -1, periscope = -1, fpi = -1, efant = -1;   // early design: ANTS, FPMA
    int failure = -1, killrot = -1, sunpoint = -1;        // KROT, KRTP
    double bus_k = 0, tps_k = 0;                          // [K]
    bool thermal = false;                                 // has temperatures
    std::vector<std::pair<std::string, std::string>> raw; // every line as written
};

// Parses the module's lines afresh on each call. Keys are matched without regard to case, and
// unknown ones stay in raw alone. The positions picked from each line must match the order in
// which the modules write their values.
ModuleState ReadModuleState(Simulation &sim, const std::string &vessel)
{
    ModuleState st;
    st.raw = sim.ModuleLines(vessel);
    // A value missing from a short line reads as -1, the mark for "not given": an ENST line
    // holding just "2" gives motor 2 and released -1.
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
            // Five numbers are needed before the temperatures count. With fewer, the missing ones
            // are -1, and the vessel gets no peaks, plot rows or plots.
            st.thermal = v.size() >= 5;
        }
    }
    return st;
}

double Length(const VECTOR3 &v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

struct Peak {
    double value = -1; // [K]
    double t_s = 0, mjd = 0;
};

// One row of a thermal vessel's plot data.
struct SeriesRow {
    double t_s, mjd, r_au, flux, bus_k, tps_k, wings;
};

// What the recorder remembers of one vessel between frames: the last module state, the running
// closest approach, the peaks and the plot rows. Watches are not removed during a leg, so a vessel
// that disappears keeps its rows for the plots.
struct Watch {
    std::string name;
    ModuleState state;
    bool aligned = false;
    // Closest approach: the distance falling from descent_start_m down to min_m.
    double prev_r_m = 0, min_r_m = 0, min_t_s = 0, min_mjd = 0, descent_start_m = 0;
    bool falling = false;
    Peak bus, tps;
    std::vector<SeriesRow> series;
    double next_row = 0; // next row at next_row x cadence
    int hud_count = 0;
};

// The leg being flown: watches every vessel after every frame.
class LegRecorder {
public:
    LegRecorder(Simulation &sim, std::string leg, fs::path dir, double cadence_s, int hud_w, int hud_h,
                std::vector<MissionEvent> &events)
        : sim_(sim), leg_(std::move(leg)), dir_(std::move(dir)), cadence_s_(cadence_s), hud_w_(hud_w),
          hud_h_(hud_h), events_(events)
    {
        char sun[] = "Sun";
        sun_ = oapiGetGbodyByName(sun);
        // Vessels present at the start get their first state here, before any frame, so that the
        // first AfterFrame has something to compare with.
        for (const std::string &name : sim_.VesselNames())
            Add(name, "start");
    }

    void AfterFrame()
    {
        // New vessels are added before the checks. Such a vessel is then checked in the same frame
        // against the state just read, which shows no change and so gives no event.
        const std::vector<std::string> names = sim_.VesselNames();
        if (names.size() != watches_.size())
            for (const std::string &name : names)
                if (!Find(name)) Add(name, "appears");
        for (auto &w : watches_)
            if (sim_.Vessel(w->name)) Check(*w);
    }

    // The leg's end: peak temperatures into the table, the last HUD of every vessel.
    void Finish()
    {
        for (auto &w : watches_) {
            // A vessel that is gone is left out: no peaks, no last row, no HUD.
            if (!sim_.Vessel(w->name)) continue;
            if (w->state.thermal) {
                // The event carries the time of the peak, not of the leg's end, so it is appended
                // out of order; RunReport sorts the list by time later.
                Event(*w, w->tps.t_s, w->tps.mjd, "peak TPS temperature", Celsius(w->tps.value),
                      w->tps.value);
                Event(*w, w->bus.t_s, w->bus.mjd, "peak bus temperature", Celsius(w->bus.value),
                      w->bus.value);
            }
            Row(*w, true);
            Hud(*w, "end");
        }
    }

    // Gives the word for the progress line. A failed thermal vessel, or one with Sun pointing on
    // but not yet aligned, takes precedence over the phase the events last set. The first such
    // vessel in the order of the watches decides.
    std::string Phase() const
    {
        std::string phase = phase_;
        for (const auto &w : watches_) {
            if (!w->state.thermal) continue;
            if (w->state.failure == 1) return "probe failed";
            if (w->state.sunpoint == 1 && !w->aligned) return "Sun pointing";
        }
        return phase;
    }

    const std::vector<std::unique_ptr<Watch>> &Watches() const { return watches_; }

private:
    // The pointer stays good when watches_ grows, since the vector moves the unique_ptrs and not
    // the Watch objects.
    Watch *Find(std::string_view name)
    {
        for (auto &w : watches_)
            if (w->name == name) return w.get();
        return nullptr;
    }

    static std::string Celsius(double k)
    {
        return Fmt("%.2f K", k) + " (" + Fmt("%.1f C", k - kReport.kelvin_offset) + ")";
    }

    double SunDistance(const std::string &name, VESSEL *v) const
    {
        (void)name;
        VECTOR3 pos{}, sun{};
        v->GetGlobalPos(pos);
        // Without a Sun body its position stays zero, and the result is the distance from the
        // origin of the global frame.
        if (sun_) oapiGetGlobalPos(sun_, &sun);
        return Length(pos - sun);
    }

    // Sets the starting point for all later comparisons. A vessel that already has its boom out
    // here gives no "boom out" event, as only changes seen by Check are reported.
    void Add(const std::string &name, const char *moment)
    {
        auto w = std::make_unique<Watch>();
        w->name = name;
        w->state = ReadModuleState(sim_, name);
        VESSEL *v = sim_.Vessel(name);
        const double r = SunDistance(name, v);
        // Start and minimum are both the present distance and falling is false, so a vessel that
        // only moves away never reports a closest approach.
        w->prev_r_m = w->min_r_m = w->descent_start_m = r;
        w->min_t_s = sim_.SimTime();
        w->min_mjd = sim_.Mjd();
        w->aligned = Aligned(*w, v);
        if (w->state.thermal) {
            // The peaks start from the first reading; if the temperatures only fall from here, the
            // peak is dated at this moment.
            w->bus = {w->state.bus_k, sim_.SimTime(), sim_.Mjd()};
            w->tps = {w->state.tps_k, sim_.SimTime(), sim_.Mjd()};
        }
        // The watch joins the list before its first row and HUD; w is empty after the move, hence
        // the reference to the stored one.
        watches_.push_back(std::move(w));
        Watch &added = *watches_.back();
        Row(added, false);
        Hud(added, moment);
    }

    // True when Sun pointing is on, the vessel does not rotate at all and its +z axis is within
    // aligned_angle_deg of the Sun. A vessel still turning through the right direction does not
    // count.
    bool Aligned(const Watch &w, VESSEL *v) const
    {
        if (w.state.sunpoint != 1 || !sun_) return false;
        const VesselSample s = sim_.Sample(w.name);
        if (s.vrot.x != 0 || s.vrot.y != 0 || s.vrot.z != 0) return false;
        VECTOR3 sun{}, local{};
        oapiGetGlobalPos(sun_, &sun);
        // In the vessel's own frame the angle to +z follows from local.z / r alone. With a limit
        // of 2 degrees that ratio must exceed about 0.9994.
        v->Global2Local(sun, local);
        const double r = Length(local);
        // The r > 0 test comes first and avoids a division by zero. The clamp is for rounding: a
        // ratio a hair above 1 would make acos return NaN, and the comparison would then be false
        // for a perfect alignment.
        return r > 0 &&
               std::acos(std::clamp(local.z / r, -1.0, 1.0)) < kReport.aligned_angle_deg * probe::kDegree;
    }

    void Event(Watch &w, double t_s, double mjd, std::string what, std::string detail = "", double value = 0)
    {
        events_.push_back({leg_, t_s, mjd, w.name, std::move(what), std::move(detail), value});
    }

    // For events that happen in the present frame: dated now and pictured in a HUD named after the
    // event. An event found later than it happened goes through Event with its own time instead.
    void EventNow(Watch &w, const std::string &what, std::string detail = "", double value = 0)
    {
        Event(w, sim_.SimTime(), sim_.Mjd(), what, std::move(detail), value);
        Hud(w, what.c_str());
    }

    // Compares the state before this frame with the one after it. The old state must be copied
    // before w.state is overwritten, and w.state must be new before Row is called, which takes its
    // temperatures from it.
    void Check(Watch &w)
    {
        VESSEL *v = sim_.Vessel(w.name);
        const ModuleState was = w.state;
        w.state = ReadModuleState(sim_, w.name);
        const ModuleState &now = w.state;

        if (now.kind == Kind::Stage) {
            // Needs an exact step from 0 to 1, so a motor already burning when the watch began is
            // not reported as lit.
            if (was.motor == 0 && now.motor == 1) {
                EventNow(w, "motor lit");
                phase_ = "motor burning";
            }
            // Any earlier value will do: if a long frame takes the motor from 0 straight to 2, the
            // burn-out is still reported, though "motor lit" is not.
            if (was.motor != 2 && now.motor == 2) {
                const VesselSample s = sim_.Sample(w.name);
                const double speed = Length(s.vel);
                EventNow(w, "burn-out", "speed " + Fmt("%.1f m/s", speed) + " relative to the " + s.ref,
                         speed);
                phase_ = "coasting";
            }
            if (was.released == 0 && now.released == 1) {
                std::string probe;
                for (const std::string &name : sim_.VesselNames())
                    if (!Find(name)) probe = name;
                EventNow(w, "probe released", probe.empty() ? "" : probe + " flies on its own");
                phase_ = "probe released";
            }
        }
        auto done = [&](int before, int after, const char *what) {
            // Reports a part reaching 2, its end position. A change from -1 is left out, since the
            // value was not given before and nothing is known to have moved.
            if (before != 2 && before != -1 && after == 2) {
                EventNow(w, what);
                phase_ = "deploying";
            }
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
            // The periscope's two ends: reaching 2 means raised, and 0 means lowered only when it
            // comes from 3, the way down. These events leave the phase as it is.
            if (was.periscope != 2 && now.periscope == 2) EventNow(w, "periscope raised");
            if (was.periscope == 3 && now.periscope == 0) EventNow(w, "periscope lowered");
            if (was.hga == 0 && now.hga == 1) EventNow(w, "high-gain antenna deploying");
        }
        if (now.thermal) {
            if (now.sunpoint != 1) {
                // Switching Sun pointing off rearms the event, so a second pointing manoeuvre is
                // reported again.
                w.aligned = false;
            } else if (!w.aligned && Aligned(w, v)) {
                // Stays set while pointing remains on, even if the angle grows later, which keeps
                // it to one event per manoeuvre.
                w.aligned = true;
                EventNow(w, "Sun pointing aligned");
                phase_ = "Sun-pointed";
            }
            if (was.failure != 1 && now.failure == 1)
                EventNow(w, "failure: bus overheated", "bus " + Celsius(now.bus_k), now.bus_k);
            // The strict comparison keeps the first moment of a maximum that is held for several
            // frames.
            if (now.bus_k > w.bus.value) w.bus = {now.bus_k, sim_.SimTime(), sim_.Mjd()};
            if (now.tps_k > w.tps.value) w.tps = {now.tps_k, sim_.SimTime(), sim_.Mjd()};
        }

        // Closest approach: the distance turns from falling to rising after a real descent.
        const double r = SunDistance(w.name, v);
        // An unchanged distance matches neither branch, so a pause in the motion does not end a
        // descent.
        if (r < w.prev_r_m) {
            if (!w.falling) {
                w.falling = true;
                // The descent began at the distance before this frame, the last one that was not
                // yet falling.
                w.descent_start_m = w.prev_r_m;
            }
            w.min_r_m = r;
            w.min_t_s = sim_.SimTime();
            w.min_mjd = sim_.Mjd();
        } else if (r > w.prev_r_m && w.falling) {
            // Cleared whether or not the descent was deep enough, so each new fall gets its own
            // starting distance.
            w.falling = false;
            // With a minimum of 0.1 AU the distance must have fallen by more than 0.0001 AU; a
            // smaller dip is passed over.
            if (w.descent_start_m - w.min_r_m > kReport.approach_descent * w.min_r_m) {
                const double au = w.min_r_m / kReport.au_m;
                // The pass is noticed one step late, on the first rise, so the event takes the
                // stored time of the minimum. The HUD shows the present frame.
                Event(w, w.min_t_s, w.min_mjd, "closest approach", Fmt("%.6f AU", au), au);
                Hud(w, "closest approach");
                phase_ = "outbound";
            }
        }
        // The same fraction, here of the present distance. It applies only while no event has set
        // a phase, so it does not replace a word such as "motor burning".
        if (w.falling && w.descent_start_m - r > kReport.approach_descent * r && phase_.empty())
            phase_ = "inbound";
        w.prev_r_m = r;
        Row(w, false);
    }

    // A plot row when the cadence is due (or at the end).
    void Row(Watch &w, bool final)
    {
        if (!w.state.thermal) return;
        const double t = sim_.SimTime();
        // Rows fall on multiples of the cadence, with a tolerance so that rounding in the time
        // does not push one to the next frame.
        if (!final && t < w.next_row * cadence_s_ - kTimeTolerance) return;
        // The leg's end may coincide with a regular row; a second row for the same time is left
        // out.
        if (final && !w.series.empty() && w.series.back().t_s >= t - kTimeTolerance) return;
        VESSEL *v = sim_.Vessel(w.name);
        const double r = SunDistance(w.name, v);
        const double au = r / kReport.au_m;
        // The wings are the probe's first animation; their state is what the mesh shows.
        const double wings = w.state.kind == Kind::Probe ? v->GetAnimation(0) : 0.0;
        // The order must be that of SeriesRow. The flux falls with the square of the distance: at
        // 0.1 AU it is 100 times solar_constant.
        w.series.push_back(
            {t, sim_.Mjd(), au, kReport.solar_constant / (au * au), w.state.bus_k, w.state.tps_k, wings});
        // The next multiple after t, not the old one plus one: at t = 25 s with a cadence of 10 s
        // it is 3, so 30 s. A frame longer than the cadence gives one row and the missed ones are
        // not made up.
        w.next_row = std::floor((t + kTimeTolerance) / cadence_s_) + 1;
    }

    void Hud(Watch &w, const char *moment)
    {
        const fs::path hud_dir = dir_ / "hud";
        MakeDirs(hud_dir);
        char num[16];
        // One counter for all vessels of the leg, so the images sort by the order in which they
        // were drawn. Numbers from 100 on simply take a third digit.
        std::snprintf(num, sizeof num, "%02d", ++hud_index_);
        const fs::path file = hud_dir / (std::string(num) + "-" + Slug(w.name) + "-" + Slug(moment) + ".png");
        const std::string focus = sim_.Focus();
        // The HUD is drawn for the focus vessel, so the focus moves to this one for the picture
        // and is put back, leaving the flight with the focus it had.
        if (focus != w.name) sim_.SetFocus(w.name);
        sim_.DrawHudPng(file, hud_w_, hud_h_);
        if (focus != w.name && !focus.empty()) sim_.SetFocus(focus);
        ++w.hud_count;
    }

    Simulation &sim_;
    std::string leg_;
    fs::path dir_;
    double cadence_s_;
    int hud_w_, hud_h_;
    std::vector<MissionEvent> &events_;
    OBJHANDLE sun_ = nullptr;
    std::vector<std::unique_ptr<Watch>> watches_;
    std::string phase_;
    int hud_index_ = 0;
};

// --- Plots -------------------------------------------------------------------------

void WriteSeries(const fs::path &file, const Watch &w)
{
    std::string text = "# t [s],MJD,Sun distance [AU],solar flux [W/m^2],bus temperature [K],"
                       "TPS temperature [K],wing extension [-]\n";
    char buf[256];
    for (const SeriesRow &r : w.series) {
        std::snprintf(buf, sizeof buf, "%.10g,%.10f,%.10g,%.10g,%.4f,%.4f,%.6g\n", r.t_s, r.mjd, r.r_au,
                      r.flux, r.bus_k, r.tps_k, r.wings);
        text += buf;
    }
    WriteText(file, text);
}

struct PlotSpec {
    const char *stem;  // file name after the vessel's
    const char *title; // after the vessel's name
    const char *ylabel;
    std::vector<std::pair<int, const char *>> columns; // data column (1-based), title
    bool logscale;
};

// Builds a gnuplot script that names its data and image without a folder, so it works only when
// run from its own folder, as RunGnuplot does. Times are stored in seconds; for long legs the
// script divides the first column by 3600.
std::string PlotScript(const PlotSpec &p, const std::string &vessel, const std::string &leg,
                       const std::string &data_file, bool hours, std::pair<double, double> range)
{
    std::ostringstream g;
    g << "# " << vessel << ", leg " << leg << ": " << p.title << ".\n"
      << "# Re-plot from this folder with: gnuplot " << Slug(vessel) << "-" << p.stem << ".gp\n"
      << "set terminal pngcairo size " << kReport.plot_width << "," << kReport.plot_height
      << " enhanced font 'DejaVu Sans,11'\n"
      << "set output '" << Slug(vessel) << "-" << p.stem << ".png'\n"
      << "set datafile separator ','\n"
      << "set title '" << Slug(vessel) << " (" << Slug(leg) << "): " << p.title << "'\n"
      << "set xlabel '"
      << (hours ? "time since the start of the leg [h]" : "time since the start of the leg [s]") << "'\n"
      << "set ylabel '" << p.ylabel << "'\n"
      << "set grid\nset key top right\n";
    if (p.logscale) g << "set logscale y\n";
    // A stowed wing at 0 throughout gets the range -1 to 1, a bus held at 300 K gets 297 to 303.
    // The threshold scales with the value, so rounding noise on a large number still counts as
    // flat.
    if (range.second - range.first < 1e-9 * std::max(1.0, std::fabs(range.second))) {
        // A flat line: a range of its own around it, as gnuplot cannot scale an empty one.
        const double pad = std::max(1.0, 0.01 * std::fabs(range.second));
        g << "set yrange [" << Fmt("%.10g", range.first - pad) << ":" << Fmt("%.10g", range.second + pad)
          << "]\n";
    }
    g << "plot ";
    for (size_t i = 0; i < p.columns.size(); ++i) {
        // A comma and a continued line between curves, so that the temperatures plot draws both
        // columns in one plot command.
        if (i) g << ", \\\n     ";
        g << "'" << data_file << "' using " << (hours ? "($1/3600)" : "1") << ":" << p.columns[i].first
          << " with lines linewidth 2 title '" << p.columns[i].second << "'";
    }
    g << "\n";
    return g.str();
}

// Smallest and largest value of the plotted columns.
std::pair<double, double> Range(const Watch &w, const PlotSpec &p)
{
    // With no rows this would return infinity and minus infinity; WritePlots skips vessels without
    // rows before it asks.
    double lo = INFINITY, hi = -INFINITY;
    for (const SeriesRow &r : w.series)
        for (const auto &[column, title] : p.columns) {
            const double values[] = {r.t_s, r.mjd, r.r_au, r.flux, r.bus_k, r.tps_k, r.wings};
            const double v = values[column - 1];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    return {lo, hi};
}

// The plot scripts and data of a leg's thermal vessels; returns the scripts written.
std::vector<fs::path> WritePlots(const fs::path &dir, const std::string &leg, const LegRecorder &rec,
                                 double leg_s)
{
    std::vector<fs::path> scripts;
    // Judged by the length flown, for the whole leg, so the plots of its vessels share one time
    // unit.
    const bool hours = leg_s > kReport.long_leg_s;
    for (const auto &w : rec.Watches()) {
        if (!w->state.thermal || w->series.empty()) continue;
        // Made only once a vessel has something to plot, so a leg without thermal vessels gets no
        // plots folder.
        MakeDirs(dir);
        const std::string data = Slug(w->name) + "-series.csv";
        WriteSeries(dir / data, *w);
        std::vector<PlotSpec> specs = {
            {"sun-distance", "distance from the Sun", "distance [AU]", {{3, "Sun distance"}}, false},
            {"solar-flux", "solar flux", "flux [W/m^2]", {{4, "solar flux"}}, false},
            {"temperatures", "bus and TPS temperatures", "temperature [K]", {{5, "bus"}, {6, "TPS"}}, false},
        };
        // Other kinds have 0 in the wings column, so they get no plot of it.
        if (w->state.kind == Kind::Probe)
            specs.push_back({"wings", "solar wing extension", "extension [-]", {{7, "wings"}}, false});
        for (const PlotSpec &p : specs) {
            const fs::path gp = dir / (Slug(w->name) + "-" + p.stem + ".gp");
            WriteText(gp, PlotScript(p, w->name, leg, data, hours, Range(*w, p)));
            // These are paths from the report folder; gnuplot itself is run later by RunReport.
            scripts.push_back(gp);
        }
    }
    return scripts;
}

// --- Summary -----------------------------------------------------------------------

std::string Pad(std::string s, size_t width)
{
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

std::string LeftPad(std::string s, size_t width)
{
    if (s.size() < width) s.insert(0, width - s.size(), ' ');
    return s;
}

// Puts the last state read into words for the summary. Vessels of no known kind show their raw
// module lines instead, and thermal ones have health and temperatures added.
std::string StateWords(const ModuleState &st)
{
    // Any value other than 2 and 1 reads as the third word, -1 for "not given" included.
    auto deployed = [](int s, const char *out, const char *moving, const char *in) {
        return s == 2 ? out : (s == 1 ? moving : in);
    };
    std::vector<std::string> words;
    switch (st.kind) {
    case Kind::Stage:
        words.push_back(st.motor == 2 ? "motor burnt out"
                                      : (st.motor == 1 ? "motor burning" : "motor not lit"));
        words.push_back(st.released == 1 ? "probe released" : "probe mounted");
        break;
    case Kind::Probe:
        words.push_back(st.panel == 2 ? "wings deployed" : (st.panel == 0 ? "wings stowed" : "wings moving"));
        words.push_back(std::string("boom ") + deployed(st.boom, "out", "moving", "stowed"));
        words.push_back(std::string("antennas ") + deployed(st.antenna, "out", "moving", "stowed"));
        words.push_back(std::string("cover ") + deployed(st.cover, "open", "opening", "closed"));
        break;
    case Kind::Early:
        words.push_back(st.hga == 1 ? "HGA deployed" : "HGA stowed");
        words.push_back(std::string("boom ") + deployed(st.boom, "out", "moving", "stowed"));
        words.push_back(st.fpi == 1 ? "FPI arm out" : "FPI arm stowed");
        words.push_back(st.efant == 1 ? "antennas out" : "antennas stowed");
        words.push_back(st.periscope == 0 ? "periscope down" : "periscope up");
        break;
    case Kind::Other:
        for (const auto &[k, v] : st.raw)
            words.push_back(k + " " + v);
        break;
    }
    if (st.thermal) {
        // Each insert goes to the front, so the order here is reversed: the text begins with
        // health, then bus, then TPS temperature.
        words.insert(words.begin(), "TPS " + Fmt("%.2f K", st.tps_k));
        words.insert(words.begin(), "bus " + Fmt("%.2f K", st.bus_k));
        words.insert(words.begin(), st.failure == 1 ? "FAILED" : "healthy");
        // Sun pointing is tested first and hides kill-rotation when both are on.
        words.push_back(st.sunpoint == 1 ? "Sun pointing on"
                                         : (st.killrot == 1 ? "kill-rotation on" : "free attitude"));
    }
    std::string out;
    for (const std::string &w : words)
        out += (out.empty() ? "" : ", ") + w;
    return out;
}

// One vessel at the end of one leg, copied out because the Simulation it comes from is gone by the
// time the summary is written.
struct FinalState {
    std::string leg, vessel;
    double r_au, speed, mass, propellant;
    std::string ref, words;
};

struct LegInfo {
    std::string name, scenario, script;
    double start_mjd, end_s, cadence_s;
};

// Lays out the three sections of the summary as plain text: legs numbered from 1, events in the
// order given and final states. It does not sort, so the events must be in order already.
std::string Summary(const std::vector<LegInfo> &legs, const std::vector<MissionEvent> &events,
                    const std::vector<FinalState> &finals)
{
    std::ostringstream s;
    int n = 0;
    for (const LegInfo &l : legs) {
        s << "Leg " << ++n << ": " << l.name << "  " << l.scenario;
        if (!l.script.empty()) s << " with " << l.script;
        s << "\n  from " << FormatMjd(l.start_mjd) << " UTC for " << Fmt("%.0f s", l.end_s) << " ("
          << Fmt("%.2f days", l.end_s / 86400) << "), telemetry every " << Fmt("%g s", l.cadence_s) << "\n";
    }
    s << "\nEvents\n";
    s << "  " << Pad("leg", 12) << LeftPad("t [s]", 12) << "  " << Pad("date (UTC)", 21) << Pad("vessel", 14)
      << Pad("event", 30) << "value\n";
    for (const MissionEvent &e : events)
        s << "  " << Pad(e.leg, 12) << LeftPad(Fmt("%.2f", e.t_s), 12) << "  " << Pad(FormatMjd(e.mjd), 21)
          << Pad(e.vessel, 14) << Pad(e.event, 30) << e.detail << "\n";
    s << "\nFinal state\n";
    for (const FinalState &f : finals)
        s << "  " << Pad(f.leg, 12) << Pad(f.vessel, 14) << Fmt("%.6f AU", f.r_au) << " from the Sun, "
          << Fmt("%.1f m/s", f.speed) << " relative to the " << f.ref << ", mass " << Fmt("%.1f kg", f.mass)
          << ", propellant " << Fmt("%.1f kg", f.propellant) << "\n"
          << "  " << Pad("", 26) << f.words << "\n";
    return s.str();
}

// Carries the number and not the detail text, with ten significant digits. An event without a
// number of its own, such as "motor lit", has 0 here.
std::string EventsCsv(const std::vector<MissionEvent> &events)
{
    std::string text = "leg,t,mjd,vessel,event,value\n";
    char buf[128];
    for (const MissionEvent &e : events) {
        std::snprintf(buf, sizeof buf, "%.10g,%.10f,", e.t_s, e.mjd);
        text += e.leg + "," + buf + e.vessel + "," + e.event + "," + Fmt("%.10g", e.value) + "\n";
    }
    return text;
}

} // namespace

// --- Public --------------------------------------------------------------------------

std::string FormatMjd(double mjd)
{
    // Days since 1970-01-01, then the civil calendar (proleptic Gregorian).
    double day = std::floor(mjd);
    // The time of day is rounded to whole seconds, which can reach a full day: 0.999999 of a day
    // is 86399.91 s and rounds to 86400. That is carried into the next date, where 24:00:00 would
    // be printed otherwise.
    long long sec = std::llround((mjd - day) * 86400.0);
    if (sec >= 86400) {
        sec -= 86400;
        day += 1;
    }
    // Counts days from 1 March of year 0. MJD 40587 is 1970-01-01, so that date gives z = 719468.
    long long z = static_cast<long long>(day) - 40587 + 719468;
    // Integer division rounds towards zero; the shift makes it round down, so that doe stays
    // within 0 to 146096 for dates before the origin too.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    // The year within the 400-year cycle, corrected for leap days. For 1970-01-01, era is 4, doe
    // 135080 and yoe 369, so y starts as 1969.
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long y = yoe + era * 400;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months are counted from March, which puts the leap day at the end of the year. For
    // 1970-01-01, doy is 306 and mp 10, which makes the day 1 and the month 1.
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the year that began the March before, so the civil year is
    // one higher: 1969 becomes 1970 in the example.
    if (m <= 2) ++y;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", y, m, d, sec / 3600,
                  sec / 60 % 60, sec % 60);
    return buf;
}

// Lists the .scn files directly in the bundled folder, each with its description and whether a
// .script of the same stem lies beside it. A missing folder gives an empty list, which ListBundled
// reports as an error.
std::vector<BundledScenario> BundledScenarios(const fs::path &root)
{
    std::vector<BundledScenario> list;
    const fs::path dir = root / "Scenarios" / kBundledFolder;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return list;
    for (const auto &entry : fs::directory_iterator(dir, ec)) {
        if (!entry.is_regular_file(ec) || entry.path().extension() != ".scn") continue;
        BundledScenario b;
        b.file = entry.path();
        b.name = std::string(kBundledFolder) + "/" + entry.path().stem().string();
        fs::path script = entry.path();
        script.replace_extension(".script");
        b.has_script = fs::is_regular_file(script, ec);
        std::istringstream in(ReadFile(entry.path()));
        std::string line;
        bool inside = false;
        while (std::getline(in, line)) {
            // Files with Windows line ends keep a '\r' after getline, which would otherwise end up
            // in the description.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.starts_with("BEGIN_DESC")) {
                inside = true;
            } else if (line.starts_with("END_DESC")) {
                break;
            } else if (inside) {
                // Joins the lines without a newline after the last. The test looks at the text so
                // far, so blank lines at the very start leave no trace.
                b.description += (b.description.empty() ? "" : "\n") + line;
            }
        }
        list.push_back(std::move(b));
    }
    // Directory iteration has no set order; sorting keeps the listing the same from run to run.
    std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    return list;
}

// Gives the script that belongs to a bundled scenario, or an empty path for a scenario elsewhere
// or without one. Both paths are made canonical first, so a relative path or one through a link
// still matches; a file in a subfolder does not.
fs::path BundledScript(const fs::path &scenario, const fs::path &root)
{
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(root / "Scenarios" / kBundledFolder, ec);
    if (ec) return {};
    const fs::path file = fs::weakly_canonical(scenario, ec);
    if (ec || file.parent_path() != folder) return {};
    fs::path script = file;
    script.replace_extension(".script");
    return fs::is_regular_file(script, ec) ? script : fs::path();
}

// Walks PATH and returns the first regular file called gnuplot that this user may execute, or an
// empty path. An unset PATH falls back to /usr/bin:/bin, and empty entries are skipped.
fs::path FindGnuplot()
{
    const char *env = std::getenv("PATH");
    const std::string path = env ? env : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const std::string dir = path.substr(start, end - start);
        if (!dir.empty()) {
            const fs::path candidate = fs::path(dir) / "gnuplot";
            std::error_code ec;
            if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        // After the last entry, end is the length of the text, so start passes it and the loop
        // ends.
        start = end + 1;
    }
    return {};
}

// Runs one script and waits for it, so scripts run one after another. Whatever is not exit status
// 0 throws.
void RunGnuplot(const fs::path &gnuplot, const fs::path &script)
{
    const std::string dir = script.parent_path().empty() ? std::string(".") : script.parent_path().string();
    const std::string exe = gnuplot.string();
    const std::string name = script.filename().string();
    std::vector<char *> argv = {const_cast<char *>(exe.c_str()), const_cast<char *>(name.c_str()), nullptr};
    // Buffered output must go out before the fork, as the child gets a copy of the buffers and
    // could write the same text again.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        throw Error("cannot start gnuplot for " + Quote(script.string()) + ": " + std::strerror(errno));
    if (pid == 0) {
        // The script names its files relative to its own folder.
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    // A signal handled during the wait interrupts it with EINTR; the wait is then simply repeated.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) throw Error("lost gnuplot for " + Quote(script.string()));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    // 127 is what the child returns when execv fails. A failed chdir returns 126 and shows up in
    // the general message below as an exit status.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        throw Error("cannot run gnuplot " + Quote(exe) + " for " + Quote(script.string()));
    throw Error("gnuplot failed on " + Quote(script.string()) +
                (WIFEXITED(status) ? " (exit status " + std::to_string(WEXITSTATUS(status)) + ")"
                                   : std::string(" (killed by a signal)")));
}

// Returns 0 after listing, or 2 with a message on err when the root or the scenarios are missing.
// Without a given root it uses the default one for the running program.
int ListBundled(const fs::path &root_given, std::ostream &out, std::ostream &err)
{
    const fs::path root = root_given.empty() ? DefaultRoot(CurrentExecutable()) : root_given;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        err << "vantor-sim: root directory " << Quote(root.string())
            << " does not exist (give one with --root)\n";
        return 2;
    }
    const std::vector<BundledScenario> list = BundledScenarios(root);
    if (list.empty()) {
        err << "vantor-sim: no bundled scenarios in " << Quote((root / "Scenarios" / kBundledFolder).string())
            << '\n';
        return 2;
    }
    out << "Bundled scenarios (vantor-sim run NAME; without a NAME the mission flies " << kMissionLegs[0]
        << " then " << kMissionLegs[1] << "):\n";
    for (const BundledScenario &b : list) {
        out << "\n"
            << b.name << (b.has_script ? "  (script " + b.file.stem().string() + ".script)" : "") << "\n";
        std::istringstream in(b.description);
        std::string line;
        while (std::getline(in, line))
            out << "    " << line << "\n";
    }
    return 0;
}

// Produces the whole report and returns 0, or 2 after any Error, whose message goes to err. An
// error in a later leg leaves the folders of the earlier ones on disk, but no new summary, as that
// is written last.
int RunReport(const RunOptions &options, const std::vector<std::string> &legs, std::ostream &out,
              std::ostream &err)
{
    try {
        const bool mission = options.scenario.empty();
        if (mission) {
            // The legs are flown as their scripts say; per-run controls belong to a named scenario.
            const char *bad = options.steps                ? "--steps"
                              : options.until_s            ? "--until"
                              : !options.do_lines.empty()  ? "--do"
                              : options.script             ? "--script"
                              : !options.save.empty()      ? "--save"
                              : !options.hud.empty()       ? "--hud"
                              : !options.telemetry.empty() ? "--telemetry"
                                                           : nullptr;
            if (bad)
                throw Error(
                    std::string(bad) +
                    " needs a scenario: the default run flies the bundled mission's two legs as their "
                    "scripts say (vantor-sim run Vantor/Mission " +
                    bad + " ... flies one)");
        }
        const fs::path out_dir =
            options.report_dir.empty() ? fs::path(kDefaultReportDir) : options.report_dir;
        // Looked for before the flight, though it is needed only after it, so a missing program
        // does not cost a whole run.
        const fs::path gnuplot = FindGnuplot();
        if (gnuplot.empty())
            throw Error("gnuplot not found in PATH: the report's plots need it (Debian package gnuplot-nox: "
                        "apt-get install gnuplot-nox)");

        std::error_code ec;
        if (fs::exists(out_dir, ec) && !fs::is_directory(out_dir, ec))
            throw Error(std::string(options.report_dir.empty() ? "report folder " : "--out: ") +
                        Quote(out_dir.string()) + " is not a directory");

        // Every leg is checked before anything is flown or written: its options and script,
        // and its scenario, loaded once and dropped (classes, modules, meshes, host lines).
        std::vector<RunPlan> plans;
        for (const std::string &leg : legs) {
            RunOptions o = options;
            o.scenario = leg;
            plans.push_back(Prepare(o));
            Simulation check(plans.back().root);
            check.LoadScenario(plans.back().scenario);
        }
        MakeDirs(out_dir);

        std::vector<MissionEvent> events;
        std::vector<FinalState> finals;
        std::vector<LegInfo> infos;
        std::vector<fs::path> plot_scripts;
        for (size_t i = 0; i < plans.size(); ++i) {
            RunPlan &plan = plans[i];
            const std::string leg = plan.scenario.stem().string();
            const fs::path leg_dir = out_dir / Slug(leg);
            MakeDirs(leg_dir);
            // The planned end: an explicit time first, then the step count, else the time of the
            // last command. 1000 steps of 0.5 s at a warp of 10 give 5000 s. It only serves to
            // choose the cadence.
            const double end_s =
                plan.options.until_s
                    ? *plan.options.until_s
                    : (plan.options.steps ? static_cast<double>(*plan.options.steps) * plan.options.frame_s *
                                                plan.options.warp
                                          : (plan.commands.empty() ? 0.0 : plan.commands.back().t));
            const double cadence = plan.options.every_set ? plan.options.every_s : ReportCadence(end_s);
            const fs::path telemetry_dir =
                plan.options.telemetry.empty() ? leg_dir / "telemetry" : plan.options.telemetry;

            // Declared before the simulation and filled after it, so the writer is destroyed after
            // sim and not before it.
            std::unique_ptr<TelemetryWriter> telemetry;
            Simulation sim(plan.root);
            // Set before the scenario is loaded, so that warnings raised by the loading are shown
            // as well.
            sim.SetWarningSink([&err](const std::string &w) { err << "vantor-sim: warning: " << w << '\n'; });
            sim.LoadScenario(plan.scenario);
            sim.SetFrameLength(plan.options.frame_s);
            sim.SetTimeAcceleration(plan.options.warp);
            telemetry = std::make_unique<TelemetryWriter>(sim, telemetry_dir, cadence);
            const double start_mjd = sim.Mjd();
            LegRecorder rec(sim, leg, leg_dir, cadence, plan.options.hud_width, plan.options.hud_height,
                            events);
            const std::string tag = std::to_string(i + 1) + "/" + std::to_string(plans.size()) + " " + leg;
            RunHooks hooks;
            hooks.after_frame = [&rec](Simulation &) { rec.AfterFrame(); };
            // The hooks refer to rec and tag by reference, so they may be used only within this
            // pass of the loop. The label reads like "1/2 Mission", followed by the date and the
            // phase.
            hooks.progress_label = [&rec, &tag](Simulation &s) {
                const std::string phase = rec.Phase();
                return tag + "  " + FormatMjd(s.Mjd()) + (phase.empty() ? "" : "  " + phase);
            };
            const RunSummary summary = Execute(sim, plan, hooks, telemetry.get());
            for (const Command *c : summary.skipped)
                err << "vantor-sim: note: " << c->origin << ": " << Quote(c->text)
                    << " is due after the run ended at t = " << summary.end_t << " s and was not run\n";
            // Adds the peak events, the last plot rows and the end HUDs; it needs the simulation
            // still loaded, and WritePlots below needs its rows.
            rec.Finish();
            sim.SaveScenario(leg_dir / "final.scn");

            for (const auto &w : rec.Watches()) {
                if (!sim.Vessel(w->name)) continue;
                const VesselSample s = sim.Sample(w->name);
                VECTOR3 pos{};
                sim.Vessel(w->name)->GetGlobalPos(pos);
                // The position is measured from the global origin here, while the recorder
                // measures from the Sun body; the speed is relative to the vessel's reference
                // body.
                finals.push_back({leg, w->name, Length(pos) / kReport.au_m, Length(s.vel), s.mass,
                                  s.propellant, s.ref, StateWords(w->state)});
            }
            std::vector<fs::path> scripts = WritePlots(leg_dir / "plots", leg, rec, summary.end_t);
            plot_scripts.insert(plot_scripts.end(), scripts.begin(), scripts.end());
            // The end time is the one reached, not the planned end_s.
            infos.push_back({leg, legs[i], plan.script.empty() ? "" : plan.script.filename().string(),
                             start_mjd, summary.end_t, cadence});
        }
        // Events of a leg in time order; those at the same time keep the order found.
        std::stable_sort(events.begin(), events.end(), [&](const MissionEvent &a, const MissionEvent &b) {
            // Legs are ranked by the order flown, not by name. An unknown name would rank after
            // the known ones.
            auto leg_index = [&](const std::string &leg) {
                for (size_t i = 0; i < infos.size(); ++i)
                    if (infos[i].name == leg) return i;
                return infos.size();
            };
            const size_t la = leg_index(a.leg), lb = leg_index(b.leg);
            return la != lb ? la < lb : a.t_s < b.t_s;
        });
        // Run before the summary is written, so a plot that fails stops the report with an error
        // and no summary claims it is complete.
        for (const fs::path &gp : plot_scripts)
            RunGnuplot(gnuplot, gp);

        const std::string text = Summary(infos, events, finals);
        WriteText(out_dir / "summary.txt", text);
        WriteText(out_dir / "events.csv", EventsCsv(events));
        out << text << "\nReport: " << out_dir.string() << "\n" << std::flush;
        return 0;
    } catch (const Error &e) {
        err << "vantor-sim: " << e.what() << '\n';
        return 2;
    }
}

} // namespace vantor::sim::cli
