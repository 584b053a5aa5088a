// The identity of a sweep: a SHA-256 digest of what makes its results, the sweep file, the base
// scenario and script, and the case table. A folder's finished cases, an emitted folder and
// each chunk file carry it, so that results of one sweep are never taken for another's.
#pragma once

#include <string>

#include "sweep/definition.h"

namespace vantor::sweep {

// 64 hexadecimal digits.
std::string SweepIdentity(const Definition &d, const std::string &case_table);

// The first digits, enough to tell sweeps apart in a message.
std::string ShortIdentity(const std::string &identity);

} // namespace vantor::sweep
