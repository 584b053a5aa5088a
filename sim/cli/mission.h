// The report mode of vantor-sim run: flies one scenario (or the two legs of the bundled
// mission), watches what the simulator shows for the events of the flight, and writes a
// report folder: final scenarios, HUD images at the key moments, telemetry, plots drawn by
// gnuplot and a summary with the event table, which also goes to stdout.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "runner.h"

namespace vantor::sim::cli {

// The bundled scenarios live here under <root>/Scenarios; each may have NAME.script beside it.
inline constexpr std::string_view kBundledFolder = "Vantor";
// The default run: leg one from the kick stage to the deployed probe, leg two the close pass.
inline constexpr std::string_view kMissionLegs[] = {"Vantor/Mission", "Vantor/Perihelion"};
// Where the default run writes its report, relative to the working directory.
inline constexpr std::string_view kDefaultReportDir = "out";

// One line of the event table.
struct MissionEvent {
    std::string leg; // scenario name of the leg, e.g. "Mission"
    double t_s = 0;  // [s] simulated time since the leg's start
    double mjd = 0;  // [d]
    std::string vessel;
    std::string event;  // "motor lit", "closest approach", ...
    std::string detail; // human-readable value, may be empty
    double value = 0;   // the event's number (distance [AU], temperature [K], ...), 0 if none
};

// Calendar date and time (UTC) of a modified Julian date: "YYYY-MM-DD HH:MM:SS".
std::string FormatMjd(double mjd);

// The bundled scenarios, sorted by name, as "Vantor/NAME" with their description.
struct BundledScenario {
    std::string name; // "Vantor/Mission"
    std::filesystem::path file;
    std::string description; // BEGIN_DESC block, lines joined with '\n'
    bool has_script = false; // NAME.script beside it
};
std::vector<BundledScenario> BundledScenarios(const std::filesystem::path &root);

// The script beside a bundled scenario (<root>/Scenarios/Vantor/NAME.script), or empty when
// the scenario is not a bundled one or has none.
std::filesystem::path BundledScript(const std::filesystem::path &scenario, const std::filesystem::path &root);

// The absolute path of gnuplot found through PATH, or empty.
std::filesystem::path FindGnuplot();

// Runs gnuplot on a script in its own directory (fork and exec with an argument vector,
// no shell). Throws Error when gnuplot cannot be started or fails.
void RunGnuplot(const std::filesystem::path &gnuplot, const std::filesystem::path &script);

// vantor-sim list: the bundled scenarios with their descriptions. Exit status 0 or 2.
int ListBundled(const std::filesystem::path &root, std::ostream &out, std::ostream &err);

// vantor-sim run in report mode: the legs given (scenario names), each with its own script,
// report into options.report_dir. The summary goes to out, messages to err.
int RunReport(const RunOptions &options, const std::vector<std::string> &legs, std::ostream &out,
              std::ostream &err);

} // namespace vantor::sim::cli
