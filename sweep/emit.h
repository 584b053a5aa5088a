// A sweep laid out for a cluster: the emitted folder holds the sweep file, its base files, the
// case table, the chunks, a Slurm array script and a GNU parallel command file, and nothing
// that names this machine. Chunks write their results beside them; --collect merges them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "sweep/cases.h"
#include "sweep/definition.h"
#include "sweep/results.h"

namespace vantor::sweep {

struct ChunkRange {
    int first = 1, last = 1; // case numbers, inclusive
};

struct Emitted {
    Definition definition;
    std::vector<Case> cases;
    std::vector<ChunkRange> chunks;
};

// Writes the folder; returns what to tell the user. Throws sim::Error.
std::string Emit(const Definition &d, const std::vector<Case> &cases, int cases_per_chunk,
                 const std::filesystem::path &dir);

// Reads an emitted folder back and checks that its case table is the sweep file's. Throws sim::Error.
Emitted ReadEmitted(const std::filesystem::path &dir, const std::filesystem::path &root);

// The results file of chunk k, relative to the folder.
std::string ChunkFile(int k);

struct Collected {
    std::vector<CaseResult> results;   // every case, in order, when nothing is missing
    std::vector<std::string> problems; // one line per missing or failed chunk
};
Collected CollectChunks(const Emitted &e, const std::filesystem::path &dir);

} // namespace vantor::sweep
