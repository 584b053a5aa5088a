// vantor-sim run as a library: options, the plan checked before anything is loaded, and the
// frame loop with its timing rules. main.cpp maps the command line onto RunOptions; tests,
// the mission report and the other subcommands call this directly.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/script.h"
#include "sim/simulation.h"

namespace vantor::cli {
class TelemetryWriter;
}

namespace vantor::run {

// The scenario run when none is named, under <root>/Scenarios.
inline constexpr std::string_view kDefaultScenario = "Vantor/Mission";

struct RunOptions {
    std::string scenario;       // path or name under <root>/Scenarios; empty: default
    std::filesystem::path root; // empty: DefaultRoot()
    double frame_s = 0.02;      // [s] frame length
    double warp = 1;            // [-] time acceleration
    bool warp_set = false;      // warp given by the user, not the default
    std::optional<std::int64_t> steps;
    std::optional<double> until_s; // [s]
    std::vector<std::string> do_lines;
    std::optional<std::filesystem::path> script;
    std::filesystem::path save;              // empty: none
    std::filesystem::path save_on_interrupt; // empty: nothing saved when stopped by a signal
    std::filesystem::path hud;               // empty: none; .txt or .png
    int hud_width = 1024, hud_height = 768;  // [px]
    std::filesystem::path telemetry;         // empty: none
    double every_s = 1;                      // [s] telemetry cadence
    bool every_set = false;                  // every_s given by the user, not the default
    bool quiet = false;                      // only errors and warnings
    bool no_plots = false;                   // a report without plots (and without gnuplot)
    // Report folder (final scenarios, HUD images, telemetry, plots, summary); empty: no
    // report, except for the default run, which reports into "out".
    std::filesystem::path report_dir;
};

// "1024x768" into width and height [px]; throws Error.
std::pair<int, int> ParseHudSize(std::string_view text);

// A path as given, else <root>/Scenarios/<name> with ".scn" optional. Throws Error.
std::filesystem::path ResolveScenario(std::string_view name, const std::filesystem::path &root);

// Everything checked before anything is loaded or written.
struct RunPlan {
    RunOptions options;
    std::filesystem::path root;
    std::filesystem::path scenario;
    std::vector<Command> commands; // scheduled
    std::filesystem::path script;  // the script read (--script or the bundled one), or empty
};

// The files the save and hud commands write: each must be a file that can be replaced, as
// --save and --hud. Throws Error naming the command's line.
void CheckCommandFiles(const std::vector<Command> &commands);

// Validates options, reads the script and parses every command. Throws Error.
RunPlan Prepare(const RunOptions &options);

// The latest time the run can reach [s]: --until, the last command, or --steps frames at the
// largest warp the plan asks for.
double PlannedEnd(const RunPlan &plan);
// Every step the plan takes (--frame x --warp, and each warp command) checked against the
// scenario's start date, once it is loaded. Throws Error naming the option or script line.
void CheckPlanSteps(const RunPlan &plan, double start_mjd);

// Called after every frame; the mission report hooks its event detection and progress
// text here.
struct RunHooks {
    std::function<void(sim::Simulation &)> after_frame;
    std::function<std::string(sim::Simulation &)> progress_label;
    // Warnings and notes ("warning: ..."), each said once; none: not said.
    std::function<void(const std::string &)> warn;
    // What the modules do not do at this time acceleration (the probe's thermal model stops
    // at 10001 and above), as a warning; empty when all is well. Asked when the warp changes.
    std::function<std::string(sim::Simulation &, double warp)> warp_warning;
    // From this time acceleration on, the warning is asked again when vessels appear.
    double warp_warning_from = 0;
};

// What a finished run did.
struct RunSummary {
    std::int64_t frames = 0;
    double end_t = 0;                     // [s]
    std::vector<const Command *> skipped; // due after the end of the run, not run
    int stop_signal = 0;                  // the signal that stopped the run between frames, or 0
    double max_warp = 0;                  // [-] the largest time acceleration flown
};

// Runs a prepared plan on a simulation that has loaded plan.scenario: the frame loop,
// the commands, then the final save and HUD. Throws Error when a command fails (nothing
// further is written), Failure when a write fails or a state is not finite. A SIGINT, SIGTERM
// or SIGHUP stops it between frames with the telemetry flushed and nothing else written.
// telemetry, when given, must outlive sim (sim keeps a pointer to it).
RunSummary Execute(sim::Simulation &sim, const RunPlan &plan, const RunHooks &hooks = {},
                   cli::TelemetryWriter *telemetry = nullptr);

// The one note of a run shortened before the last commands were due ("note: 2 commands due
// after the run ended at t = 10 s were not run: ... and 1 more"), or empty when none was left.
std::string SkippedNote(const RunSummary &summary);

// vantor-sim run SCENARIO without a report folder: prepare, load, execute. A summary goes to
// out unless quiet, messages to err. Exit status 0; 2 for bad input and failed commands; 1
// for a failure while running; 128 + N when stopped by signal N.
int Run(const RunOptions &options, std::ostream &out, std::ostream &err, const RunHooks &hooks = {});

} // namespace vantor::run
