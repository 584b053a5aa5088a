// The scenario the bad-input tests spoil: a kick stage alone, a line of the environment and
// one of its block given, each on the line a test names.
#pragma once

#include <string>

namespace robustness_test {

// Line 12 is the one a case replaces (the stage hands every line but ENST to the host).
inline std::string StageScenario(const std::string &env_line, const std::string &ship_line)
{
    return "BEGIN_ENVIRONMENT\n" // 1
           "  System Sol\n"      // 2
           "  " +
           env_line +
           "\n"                              // 3
           "END_ENVIRONMENT\n"               // 4
           "BEGIN_FOCUS\n"                   // 5
           "  Ship S\n"                      // 6
           "END_FOCUS\n"                     // 7
           "BEGIN_SHIPS\n"                   // 8
           "S:VantorCraft/vantor_stage\n"    // 9
           "  STATUS Orbiting Sun\n"         // 10
           "  RPOS 149597870700.0 0.0 0.0\n" // 11
           "  " +
           ship_line +
           "\n"           // 12
           "  ENST 0 0\n" // 13
           "END\n"        // 14
           "END_SHIPS\n"; // 15
}

} // namespace robustness_test
