// The report's text: dates, the state of each vessel in words, the summary and the event table.
#pragma once

#include <string>
#include <vector>

#include "report.h"
#include "watch.h"

namespace vantor::mission {

// Calendar date and time (UTC) of a modified Julian date: "YYYY-MM-DD HH:MM:SS".
std::string FormatMjd(double mjd);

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
};

std::string Summary(const std::vector<LegInfo> &legs, const std::vector<MissionEvent> &events,
                    const std::vector<FinalState> &finals);
std::string EventsCsv(const std::vector<MissionEvent> &events);

} // namespace vantor::mission
