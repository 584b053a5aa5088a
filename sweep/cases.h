// The cases of a sweep: every combination of the parameters' values, and each case's
// scenario and script made from the base files by the sweep's templates.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sweep/definition.h"

namespace vantor::sweep {

struct Case {
    int index = 0;                   // 1-based, in the order of the case table
    std::vector<std::string> values; // one per parameter, as text
};

// The product of the parameters' values, the first parameter varying slowest.
std::vector<Case> ExpandCases(const Definition &d);

// "{name}" becomes the parameter's text, "{expression}" the value of + - * / and brackets
// over parameters and numbers (to twelve digits). Throws sim::Error naming `where`.
std::string FillTemplate(std::string_view text, const Definition &d, const Case &c, std::string_view where);

struct CaseFiles {
    std::string scenario, script;
};
// The base files with every setting applied. Throws sim::Error naming the setting.
CaseFiles MakeCaseFiles(const Definition &d, const Case &c);

// "0007": the case folder's name, wide enough for the whole sweep.
std::string CaseName(int index, int count);

} // namespace vantor::sweep
