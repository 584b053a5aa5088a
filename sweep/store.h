// The finished cases of a sweep in its folder, or of a chunk in its file: a record appended as
// each case ends, tied to the sweep's identity, so that an interrupted sweep keeps what it
// finished and, run again, flies only the cases without a result.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "sweep/cases.h"
#include "sweep/definition.h"
#include "sweep/results.h"

namespace vantor::sweep {

class CaseStore {
public:
    // Keeps the file's cases with a result (status ok) when it belongs to this sweep and to
    // these cases, unless `fresh`; then starts the file anew with them alone. Failure when the
    // file cannot be written.
    CaseStore(std::filesystem::path file, const Definition &d, const std::vector<Case> &cases,
              std::string identity, bool fresh);
    ~CaseStore();
    CaseStore(const CaseStore &) = delete;
    CaseStore &operator=(const CaseStore &) = delete;

    // The cases kept, by case number.
    const std::map<int, CaseResult> &Kept() const { return kept_; }
    // What the file held and was not kept, in words ("of another sweep"), or empty.
    const std::string &Dropped() const { return dropped_; }
    // One case's record, appended; Failure when it cannot be (the file keeps its whole records).
    void Add(const CaseResult &result);
    // The file written whole, its records in case order.
    void Rewrite(const std::vector<CaseResult> &results);
    const std::filesystem::path &File() const { return file_; }

private:
    std::filesystem::path file_;
    const Definition &d_;
    std::string identity_;
    std::map<int, CaseResult> kept_;
    std::string dropped_;
    int fd_ = -1;
    long whole_ = 0; // [bytes] whole records on disk
};

} // namespace vantor::sweep
