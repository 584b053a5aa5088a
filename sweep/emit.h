// A sweep laid out for a cluster: the emitted folder holds the sweep file, its base files, the
// case table, the chunks, a Slurm array script, a GNU parallel command file and the sweep's
// identity. Chunks write their results beside them, each tied to that identity; --collect
// merges them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "sim/simulation.h"
#include "sweep/cases.h"
#include "sweep/definition.h"
#include "sweep/results.h"

namespace vantor::sweep {

// A folder's lock file (cli/lock.h): a local sweep's output folder and an emitted folder.
inline constexpr const char *kLockFile = ".vantor-sweep.lock";

struct ChunkRange {
    int first = 1, last = 1; // case numbers, inclusive
};

struct Emitted {
    Definition definition;
    std::vector<Case> cases;
    std::vector<ChunkRange> chunks;
    std::string identity;
};

struct EmitOptions {
    int cases_per_chunk = 16;
    int array_max = 1000; // tasks of the Slurm array at most (Slurm's default MaxArraySize is 1001)
    std::string command;  // the emitted commands' vantor-sim, as a shell word or words
    std::string shown;    // the same for the lines shown to the user
    std::string hosts;    // GNU parallel's --sshloginfile as shown; empty: a placeholder
    bool fresh = false;   // an emitted folder's finished chunks and results go
    bool quiet = false;
};

// Writes the folder; returns what to tell the user. Refused (sim::Error) when the folder holds
// files of the user's, or finished chunks of another sweep (unless fresh), or is in use; those
// of this sweep, emitted alike, are kept.
std::string Emit(const Definition &d, const std::vector<Case> &cases, const EmitOptions &o,
                 const std::filesystem::path &dir);

// Reads an emitted folder back and checks that its case table is the sweep file's and that
// nothing changed since it was emitted. Throws sim::Error.
Emitted ReadEmitted(const std::filesystem::path &dir, const std::filesystem::path &root);

// The results file of chunk k and its lock, relative to the folder.
std::string ChunkFile(int k);
std::string ChunkLockFile(int k);
// "chunk 3 (PID 12 on host n1 since ...)" for every chunk of the folder running now.
std::vector<std::string> RunningChunks(const std::filesystem::path &dir);

// Refused naming the chunks of the folder that run (else `e` as it is): the folder's lock
// could not be taken for `what`.
[[noreturn]] void InUse(const std::string &what, const std::filesystem::path &dir, const sim::Error &e);

struct Collected {
    std::vector<CaseResult> results;   // every case, in order, when nothing is missing
    std::vector<std::string> problems; // one line per missing, running or failed chunk
};
Collected CollectChunks(const Emitted &e, const std::filesystem::path &dir);

} // namespace vantor::sweep
