// vantor-sim sweep: a local sweep on every core, the files a cluster needs (--emit), one
// chunk of an emitted sweep (--chunk) and the merge of the chunks' results (--collect).
#pragma once

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>

#include "cli/subcommand.h"

namespace vantor::sweep {

struct SweepOptions {
    std::string sweep;             // sweep file or name under <root>/Sweeps; --chunk: the emitted folder
    std::filesystem::path root;    // empty: the tree beside the executable
    int jobs = 0;                  // 0: every core (a chunk: one)
    std::filesystem::path out;     // local run; empty: sweep-<name>
    std::filesystem::path emit;    // --emit DIR
    int chunk = 0;                 // --chunk K (1-based)
    std::filesystem::path collect; // --collect DIR
    int cases_per_chunk = 0;       // --emit; 0: the sweep file's
    int array_max = 1000;          // --emit: the most tasks a Slurm array may have
    std::string emit_command;      // --emit: how the nodes call vantor-sim; empty: this one's path
    std::filesystem::path hosts;   // --emit: the ssh login file GNU parallel is shown with
    bool fresh = false;            // forget the cases (or chunks) finished before
    bool no_plots = false;         // results without plots (and without gnuplot)
    bool keep = false;             // keep each case's folder
    bool quiet = false;            // errors only
};

// Adds the subcommand and its options to the command line; its options are filled at parse.
std::unique_ptr<cli::Subcommand> AddSweepCommand(CLI::App &app);

// Exit status 0, 2 for input refused with nothing written, 1 for a failure while running
// (--collect: chunks missing or failed), 128+N when stopped by signal N.
int RunSweep(const SweepOptions &o, std::ostream &out, std::ostream &err);

} // namespace vantor::sweep
