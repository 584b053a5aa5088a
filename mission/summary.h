// The report's text: dates, the state of each vessel in words, the summary and the event table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/dates.h"
#include "cli/text.h"
#include "mission/leg_recorder.h"
#include "mission/report.h"

namespace vantor::mission {

using cli::FormatMjd;
using cli::kTimeScale;

// What a vessel's module lines say, as words: "healthy, bus 293.00 K, ..., Sun pointing on".
std::string StateWords(const ModuleState &st);

struct FinalState {
    std::string leg, vessel;
    double r_au, speed, mass, propellant;
    std::string ref, words;
};

struct LegInfo {
    std::string name, scenario, script;
    double start_mjd, end_s, cadence_s;
    std::vector<std::string> notes; // said under the leg's line
};

std::string Summary(const std::vector<LegInfo> &legs, const std::vector<MissionEvent> &events,
                    const std::vector<FinalState> &finals);
std::string EventsCsv(const std::vector<MissionEvent> &events);

} // namespace vantor::mission
