#include "mission/report.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>
#include <ostream>
#include <system_error>

#include "cli/dates.h"
#include "cli/files.h"
#include "cli/gnuplot.h"
#include "cli/telemetry.h"
#include "cli/text.h"
#include "cli/writers.h"
#include "mission/leg_recorder.h"
#include "mission/params.h"
#include "mission/plots.h"
#include "mission/summary.h"
#include "mission/trajectory.h"

namespace vantor::mission {

using cli::MakeDirs;
using cli::Quote;
using cli::Slug;
using cli::TelemetryWriter;
using run::Command;
using run::RunHooks;
using run::RunOptions;
using run::RunPlan;
using run::RunSummary;
using sim::Error;
using sim::VesselSample;

namespace {

// Telemetry and plot cadence for a leg of this length: about rows_per_leg rows, on a round step.
double ReportCadence(double leg_s)
{
    constexpr double kSteps[] = {1, 2, 5, 10, 20, 30, 60, 120, 300, 600, 1800, 3600}; // [s]
    const double wanted = leg_s / kReport.rows_per_leg;
    for (double s : kSteps)
        if (s >= wanted) return s;
    return kSteps[std::size(kSteps) - 1];
}

void WriteText(const fs::path &file, std::string_view text)
{
    cli::WriteFileAtomically(file, text);
}

// Marks a folder as a report, so that a later run may replace it whole.
constexpr const char *kMarker = ".vantor-report";

// An earlier report (or an empty folder) may be replaced; any other folder is the user's.
void CheckReportTarget(const fs::path &dir, bool named)
{
    const std::string what = std::string(named ? "--out: " : "report folder ") + Quote(dir.string());
    std::error_code ec;
    // The report is staged beside its folder: the nearest folder that exists must take new files.
    fs::path parent = fs::absolute(dir, ec).parent_path();
    while (!parent.empty() && !fs::exists(parent, ec) && parent != parent.parent_path())
        parent = parent.parent_path();
    if (::access(parent.c_str(), W_OK) != 0)
        throw Error(what + " cannot be written: " + Quote(parent.string()) + " is not writable");
    if (!fs::exists(fs::symlink_status(dir, ec))) return;
    if (!fs::is_directory(fs::symlink_status(dir, ec)))
        throw Error(what + " is not a directory" +
                    (fs::is_symlink(fs::symlink_status(dir, ec)) ? " (a link)" : ""));
    const bool marked = fs::exists(dir / kMarker, ec);
    const bool legacy =
        fs::is_regular_file(dir / "summary.txt", ec) && fs::is_regular_file(dir / "events.csv", ec);
    if (!marked && !legacy && !fs::is_empty(dir, ec))
        throw Error(what +
                    " holds files and is not a report of vantor-sim: it is left alone (name a new folder)");
}

std::vector<std::string> LegNotes(const std::string &leg, Simulation &sim, double max_warp)
{
    std::vector<std::string> notes;
    for (const LegNote &n : kLegNotes)
        if (leg == n.leg) notes.emplace_back(n.note);
    const std::string warp = ThermalWarpWarning(sim, max_warp);
    if (!warp.empty()) notes.push_back("Note: " + warp + ".");
    return notes;
}

// The default run flies the legs as their scripts say; per-run controls belong to a named
// scenario. Then gnuplot, unless the report goes without plots: its path, or empty.
fs::path CheckOptions(const RunOptions &options)
{
    if (options.scenario.empty()) {
        const char *bad = options.steps                        ? "--steps"
                          : options.until_s                    ? "--until"
                          : !options.do_lines.empty()          ? "--do"
                          : options.script                     ? "--script"
                          : !options.save.empty()              ? "--save"
                          : !options.save_on_interrupt.empty() ? "--save-on-interrupt"
                          : !options.hud.empty()               ? "--hud"
                          : !options.telemetry.empty()         ? "--telemetry"
                                                               : nullptr;
        if (bad)
            throw Error(std::string(bad) +
                        " needs a scenario: the default run flies the bundled mission's two legs as their "
                        "scripts say (vantor-sim run Vantor/Mission " +
                        bad + " ... flies one)");
    }
    if (options.no_plots) return {};
    fs::path gnuplot = cli::FindGnuplot();
    if (gnuplot.empty())
        throw Error("gnuplot not found in PATH: the report's plots need it; install it (Debian package "
                    "gnuplot-nox: apt-get install gnuplot-nox, or tools/setup-deps.sh) or pass --no-plots");
    return gnuplot;
}

// Every leg checked before anything is flown or written: its options and script, and its
// scenario, loaded once and dropped (classes, modules, meshes, host lines).
std::vector<RunPlan> PrepareLegs(const RunOptions &options, const std::vector<std::string> &legs)
{
    std::vector<RunPlan> plans;
    for (const std::string &leg : legs) {
        RunOptions o = options;
        o.scenario = leg;
        plans.push_back(run::Prepare(o));
        Simulation check(plans.back().root);
        check.LoadScenario(plans.back().scenario);
        run::CheckPlanSteps(plans.back(), check.Mjd());
    }
    return plans;
}

// What the flown legs add up to, for the summary and the plots.
struct Flown {
    std::vector<MissionEvent> events;
    std::vector<FinalState> finals;
    std::vector<LegInfo> infos;
    std::vector<fs::path> plot_scripts;
    std::vector<LegPath> paths;
};

// The HUD images of moments known only after their frame (a peak, a closest approach, a flyby):
// the leg flown again, as deterministic as the first time, to the last of those frames, each
// drawn at its own into `hud_dir`. Nothing else of the flight is written.
void DrawLateShots(const RunPlan &plan, std::vector<Shot> &shots, const fs::path &hud_dir,
                   const std::string &tag, bool quiet)
{
    std::vector<Shot *> late;
    for (Shot &s : shots)
        if (s.file.empty()) late.push_back(&s);
    if (late.empty()) return;
    std::stable_sort(late.begin(), late.end(),
                     [](const Shot *a, const Shot *b) { return a->frame < b->frame; });
    RunPlan again = plan;
    RunOptions &o = again.options;
    o.steps = late.back()->frame;
    o.until_s.reset();
    o.save.clear();
    o.hud.clear();
    o.quiet = quiet;
    std::erase_if(again.commands, [](const Command &c) {
        return c.kind == run::CommandKind::Save || c.kind == run::CommandKind::Hud;
    });
    MakeDirs(hud_dir);
    Simulation sim(plan.root);
    sim.SetWarningSink([](const std::string &) {}); // said in the first flight
    sim.LoadScenario(plan.scenario);
    long frame = 0;
    size_t next = 0;
    RunHooks hooks;
    hooks.after_frame = [&](Simulation &s) {
        ++frame;
        for (; next < late.size() && late[next]->frame == frame; ++next) {
            Shot &shot = *late[next];
            if (!s.Vessel(shot.vessel))
                throw cli::Failure("leg " + tag + " flown again has no vessel " + shot.vessel + " at frame " +
                                   std::to_string(frame) + " for its HUD image");
            shot.file = hud_dir / (".shot-" + std::to_string(shot.seq) + ".png");
            DrawShot(s, shot, o.hud_width, o.hud_height);
        }
    };
    hooks.progress_label = [&tag](Simulation &s) { return tag + "  " + FormatMjd(s.Mjd()) + "  HUD images"; };
    const RunSummary summary = run::Execute(sim, again, hooks);
    if (summary.stop_signal != 0)
        throw cli::Stopped(summary.stop_signal, " in leg " + tag + " while drawing its HUD images");
    if (next < late.size())
        throw cli::Failure("leg " + tag + " flown again ended before frame " +
                           std::to_string(late[next]->frame) + " of its HUD image");
}

// Flies leg `index` of `count` into its folder under `staging`: telemetry, HUD images, events,
// the final scenario and the leg's plot scripts.
void FlyLeg(const RunPlan &plan, const std::string &given, size_t index, size_t count,
            const fs::path &staging, const RunOptions &options, std::ostream &err, Flown &flown)
{
    const std::string leg = plan.scenario.stem().string();
    const fs::path leg_dir = staging / Slug(leg);
    MakeDirs(leg_dir);
    const double cadence =
        plan.options.every_set ? plan.options.every_s : ReportCadence(run::PlannedEnd(plan));
    const fs::path telemetry_dir =
        plan.options.telemetry.empty() ? leg_dir / "telemetry" : plan.options.telemetry;

    const std::string tag = std::to_string(index + 1) + "/" + std::to_string(count) + " " + leg;
    std::vector<Shot> shots;
    {
        std::unique_ptr<TelemetryWriter> telemetry;
        Simulation sim(plan.root);
        sim.SetWarningSink([&err](const std::string &w) { err << "vantor-sim: warning: " << w << '\n'; });
        sim.LoadScenario(plan.scenario);
        sim.SetFrameLength(plan.options.frame_s);
        sim.SetTimeAcceleration(plan.options.warp);
        telemetry = std::make_unique<TelemetryWriter>(sim, telemetry_dir, cadence,
                                                      plan.options.telemetry.empty() ? "" : "--telemetry");
        const double start_mjd = sim.Mjd();
        LegRecorder rec(sim, leg, leg_dir, cadence, plan.options.hud_width, plan.options.hud_height,
                        flown.events);
        RunHooks hooks;
        hooks.after_frame = [&rec](Simulation &) { rec.AfterFrame(); };
        hooks.progress_label = [&rec, &tag](Simulation &s) {
            return tag + "  " + FormatMjd(s.Mjd()) + "  " + rec.Phase();
        };
        hooks.warn = [&err, quiet = options.quiet](const std::string &w) {
            if (!(quiet && w.starts_with("note:"))) err << "vantor-sim: " << w << '\n';
        };
        hooks.warp_warning = ThermalWarpWarning;
        hooks.warp_warning_from = kThermalWarpStop;
        const RunSummary summary = run::Execute(sim, plan, hooks, telemetry.get());
        if (summary.stop_signal != 0)
            throw cli::Stopped(summary.stop_signal,
                               " in leg " + leg + " at t = " + cli::Format(summary.end_t) + " s");
        if (const std::string note = run::SkippedNote(summary); !note.empty() && !options.quiet)
            err << "vantor-sim: " << note << " (leg " << leg << ")\n";
        rec.Finish();
        cli::SaveScenario(sim, leg_dir / "final.scn");

        for (const auto &w : rec.Watches()) {
            if (!sim.Vessel(w->name)) continue;
            const VesselSample s = sim.Sample(w->name);
            const VECTOR3 pos = sim.Pose(w->name).pos - sim.BodyPosition("Sun");
            flown.finals.push_back({leg, w->name, Length(pos) / kReport.au_m, Length(s.vel), s.mass,
                                    s.propellant, s.ref, StateWords(w->state)});
        }
        if (!options.no_plots) {
            for (const auto &w : rec.Watches())
                if (!w->path.empty())
                    flown.paths.push_back({leg, Caption(sim.Description()), w->name, w->path});
            std::vector<fs::path> scripts = WritePlots(leg_dir / "plots", leg, rec, summary.end_t);
            flown.plot_scripts.insert(flown.plot_scripts.end(), scripts.begin(), scripts.end());
        }
        flown.infos.push_back({leg, given, plan.script.empty() ? "" : plan.script.filename().string(),
                               start_mjd, summary.end_t, cadence, LegNotes(leg, sim, summary.max_warp)});
        shots = rec.Shots();
    }
    // One simulation at a time: the first flight's is gone before the leg flies again.
    DrawLateShots(plan, shots, leg_dir / "hud", tag, options.quiet);
    LegRecorder::NameShots(shots, leg_dir);
}

// Events of a leg in time order, the legs in their order; those at the same time keep the
// order found.
void SortEvents(Flown &flown)
{
    std::stable_sort(flown.events.begin(), flown.events.end(),
                     [&](const MissionEvent &a, const MissionEvent &b) {
                         auto leg_index = [&](const std::string &leg) {
                             for (size_t i = 0; i < flown.infos.size(); ++i)
                                 if (flown.infos[i].name == leg) return i;
                             return flown.infos.size();
                         };
                         const size_t la = leg_index(a.leg), lb = leg_index(b.leg);
                         return la != lb ? la < lb : a.t_s < b.t_s;
                     });
}

// The inner planets' orbits from the first leg's start, for the trajectory plot.
std::vector<OrbitLine> PlanetOrbits(const fs::path &root, double start_mjd)
{
    std::vector<OrbitLine> orbits;
    Simulation eph(root);
    const std::pair<const char *, double> planets[] = {
        {"Mercury", 87.969}, {"Venus", 224.701}, {"Earth", 365.256}}; // [d] orbital periods
    for (const auto &[name, period] : planets) {
        OrbitLine line{name, {}};
        std::string n = name;
        for (int k = 0; k <= kReport.orbit_points; ++k) {
            eph.SetMjd(start_mjd + period * k / kReport.orbit_points);
            const VECTOR3 p = eph.BodyPosition(n) - eph.BodyPosition("Sun");
            line.points.emplace_back(p.x / kReport.au_m, p.z / kReport.au_m);
        }
        orbits.push_back(std::move(line));
    }
    return orbits;
}

// Every leg flown into the staging folder, then the trajectory, the plots, the summary and the
// events; returns the summary's text.
std::string WriteLegs(const std::vector<RunPlan> &plans, const std::vector<std::string> &legs,
                      const fs::path &staging, const fs::path &gnuplot, const RunOptions &options,
                      std::ostream &err)
{
    WriteText(staging / kMarker, "vantor-sim report\n");
    Flown flown;
    for (size_t i = 0; i < plans.size(); ++i)
        FlyLeg(plans[i], legs[i], i, plans.size(), staging, options, err, flown);
    SortEvents(flown);
    if (!flown.paths.empty())
        flown.plot_scripts.push_back(
            WriteTrajectory(staging / "plots", flown.paths,
                            PlanetOrbits(plans.front().root, flown.infos.front().start_mjd), flown.events));
    cli::RunGnuplotScripts(gnuplot, flown.plot_scripts);
    const std::string text = Summary(flown.infos, flown.events, flown.finals);
    WriteText(staging / "summary.txt", text);
    WriteText(staging / "events.csv", EventsCsv(flown.events));
    if (const int signo = cli::StopSignal()) throw cli::Stopped(signo, "");
    return text;
}

} // namespace

int RunReport(const RunOptions &options, const std::vector<std::string> &legs, std::ostream &out,
              std::ostream &err)
{
    cli::InstallSignalHandlers();
    const fs::path out_dir = options.report_dir.empty() ? fs::path(kDefaultReportDir) : options.report_dir;
    // Once flying, what went wrong says also that the previous report stays.
    std::string kept;
    return cli::Guarded(
        err,
        [&] {
            const fs::path gnuplot = CheckOptions(options);
            CheckReportTarget(out_dir, !options.report_dir.empty());
            std::vector<RunPlan> plans = PrepareLegs(options, legs);
            if (!out_dir.parent_path().empty()) {
                // Before flying: a folder that cannot be made is input refused.
                std::error_code made;
                fs::create_directories(out_dir.parent_path(), made);
                if (!fs::is_directory(out_dir.parent_path(), made))
                    throw Error("--out: cannot make directory " + Quote(out_dir.parent_path().string()));
            }
            // Written aside and renamed into place whole: an interrupted or failed run leaves the
            // previous report as it was.
            cli::TempDir staging(out_dir);
            std::error_code ec;
            kept = fs::exists(out_dir, ec)
                       ? "; the previous report in " + Quote(out_dir.string()) + " is left as it was"
                       : "; no report written";
            std::string text;
            // What goes wrong names the report's own paths: the staging folder goes with it.
            const auto own = [&](std::string what) {
                const std::string from = staging.Path().string(), to = out_dir.string();
                for (size_t at = what.find(from); at != std::string::npos;
                     at = what.find(from, at + to.size()))
                    what.replace(at, from.size(), to);
                return what;
            };
            try {
                text = WriteLegs(plans, legs, staging.Path(), gnuplot, options, err);
            } catch (const cli::Stopped &e) {
                throw cli::Stopped(e.Signal(), own(e.Detail()));
            } catch (const cli::Failure &e) {
                throw cli::Failure(own(e.what()));
            } catch (const Error &e) {
                throw Error(own(e.what()));
            }
            staging.Commit();
            if (!options.quiet) out << text << "\nReport: " << out_dir.string() << "\n" << std::flush;
            return cli::kExitOk;
        },
        [&] { return kept; });
}

} // namespace vantor::mission
