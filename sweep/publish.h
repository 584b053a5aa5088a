// A sweep's results put in place: results.csv, the case table and the plots written beside the
// earlier ones and swapped in only when all are whole, so that a sweep that fails or is
// stopped before leaves the earlier results as they were.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sweep/definition.h"
#include "sweep/results.h"

namespace vantor::sweep {

// `case_table`, when given, replaces cases.csv along with the results; an empty `gnuplot`
// means no plots (and none of an earlier run stays). Failure or Stopped on the way.
void PublishResults(const Definition &d, const std::vector<CaseResult> &results,
                    const std::optional<std::string> &case_table, const std::filesystem::path &dir,
                    const std::filesystem::path &gnuplot);

// Staging folders and temporaries a process killed outright (SIGKILL, a crash) left in the
// folder; called with the folder's lock held, so that none is another run's.
void RemoveStaleTemporaries(const std::filesystem::path &dir);

} // namespace vantor::sweep
