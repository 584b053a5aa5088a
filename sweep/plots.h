// The sweep's plots, written as gnuplot scripts beside their data: a line plot of each output
// over a single parameter, a heat map of each output over two with the failure boundary.
#pragma once

#include <filesystem>
#include <vector>

#include "sweep/definition.h"
#include "sweep/results.h"

namespace vantor::sweep {

// Writes the data and scripts into dir; returns the scripts (none for three parameters or more).
std::vector<std::filesystem::path> WritePlots(const Definition &d, const std::vector<CaseResult> &results,
                                              const std::filesystem::path &dir);

} // namespace vantor::sweep
