// What can be checked of a sweep before anything flies, so that a sweep in which no case could
// give a result is refused with nothing written (exit status 2): the base scenario and the
// first case's loaded by the simulator, their steps, and the outputs against the columns and
// lines of the vessels they name.
#pragma once

#include <filesystem>
#include <vector>

#include "sweep/cases.h"
#include "sweep/definition.h"

namespace vantor::sweep {

// Throws sim::Error naming the file, line and value.
void CheckBeforeFlying(const Definition &d, const std::vector<Case> &cases,
                       const std::filesystem::path &root);

} // namespace vantor::sweep
