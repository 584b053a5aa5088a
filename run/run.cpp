/*
 * Flies a scenario frame by frame under a list of timed commands. Run() ties the stages together:
 * Prepare() checks options and files and builds the plan, the simulation loads the scenario,
 * CheckPlanSteps() tests frame and warp against the start date, and Execute() runs the loop and
 * returns a summary for the messages. Bad input is reported by throwing, so a plan that comes back
 * from Prepare() has passed its checks. Execute() expects a loaded simulation, commands in time
 * order and a plan that outlives the summary, which points into it.
 */
#include "run/run.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <queue>
#include <sstream>
#include <system_error>

#include <csignal>
#include <cstring>
#include <new>

#include "cli/files.h"
#include "cli/progress.h"
#include "cli/telemetry.h"
#include "cli/text.h"
#include "cli/writers.h"
#include "run/held_keys.h"
#include "run/list.h"
#include "run/step.h"
#include "sim/units.h"

namespace vantor::run {

using cli::CheckHudFile;
using cli::CheckWritable;
using cli::CurrentExecutable;
using cli::DefaultRoot;
using cli::Failure;
using cli::Fmt;
using cli::Format;
using cli::InstallSignalHandlers;
using cli::ProgressBar;
using cli::Quote;
using cli::SaveScenario;
using cli::StopSignal;
using cli::TelemetryWriter;
using cli::WriteHud;

namespace fs = std::filesystem;
using sim::Error;
using sim::Simulation;

// Splits at the first x or X and requires both numbers to fill their part completely. In 1024x768
// the separator is at index 4, so the width is the first four characters. In 1024px768 the width
// stops at p, short of the separator, and the text is refused, as is a number too large for int.
std::pair<int, int> ParseHudSize(std::string_view text)
{
    const size_t x = text.find_first_of("xX");
    int w = 0, h = 0;
    bool ok = x != std::string_view::npos;
    if (ok) {
        const char *b = text.data(), *m = b + x, *e = b + text.size();
        auto rw = std::from_chars(b, m, w);
        auto rh = std::from_chars(m + 1, e, h);
        ok = rw.ec == std::errc() && rw.ptr == m && rh.ec == std::errc() && rh.ptr == e;
    }
    // Large enough for any screen, small enough that the image fits in memory.
    constexpr int kMaxSide = 16384; // [px]
    if (!ok || w < 1 || h < 1 || w > kMaxSide || h > kMaxSide)
        throw Error("--hud-size: " + Quote(text) + " is not WIDTHxHEIGHT in pixels from 1 to 16384");
    return {w, h};
}

// Tries the name as a path, then under Scenarios, then there with .scn added; the first regular
// file wins, so a local file hides a bundled one of the same name.
fs::path ResolveScenario(std::string_view name, const fs::path &root)
{
    std::error_code ec;
    const fs::path given(name);
    if (fs::is_regular_file(given, ec)) return given;
    const fs::path under = root / "Scenarios" / given;
    if (fs::is_regular_file(under, ec)) return under;
    std::string looked = Quote(given.string()) + ", " + Quote(under.string());
    if (given.extension() != ".scn") {
        fs::path with_ext = under;
        // Appends rather than replaces, so a name with a dot such as Run.v2 becomes Run.v2.scn and
        // not Run.scn.
        with_ext += ".scn";
        if (fs::is_regular_file(with_ext, ec)) return with_ext;
        looked += ", " + Quote(with_ext.string());
    }
    throw Error("no scenario " + Quote(name) + ": looked for " + looked);
}

// Run before the flight, so an output path that can't be used is reported at the start and not
// when its command is due.
void CheckCommandFiles(const std::vector<Command> &commands)
{
    for (const Command &c : commands) {
        if (c.kind == CommandKind::Save) CheckWritable(c.argument, c.origin);
        if (c.kind == CommandKind::Hud) CheckHudFile(c.argument, c.origin);
    }
}

// Goes from the numbers to the output paths, the root, the scenario and the commands. No
// simulation exists yet, so a mistake is reported without waiting for a load.
RunPlan Prepare(const RunOptions &options)
{
    RunPlan plan;
    plan.options = options;
    const RunOptions &o = options;

    // The isfinite test is needed besides the range test, because a NaN compares false with 0 and
    // would pass.
    if (!std::isfinite(o.frame_s) || o.frame_s <= 0)
        throw Error("--frame: " + Format(o.frame_s) + " is not a frame length in seconds > 0");
    if (!std::isfinite(o.warp) || o.warp <= 0)
        throw Error("--warp: " + Format(o.warp) + " is not a time acceleration > 0");
    if (o.steps && o.until_s) throw Error("--steps and --until exclude each other: give one of them");
    if (o.steps && *o.steps < 0) throw Error("--steps: " + std::to_string(*o.steps) + " is not a count >= 0");
    if (o.until_s && (!std::isfinite(*o.until_s) || *o.until_s < 0))
        throw Error("--until: " + Format(*o.until_s) + " is not a time in seconds >= 0");
    if (!std::isfinite(o.every_s) || o.every_s <= 0)
        throw Error("--every: " + Format(o.every_s) + " is not a telemetry interval in seconds > 0");
    if (o.hud_width < 1 || o.hud_height < 1)
        throw Error("--hud-size: " + std::to_string(o.hud_width) + "x" + std::to_string(o.hud_height) +
                    " is not a size in pixels");
    if (!o.save.empty()) CheckWritable(o.save, "--save");
    if (!o.save_on_interrupt.empty()) CheckWritable(o.save_on_interrupt, "--save-on-interrupt");
    if (!o.hud.empty()) CheckHudFile(o.hud, "--hud");
    std::error_code ec;
    if (!o.telemetry.empty() && fs::exists(o.telemetry, ec) && !fs::is_directory(o.telemetry, ec))
        throw Error("--telemetry: " + Quote(o.telemetry.string()) + " is not a directory");
    if (!o.telemetry.empty()) {
        // The nearest folder that exists must take new files.
        fs::path existing = fs::absolute(o.telemetry, ec);
        // Climbs until a folder exists: for tel/a/b with nothing of it present, this ends at the
        // current directory. The comparison with parent_path stops the loop at the root, which is
        // its own parent.
        while (!existing.empty() && !fs::exists(existing, ec) && existing != existing.parent_path())
            existing = existing.parent_path();
        if (::access(existing.c_str(), W_OK) != 0)
            throw Error("--telemetry: cannot write into " + Quote(o.telemetry.string()) + ": " +
                        Quote(existing.string()) + " is not writable");
    }

    plan.root = o.root.empty() ? DefaultRoot(CurrentExecutable()) : o.root;
    if (!fs::is_directory(plan.root, ec))
        throw Error("root directory " + Quote(plan.root.string()) + " does not exist (give one with --root)");
    if (o.scenario.empty()) {
        fs::path fallback = plan.root / "Scenarios" / kDefaultScenario;
        fallback += ".scn";
        if (!fs::is_regular_file(fallback, ec))
            throw Error("no bundled default scenario " + Quote(fallback.string()) +
                        "; name one: vantor-sim run SCENARIO");
        plan.scenario = fallback;
    } else {
        plan.scenario = ResolveScenario(o.scenario, plan.root);
    }

    // A bundled scenario brings its own script; any other takes one only through --script.
    std::optional<fs::path> script_file = o.script;
    if (!script_file) {
        const fs::path beside = BundledScript(plan.scenario, plan.root);
        if (!beside.empty()) script_file = beside;
    }
    std::vector<Command> script;
    if (script_file) {
        std::ifstream in(*script_file, std::ios::binary);
        // Opening a directory as a stream can succeed on POSIX systems, so it is refused by a test
        // of its own.
        if (!in || fs::is_directory(*script_file, ec))
            throw Error("--script: cannot read " + Quote(script_file->string()));
        std::ostringstream text;
        text << in.rdbuf();
        script = ParseScript(text.str(), script_file->string());
    }
    plan.script = script_file.value_or(fs::path());
    std::vector<Command> dos;
    for (const std::string &line : o.do_lines)
        dos.push_back(ParseCommand(line, "--do " + Quote(line)));
    // Execute() walks this list with a single index and takes the last entry's time as the end of
    // the run, so it depends on ascending times.
    plan.commands = Schedule(std::move(script), std::move(dos));
    CheckCommandFiles(plan.commands);
    if (!o.steps && !o.until_s && plan.commands.empty())
        throw Error("nothing to fly: give --steps N, --until T, a --script or a --do command "
                    "(--steps 0 loads the scenario and saves it)");
    return plan;
}

// Upper estimate of the end time for the step checks. With --steps it assumes the highest warp for
// the whole run: 1000 frames of 0.02 s at warp 10, with a command for warp 100, give 1000 * 0.02 *
// 100 = 2000 s.
double PlannedEnd(const RunPlan &plan)
{
    const RunOptions &o = plan.options;
    if (o.until_s) return *o.until_s;
    if (!o.steps) return plan.commands.empty() ? 0.0 : plan.commands.back().t;
    double warp = o.warp;
    for (const Command &c : plan.commands)
        if (c.kind == CommandKind::Warp) warp = std::max(warp, c.value);
    return static_cast<double>(*o.steps) * o.frame_s * warp;
}

// Needs the start date, so it runs after the load. The starting warp is tested over the whole
// planned time, a warp command from its own time on.
void CheckPlanSteps(const RunPlan &plan, double start_mjd)
{
    const RunOptions &o = plan.options;
    const double end = PlannedEnd(plan);
    CheckStep(o.frame_s, o.warp, 0, end, start_mjd,
              "--frame " + Format(o.frame_s) + " with --warp " + Format(o.warp));
    for (const Command &c : plan.commands)
        if (c.kind == CommandKind::Warp)
            CheckStep(o.frame_s, c.value, c.t, std::max(c.t, end), start_mjd, Describe(c));
}

// --- Running ---------------------------------------------------------------------

namespace {

// Carries out one command. An exception gets the command and the time put in front of its text,
// and Failure and Error are rethrown as their own types so the caller can still tell them apart.
void RunOne(Simulation &sim, const Command &c, const RunOptions &o, HeldKeys &holds)
{
    try {
        switch (c.kind) {
        case CommandKind::Key:
            sim.PressKey(c.key, c.modifiers);
            break;
        case CommandKind::KeyDown:
            sim.KeyDown(c.key, c.modifiers);
            break;
        case CommandKind::KeyUp:
            sim.ReleaseKey(c.key, c.modifiers);
            break;
        case CommandKind::Held:
            holds.SetStanding(c.held);
            break;
        case CommandKind::Hold:
            // The window counts from the command's own time, not from the frame that picks it up:
            // 2 s from t = 5 ends at 7.
            holds.Add(c.t + c.seconds, c.held);
            break;
        case CommandKind::Thrust:
            sim.SetThrusterGroupLevel(c.group, c.value);
            break;
        case CommandKind::Focus:
            if (!sim.Vessel(c.argument)) throw Error("no vessel named " + Quote(c.argument));
            sim.SetFocus(c.argument);
            break;
        case CommandKind::Warp:
            sim.SetTimeAcceleration(c.value);
            break;
        case CommandKind::Visual:
            sim.SetVisual(c.on);
            break;
        case CommandKind::Save:
            SaveScenario(sim, c.argument);
            break;
        case CommandKind::Hud:
            WriteHud(sim, c.argument, o.hud_width, o.hud_height);
            break;
        }
    } catch (const Failure &e) {
        throw Failure(Describe(c) + " failed at t = " + Format(sim.SimTime()) + " s: " + e.what());
    } catch (const Error &e) {
        throw Error(Describe(c) + " failed at t = " + Format(sim.SimTime()) + " s: " + e.what());
    }
}

} // namespace

// After the last frame come the commands due at the end time and then the final files. A null
// `telemetry` and unset hooks are allowed, as they are tested before use.
RunSummary Execute(Simulation &sim, const RunPlan &plan, const RunHooks &hooks,
                   cli::TelemetryWriter *telemetry)
{
    const RunOptions &o = plan.options;
    const std::vector<Command> &cmds = plan.commands;
    sim.SetFrameLength(o.frame_s);
    sim.SetTimeAcceleration(o.warp);
    if (telemetry) {
        telemetry->AddPresentVessels();
        telemetry->Flush();
    }

    RunSummary summary;
    summary.max_warp = o.warp;
    bool warned_override = false, warned_warp = false;
    auto warp_changed = [&](double warp) {
        summary.max_warp = std::max(summary.max_warp, warp);
        // The warning goes out once per run; an empty text means this warp needs none and lets
        // later changes ask again.
        if (warned_warp || !hooks.warp_warning || !hooks.warn) return;
        const std::string w = hooks.warp_warning(sim, warp);
        if (w.empty()) return;
        hooks.warn("warning: " + w);
        warned_warp = true;
    };
    warp_changed(o.warp);
    size_t vessels = sim.VesselNames().size();

    // Without --steps or --until the run lasts until the last command is due.
    const double end_s = o.until_s ? *o.until_s : (cmds.empty() ? 0.0 : cmds.back().t); // [s]
    size_t next = 0;
    HeldKeys holds;
    std::vector<DWORD> held; // as last handed to the simulation
    auto run_due = [&](double t) {
        // Several commands may run before a single frame when the time step is long. The tolerance
        // lets a command at 5 s run in a frame that rounding has put slightly before 5.
        while (next < cmds.size() && cmds[next].t <= t + sim::kTimeTolerance) {
            const Command &c = cmds[next++];
            RunOne(sim, c, o, holds);
            if (c.kind != CommandKind::Warp) continue;
            // Said once, and only against an explicit --warp; a change asked for by --do gets no
            // note.
            if (o.warp_set && !warned_override && !c.origin.starts_with("--do") && hooks.warn) {
                hooks.warn("note: " + Describe(c) + " overrides --warp " + Format(o.warp) +
                           " from t = " + Format(c.t) + " s");
                warned_override = true;
            }
            warp_changed(c.value);
        }
    };
    auto more = [&] {
        // The tolerance keeps rounding from adding one more frame when the time is a hair short of
        // the end.
        return o.steps ? summary.frames < *o.steps : sim.SimTime() < end_s - sim::kTimeTolerance;
    };

    ProgressBar bar(!o.quiet);
    while (more()) {
        // Signals are looked at between frames, so a stop leaves the simulation at a complete
        // frame.
        if ((summary.stop_signal = StopSignal()) != 0) break;
        const double t = sim.SimTime(); // [s] this frame's start
        // Due commands come before EndBy, so a hold shorter than a frame can begin and end here
        // unseen: with 5 s frames, a 2 s hold from t = 1 is taken up at t = 5, past its end at 3.
        run_due(t);
        holds.EndBy(t);
        // TakeChange may report an unchanged set, which the comparison filters out. The lists
        // compare directly because they come from a map in key order.
        if (std::vector<DWORD> now; holds.TakeChange(now) && now != held) {
            sim.SetHeldKeys(now);
            held = std::move(now);
        }
        sim.Step();
        ++summary.frames;
        if (telemetry) telemetry->Flush();
        CheckFiniteState(sim);
        // A vessel released at such a warp is as much concerned as one loaded.
        if (!warned_warp && hooks.warp_warning && sim.TimeAcceleration() >= hooks.warp_warning_from &&
            hooks.warp_warning_from > 0) {
            const size_t count = sim.VesselNames().size();
            if (count != vessels) warp_changed(sim.TimeAcceleration());
            vessels = count;
        }
        if (hooks.after_frame) hooks.after_frame(sim);
        // An end time of 0 counts as done, which avoids a division by zero.
        const double fraction = o.steps ? static_cast<double>(summary.frames) / static_cast<double>(*o.steps)
                                        : (end_s > 0 ? sim.SimTime() / end_s : 1.0);
        if (bar.Due())
            bar.Update(fraction, hooks.progress_label ? hooks.progress_label(sim)
                                                      : "t = " + Format(std::round(sim.SimTime())) + " s");
    }
    bar.Clear();
    summary.end_t = sim.SimTime();
    // A signal during the last frame ends the loop by its condition, past the check at its top, so
    // it is asked for again.
    if (summary.stop_signal == 0) summary.stop_signal = StopSignal();
    // A stopped run releases the keys but leaves out the remaining commands, --save and --hud, and
    // doesn't list the commands as skipped.
    if (summary.stop_signal != 0) {
        if (!held.empty()) sim.SetHeldKeys({});
        if (telemetry) telemetry->Flush();
        return summary;
    }
    // With --until 10 the last frame starts before 10, so a command at t = 10 runs here. With
    // --steps 0 this is the only place where commands run.
    run_due(sim.SimTime());
    if (!held.empty()) sim.SetHeldKeys({});
    for (size_t i = next; i < cmds.size(); ++i)
        summary.skipped.push_back(&cmds[i]);

    if (telemetry) telemetry->Flush();
    if (!o.save.empty()) SaveScenario(sim, o.save);
    if (!o.hud.empty()) WriteHud(sim, o.hud, o.hud_width, o.hud_height);
    return summary;
}

namespace {

// "t = 600 s (30000 frames)", "3 files in tel/", ... for the summary line of a named run.
std::string Written(const RunOptions &o, const TelemetryWriter *telemetry, const std::vector<Command> &cmds)
{
    std::vector<std::string> parts;
    if (!o.save.empty()) parts.push_back("scenario " + o.save.string());
    if (!o.hud.empty()) parts.push_back("HUD " + o.hud.string());
    if (telemetry) parts.push_back("telemetry in " + o.telemetry.string());
    int saves = 0;
    for (const Command &c : cmds)
        saves += c.kind == CommandKind::Save || c.kind == CommandKind::Hud;
    if (saves > 0)
        parts.push_back(std::to_string(saves) + " file" + (saves == 1 ? "" : "s") + " from commands");
    std::string text;
    for (const std::string &p : parts)
        text += (text.empty() ? "" : ", ") + p;
    return text.empty() ? "nothing" : text;
}

} // namespace

// Empty when nothing was left out. Otherwise the first command is described and the others
// counted, so three give the first and 2 more.
std::string SkippedNote(const RunSummary &summary)
{
    const size_t n = summary.skipped.size();
    if (n == 0) return {};
    // A run shortened on purpose (--until) leaves the script's later lines: said once, as a note.
    std::string note = "note: " + std::to_string(n) + (n == 1 ? " command" : " commands") +
                       " due after the run ended at t = " + Format(summary.end_t) + " s " +
                       (n == 1 ? "was" : "were") + " not run: " + Describe(*summary.skipped.front());
    if (n > 1) note += " and " + std::to_string(n - 1) + " more";
    return note;
}

int Run(const RunOptions &options, std::ostream &out, std::ostream &err, const RunHooks &given)
{
    InstallSignalHandlers();
    RunHooks hooks = given;
    // --quiet keeps warnings and errors, not notes.
    hooks.warn = [&err, quiet = options.quiet](const std::string &w) {
        // Relies on Execute() starting its texts with note: or warning:, so the prefix decides
        // what --quiet drops.
        if (!(quiet && w.starts_with("note:"))) err << "vantor-sim: " << w << '\n';
    };
    return cli::Guarded(err, [&] {
        const RunPlan plan = Prepare(options);
        const RunOptions &o = plan.options;
        // Declared before the simulation, which keeps a pointer to it until it goes.
        std::unique_ptr<TelemetryWriter> telemetry;
        Simulation sim(plan.root);
        // Set before loading, so warnings raised by the load are printed as well.
        sim.SetWarningSink([&err](const std::string &w) { err << "vantor-sim: warning: " << w << '\n'; });
        sim.LoadScenario(plan.scenario);
        CheckPlanSteps(plan, sim.Mjd());
        // Comes after the load and the step check, so a run refused there starts no telemetry.
        if (!o.telemetry.empty()) telemetry = std::make_unique<TelemetryWriter>(sim, o.telemetry, o.every_s);
        const RunSummary summary = Execute(sim, plan, hooks, telemetry.get());
        if (summary.stop_signal != 0) {
            std::string saved = "nothing saved";
            // Execute() has left out --save at this point; the interrupted state goes to its own
            // file, and only on request.
            if (!o.save_on_interrupt.empty()) {
                SaveScenario(sim, o.save_on_interrupt);
                saved = "the state saved to " + o.save_on_interrupt.string();
            }
            // Thrown rather than returned, so a stopped run leaves through Guarded and prints no
            // summary line.
            throw cli::Stopped(summary.stop_signal,
                               " at t = " + Format(summary.end_t) + " s after " +
                                   std::to_string(summary.frames) + " frames; " + saved +
                                   (telemetry ? ", telemetry written to the last frame" : ""));
        }
        if (const std::string note = SkippedNote(summary); !note.empty() && !o.quiet)
            err << "vantor-sim: " << note << '\n';
        if (!o.quiet) {
            out << "vantor-sim: flew " << plan.scenario.string();
            if (!plan.script.empty()) out << " with " << plan.script.string();
            out << ": " << summary.frames << " frame" << (summary.frames == 1 ? "" : "s")
                << " to t = " << Format(summary.end_t) << " s (MJD " << Fmt("%.6f", sim.Mjd()) << "), "
                << sim.VesselNames().size() << " vessel" << (sim.VesselNames().size() == 1 ? "" : "s")
                << "; wrote " << Written(o, telemetry.get(), plan.commands) << '\n';
        }
        return cli::kExitOk;
    });
}

} // namespace vantor::run
