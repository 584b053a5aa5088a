// The report's plots: data and gnuplot scripts written beside each other, then drawn.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "watch.h"

namespace vantor::mission {

// The plot scripts and data of a leg's thermal vessels; returns the scripts written.
std::vector<std::filesystem::path> WritePlots(const std::filesystem::path &dir, const std::string &leg,
                                              const LegRecorder &rec, double leg_s);

// The absolute path of gnuplot found through PATH, or empty.
std::filesystem::path FindGnuplot();

// Runs gnuplot on a script in its own directory (fork and exec with an argument vector,
// no shell). Throws Error when gnuplot cannot be started or fails.
void RunGnuplot(const std::filesystem::path &gnuplot, const std::filesystem::path &script);

} // namespace vantor::mission
