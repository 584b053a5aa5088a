// The flight seen from the ecliptic's north pole: the Sun, the orbits of the inner planets,
// each leg's path in its own colour, and markers at the burn, the release, the flybys and
// the perihelia. Data and gnuplot script are written beside each other, as the other plots.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "mission/report.h"

namespace vantor::mission {

using Points = std::vector<std::pair<double, double>>; // [AU] ecliptic x, y

struct LegPath {
    std::string leg, caption, vessel;
    Points points;
};

struct OrbitLine {
    std::string body;
    Points points;
};

// Writes trajectory.gp and its data into dir; returns the script.
std::filesystem::path WriteTrajectory(const std::filesystem::path &dir, const std::vector<LegPath> &paths,
                                      const std::vector<OrbitLine> &orbits,
                                      const std::vector<MissionEvent> &events);

// A leg's caption: the first clause of its scenario's description.
std::string Caption(const std::string &description);

} // namespace vantor::mission
