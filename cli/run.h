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

#include "script.h"
#include "vantor/sim/simulation.h"

namespace vantor::cli {

class TelemetryWriter;

// The scenario run when none is named, under <root>/Scenarios.
inline constexpr std::string_view kDefaultScenario = "Vantor/Mission";

struct RunOptions {
    std::string scenario;       // path or name under <root>/Scenarios; empty: default
    std::filesystem::path root; // empty: DefaultRoot()
    double frame_s = 0.02;      // [s] frame length
    double warp = 1;            // [-] time acceleration
    std::optional<std::int64_t> steps;
    std::optional<double> until_s; // [s]
    std::vector<std::string> do_lines;
    std::optional<std::filesystem::path> script;
    std::filesystem::path save;             // empty: none
    std::filesystem::path hud;              // empty: none; .txt or .png
    int hud_width = 1024, hud_height = 768; // [px]
    std::filesystem::path telemetry;        // empty: none
    double every_s = 1;                     // [s] telemetry cadence
    bool every_set = false;                 // every_s given by the user, not the default
    bool quiet = false;
    // Report folder (final scenarios, HUD images, telemetry, plots, summary); empty: no
    // report, except for the default run, which reports into "out".
    std::filesystem::path report_dir;
};

// "1024x768" into width and height [px]; throws Error.
std::pair<int, int> ParseHudSize(std::string_view text);

// The tree staged beside the executable: <exe dir>/../root, else the installed
// <exe dir>/../share/vantor.
std::filesystem::path DefaultRoot(const std::filesystem::path &executable);
std::filesystem::path CurrentExecutable();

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

// Validates options, reads the script and parses every command. Throws Error.
RunPlan Prepare(const RunOptions &options);

// Called after every frame; the mission report hooks its event detection and progress
// text here.
struct RunHooks {
    std::function<void(sim::Simulation &)> after_frame;
    std::function<std::string(sim::Simulation &)> progress_label;
};

// What a finished run did.
struct RunSummary {
    std::int64_t frames = 0;
    double end_t = 0;                     // [s]
    std::vector<const Command *> skipped; // due after the end of the run, not run
};

// Runs a prepared plan on a simulation that has loaded plan.scenario: the frame loop,
// the commands, then the final save and HUD. Throws Error when a command fails (nothing
// further is written). telemetry, when given, must outlive sim (sim keeps a pointer to it).
RunSummary Execute(sim::Simulation &sim, const RunPlan &plan, const RunHooks &hooks = {},
                   TelemetryWriter *telemetry = nullptr);

// vantor-sim run SCENARIO without a report folder: prepare, load, execute. Messages go to
// err. Exit status 0, or 2 for bad input and failed commands.
int Run(const RunOptions &options, std::ostream &out, std::ostream &err);

} // namespace vantor::cli
