// Runs cases as ordinary flights of vantor-sim, each in a worker process of its own, a few at
// a time, with a wall-time limit per case; a case that fails is recorded and the rest go on.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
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
    // Each case's record as it ends, before the next is read (to keep it); what it throws
    // stops the sweep.
    std::function<void(const CaseResult &)> on_finished;
    // Cases of the sweep already done elsewhere (kept from an earlier run), for the progress bar.
    std::vector<CaseResult> done_before;
    double grace_s = 5; // [s] a flight still running this long after SIGTERM is killed
};

struct RunnerOutcome {
    std::vector<CaseResult> results; // the cases flown to their end, in case order
    int signal = 0;                  // the signal that stopped the sweep, or 0
};

// Counts for the progress bar and the summary: cases without a result, and with one whose
// boundary output (the probe failed) is not zero.
struct Tally {
    size_t done = 0, without = 0, failed = 0;
    void Add(const Definition &d, const CaseResult &r);
    // "12 cases, 1 without a result, failed: 3" (the boundary output's count when there is one);
    // with a total, "12/60 cases, ...".
    std::string Text(const Definition &d, size_t total = 0) const;
};

// Cases run in `sweep_dir/cases/NNNN/`, the workers' working directory being `sweep_dir`, so
// that what they print names files relative to it.
RunnerOutcome RunCases(const Definition &d, const std::vector<Case> &cases, int case_count,
                       const std::filesystem::path &sweep_dir, const RunnerOptions &o);

// Cores this process may use.
int AvailableCores();

} // namespace vantor::sweep
