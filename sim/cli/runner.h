// The vantor-sim run command as a library: options, the command schedule, the frame loop
// with its timing rules, the telemetry writer and the progress bar. main.cpp only maps the
// command line onto RunOptions; tests and the mission runner call this directly.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantor/sim/simulation.h"

namespace vantor::sim::cli {

// Comparisons of simulated time with a requested time allow this much, so that sums
// of 0.02 s frames land where a person expects.
inline constexpr double kTimeTolerance = 1e-9; // [s]

// The scenario run when none is named, under <root>/Scenarios.
inline constexpr std::string_view kDefaultScenario = "Vantor/Mission";

// --- Commands --------------------------------------------------------------------

enum class CommandKind { Key, Hold, Thrust, Focus, Warp, Visual, Save, Hud };

struct Command {
    double t = 0; // [s] simulated time it is due at
    CommandKind kind = CommandKind::Key;
    DWORD key = 0;                // key: the key that gets the down and up events
    std::vector<DWORD> modifiers; // key: held in the keyboard state, no events
    std::vector<DWORD> held;      // hold: every key held
    double seconds = 0;           // hold: [s] length of the window
    THGROUP_TYPE group = THGROUP_MAIN;
    double value = 0;     // thrust: level [-]; warp: time acceleration [-]
    bool on = false;      // visual
    std::string argument; // focus: vessel name; save, hud: file
    std::string origin;   // where it came from, for messages: "file:line" or "--do"
    std::string text;     // the line as written
};

// Scan codes of "SHIFT+NUMPAD5" and the like; `where` prefixes error messages.
std::vector<DWORD> ParseKeys(std::string_view keys, std::string_view where);
bool IsModifierKey(DWORD key);

// One "T COMMAND ARGS" line (no comment, not blank). Throws Error naming origin and value.
Command ParseCommand(std::string_view line, std::string_view origin);
// A script: one command line per line, '#' starts a comment, blank lines are skipped.
std::vector<Command> ParseScript(std::string_view text, std::string_view file_label);
// Time order; commands due together keep the order given (script lines before --do).
std::vector<Command> Schedule(std::vector<Command> script, std::vector<Command> dos);

// --- Options ---------------------------------------------------------------------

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

// --- Running ---------------------------------------------------------------------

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

// Called after every frame; the mission runner hooks its event detection and progress
// text here.
struct RunHooks {
    std::function<void(Simulation &)> after_frame;
    std::function<std::string(Simulation &)> progress_label;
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
class TelemetryWriter;
RunSummary Execute(Simulation &sim, const RunPlan &plan, const RunHooks &hooks = {},
                   TelemetryWriter *telemetry = nullptr);

// The whole command: prepare, load, execute. Messages go to err. Exit status 0, or 2
// for bad input and failed commands. Without a scenario it flies the bundled mission in
// report mode, as it does any scenario given a report folder; the summary goes to out.
int Run(const RunOptions &options, std::ostream &out, std::ostream &err);
int Run(const RunOptions &options, std::ostream &err); // out is std::cout

// --- Telemetry -------------------------------------------------------------------

// Characters other than letters, digits, '.', '_' and '-' become '_'.
std::string TelemetryFileStem(std::string_view vessel);

// One CSV per vessel: a row when the vessel appears and after every frame that reaches
// the next multiple of the cadence.
class TelemetryWriter : public FrameObserver {
public:
    TelemetryWriter(Simulation &sim, std::filesystem::path dir, double every_s);
    ~TelemetryWriter() override;
    TelemetryWriter(const TelemetryWriter &) = delete;
    TelemetryWriter &operator=(const TelemetryWriter &) = delete;

    void OnVesselAdded(std::string_view name) override;
    void OnFrame() override;
    // Registers vessels present but not yet seen (those loaded from the scenario).
    void AddPresentVessels();
    void Flush();

private:
    struct Track;
    void Sample(Track &track);
    Simulation &sim_;
    std::filesystem::path dir_;
    double every_s_;
    std::vector<std::unique_ptr<Track>> tracks_;
};

// --- Progress --------------------------------------------------------------------

// A one-line bar on stderr, shown only once a run has taken a while and only on a terminal.
class ProgressBar {
public:
    explicit ProgressBar(bool enabled);
    ~ProgressBar();
    bool Due() const; // an Update now would redraw
    void Update(double fraction, std::string_view label);
    void Clear(); // before other output to stderr

private:
    bool enabled_;
    bool shown_ = false;
    double start_s_, last_s_ = -1; // [s] wall clock
};

} // namespace vantor::sim::cli
