// Runs cases as ordinary flights of vantor-sim, each in a worker process of its own, a few at
// a time, with a wall-time limit per case; a case that fails is recorded and the rest go on.
#pragma once

#include <filesystem>
#include <vector>

#include "sweep/cases.h"
#include "sweep/definition.h"
#include "sweep/results.h"

namespace vantor::sweep {

struct RunnerOptions {
    std::filesystem::path executable; // vantor-sim
    std::filesystem::path root;       // passed on as --root when given
    std::filesystem::path tree;       // the tree the flights use, written <root> in messages
    int jobs = 1;                     // worker processes at a time
    bool keep = false;                // keep each case's folder (inputs, log, telemetry)
    bool quiet = false;               // no progress bar
};

struct RunnerOutcome {
    std::vector<CaseResult> results; // in case order
    int signal = 0;                  // the signal that stopped the sweep, or 0
};

// Cases run in `sweep_dir/cases/NNNN/`, the workers' working directory being `sweep_dir`, so
// that what they print names files relative to it.
RunnerOutcome RunCases(const Definition &d, const std::vector<Case> &cases, int case_count,
                       const std::filesystem::path &sweep_dir, const RunnerOptions &o);

// Cores this process may use.
int AvailableCores();

} // namespace vantor::sweep
