// results.csv and the case table: one RFC 4180 record per case, written the same way by a
// local run, a chunk and --collect, and read back by --collect.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sweep/cases.h"
#include "sweep/definition.h"

namespace vantor::sweep {

struct CaseResult {
    int index = 0;
    std::vector<std::string> values;  // the parameters, as in the case table
    std::vector<std::string> outputs; // one per output; empty where there is none
    std::string status = "ok";        // ok, exit N, signal N, timeout, error
    std::string message;              // what went wrong, paths relative to the sweep folder
};

// A field quoted when it holds a comma, a quote or a line break.
std::string CsvField(std::string_view s);
std::string CsvRecord(const std::vector<std::string> &fields);
// Records of CRLF- or LF-ended lines with quoted fields. Throws sim::Error naming `where`.
std::vector<std::vector<std::string>> ParseCsv(std::string_view text, std::string_view where);

std::string CaseTable(const Definition &d, const std::vector<Case> &cases);
std::string ResultsText(const Definition &d, const std::vector<CaseResult> &results);
// Records of a results file, checked against the sweep's columns. Throws sim::Error.
std::vector<CaseResult> ReadResults(const Definition &d, std::string_view text, std::string_view where);

// A file of finished cases tied to the sweep they belong to (a folder's finished cases, a chunk
// file): the record "sweep,<identity>", then the records of a results file.
std::string IdentifiedText(const std::string &identity, const Definition &d,
                           const std::vector<CaseResult> &results);
// The identity such a text starts with, or empty.
std::string IdentityOf(std::string_view text);
// Its records after the identity, checked as ReadResults does. Throws sim::Error.
std::vector<CaseResult> ReadIdentified(const Definition &d, std::string_view text, std::string_view where);

} // namespace vantor::sweep
