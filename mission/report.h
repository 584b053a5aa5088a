// The report mode of vantor-sim run: flies one scenario (or the two legs of the bundled
// mission), watches what the simulator shows for the events of the flight, and writes a
// report folder: final scenarios, HUD images at the key moments, telemetry, plots drawn by
// gnuplot and a summary with the event table, which also goes to stdout.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/run.h"

namespace vantor::mission {

// Where the default run writes its report, relative to the working directory.
inline constexpr std::string_view kDefaultReportDir = "out";

// One line of the event table.
struct MissionEvent {
    std::string leg; // scenario name of the leg, e.g. "Mission"
    double t_s = 0;  // [s] simulated time since the leg's start
    double mjd = 0;  // [d]
    std::string vessel;
    std::string event;           // "motor lit", "closest approach", ...
    std::string detail;          // human-readable value, may be empty
    std::optional<double> value; // the event's number (distance, temperature, ...), if any
    std::string unit;            // of value: "AU", "K", "m/s", "" for a ratio
    std::string orbit;           // the vessel's orbit about the Sun then, in words
    double x_au = 0, y_au = 0;   // where it happened, ecliptic seen from the north [AU]
};

// vantor-sim run in report mode: the legs given (scenario names), each with its own script,
// report into options.report_dir. The summary goes to out, messages to err.
int RunReport(const run::RunOptions &options, const std::vector<std::string> &legs, std::ostream &out,
              std::ostream &err);

} // namespace vantor::mission
