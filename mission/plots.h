// The report's plots: data and gnuplot scripts written beside each other, then drawn.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "mission/leg_recorder.h"

namespace vantor::mission {

// The plot scripts and data of a leg's thermal vessels; returns the scripts written.
std::vector<std::filesystem::path> WritePlots(const std::filesystem::path &dir, const std::string &leg,
                                              const LegRecorder &rec, double leg_s);

} // namespace vantor::mission
