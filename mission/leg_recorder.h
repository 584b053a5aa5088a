// Watching the vessels of a leg after every frame: their module state as their scenario
// lines give it, the events of the flight, the peaks, the plot rows and the HUD images.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "early/early_lines.h"
#include "mission/orbit.h"
#include "mission/report.h"
#include "probe/core/scenario_lines.h"
#include "probe/craft/craft_lines.h"
#include "sim/simulation.h"
#include "stage/stage_lines.h"

namespace vantor::mission {

using sim::Simulation;
namespace fs = std::filesystem;

enum class Kind { Other, Stage, Probe, Early };

// The module's state as its scenario lines give it, read through the modules' own line
// records. A line (or a field) the vessel does not have reads -1.
struct ModuleState {
    Kind kind = Kind::Other;
    stage::EnstLine enst = Unset<stage::EnstLine>(); // the stage
    craft::SolpLine solp = Unset<craft::SolpLine>(); // the probe
    craft::LdmaLine ldma = Unset<craft::LdmaLine>();
    early::AntsLine ants = Unset<early::AntsLine>(); // the early design
    early::FpmaLine fpma = Unset<early::FpmaLine>();
    probe::ModeLine mode = Unset<probe::ModeLine>();      // KROT, KRTP
    bool thermal = false;                                 // has the whole mode line: temperatures
    std::vector<std::pair<std::string, std::string>> raw; // every line as written

    // Every field of a line record at -1.
    template <class Line> static Line Unset()
    {
        Line line{};
        Line::Fields(line, [](const char *, auto &field) { field = -1; });
        return line;
    }
};

ModuleState ReadModuleState(Simulation &sim, const std::string &vessel);

// The highest turning point a value passed through: it rose to it and then fell.
struct Peak {
    double value = -1; // [K] best turning point so far; -1: none
    double t_s = 0, mjd = 0;
    SunOrbit orbit;                         // the vessel's orbit about the Sun then
    double prev = 0;                        // [K] last value seen
    bool started = false;                   // prev holds a value
    bool rising = false;                    // the value rose since the last fall
    double top = 0, top_t = 0, top_mjd = 0; // where the current rise stands
    SunOrbit top_orbit;                     // and the orbit there
    long frame = 0, top_frame = 0;          // the frames of the peak and of the rise's top
    // A new value at t and mjd m after `at` frames; orbit() gives the orbit now, asked only
    // while rising.
    void See(double v, double t, double m, long at, const std::function<SunOrbit()> &orbit_now);
    bool Found() const { return value >= 0; }
};

// One row of a thermal vessel's plot data.
struct SeriesRow {
    double t_s, mjd, r_au, flux, bus_k, tps_k, wings;
};

struct Watch {
    std::string name;
    ModuleState state;
    bool aligned = false;
    // Closest approach: the distance falling from descent_start_m down to min_m.
    double prev_r_m = 0, min_r_m = 0, min_t_s = 0, min_mjd = 0, descent_start_m = 0;
    bool falling = false, outbound = false;
    Peak bus, tps;
    std::vector<SeriesRow> series;
    double next_row = 0; // next row at next_row x cadence
    VECTOR3 min_pos{};   // [m] where the closest approach to the Sun was, relative to the Sun
    long min_frame = 0;  // the frame of the closest approach
    // Flybys: the reference body as last seen, the global state of the last frame, and
    // while inside a planet's sphere entered from the Sun's, the nearest state to it.
    std::string ref;
    VECTOR3 prev_pos{}, prev_vel{}; // [m], [m/s] relative to the Sun
    std::string flyby_body;
    double flyby_min_m = 0, flyby_t_s = 0, flyby_mjd = 0, perihelion_before_m = 0;
    long flyby_frame = 0; // the frame nearest the planet
    VECTOR3 flyby_rel_pos{}, flyby_rel_vel{}, flyby_pos{};
    std::vector<std::pair<double, double>> path; // [AU] ecliptic x, y at the plot rows
};

// One HUD image of a leg: taken at its moment's own frame, named in the order of the frames
// once the leg has all of them ("07-VantorCraft-wings-deployed.png").
struct Shot {
    long frame = 0; // frames flown when it is taken (0: the leg's start)
    int seq = 0;    // the order it was asked for in, among shots of one frame
    std::string vessel, moment;
    fs::path file;           // where it was drawn; empty until it is
    double t_s = 0, mjd = 0; // [s], [d] when it was drawn
};

// Draws the shot's vessel's HUD page into its file with a caption band (vessel, date, time,
// warp, Sun distance and speed) as the simulation stands, and notes the time.
void DrawShot(Simulation &sim, Shot &shot, int width, int height);

// The leg being flown: watches every vessel after every frame. Moments seen when they happen
// are drawn at once; those known only later (a peak, a closest approach, a flyby) are left for
// a second flight of the leg to the same frames (mission/report.cpp).
class LegRecorder {
public:
    LegRecorder(Simulation &sim, std::string leg, fs::path dir, double cadence_s, int hud_w, int hud_h,
                std::vector<MissionEvent> &events);
    // The caption band's height for a page this tall.
    static int CaptionHeight(int page_height);
    void AfterFrame();
    // The leg's end: peak temperatures into the table, the last HUD of every vessel.
    void Finish();
    // What the vessels do now, for the progress bar.
    std::string Phase() const;
    const std::vector<std::unique_ptr<Watch>> &Watches() const { return watches_; }
    // Every shot asked for; those without a file are still to be drawn at their frame.
    std::vector<Shot> &Shots() { return shots_; }
    // The shots' files named in the order of their frames, under dir/hud, and listed with their
    // vessel, moment and time in dir/hud/images.csv.
    static void NameShots(std::vector<Shot> &shots, const fs::path &dir);

private:
    Watch *Find(std::string_view name);
    static std::string Celsius(double k);
    double SunDistance(const std::string &name, VESSEL *v) const;
    // The vessel's position and velocity relative to the Sun (the global frame's origin is the
    // solar system's barycentre).
    void Heliocentric(VESSEL *v, VECTOR3 &pos, VECTOR3 &vel) const;
    // A body's pull [m^3/s^2], as the host flies it.
    double Gm(const std::string &body) const;
    void Add(const std::string &name, const char *moment);
    bool Aligned(const Watch &w, VESSEL *v) const;
    void Event(Watch &w, double t_s, double mjd, std::string what, std::string detail = "",
               std::optional<double> value = std::nullopt, std::string unit = "");
    void EventNow(Watch &w, const std::string &what, std::string detail = "",
                  std::optional<double> value = std::nullopt, std::string unit = "");
    // What a vessel released this frame does on its own, for the event's detail.
    std::string OnItsOwn(const Watch &stage) const;
    void Check(Watch &w);
    void CheckFlyby(Watch &w, VESSEL *v);
    SunOrbit OrbitNow(const std::string &name) const;
    static std::string OrbitWords(const SunOrbit &o);
    // A plot row when the cadence is due (or at the end).
    void Row(Watch &w, bool final);
    void Hud(Watch &w, const char *moment);
    // A moment that was `frame`'s, drawn when the leg is flown again.
    void Later(Watch &w, const std::string &moment, long frame);

    Simulation &sim_;
    std::string leg_;
    fs::path dir_;
    double cadence_s_;
    int hud_w_, hud_h_;
    std::vector<MissionEvent> &events_;
    OBJHANDLE sun_ = nullptr;
    std::vector<std::unique_ptr<Watch>> watches_;
    std::vector<std::string> fresh_; // vessels that appeared in this frame
    long frame_ = 0;                 // frames flown
    std::vector<Shot> shots_;
};

double Length(const VECTOR3 &v);

// The warning of the run command when a vessel with a thermal model (the probe, the early
// design) flies at a time acceleration at which that model stands still; empty otherwise.
std::string ThermalWarpWarning(Simulation &sim, double warp);
// The time acceleration from which ThermalWarpWarning has something to say.
extern const double kThermalWarpStop;

} // namespace vantor::mission
