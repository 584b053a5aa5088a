// What a finished flight yields: values read from its telemetry and its final scenario,
// copied as the flight wrote them so that results never depend on re-formatting.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "sweep/definition.h"

namespace vantor::sweep {

// The files of one flight, relative to the case folder.
inline constexpr const char *kTelemetryDir = "telemetry";
inline constexpr const char *kFinalScenario = "final.scn";

struct Extracted {
    std::vector<std::string> values; // one per output; empty: an event that did not happen, or none
    std::vector<std::string> errors; // one per output that could not be read (a file, a column or
                                     // a line missing), naming it
};

// Every output of a flight, each on its own; `label` is the case folder as messages name it.
Extracted ExtractOutputs(const Definition &d, const std::filesystem::path &case_dir,
                         const std::string &label);

} // namespace vantor::sweep
