// Two saved scenarios of one flight, field by field: ours against the real simulator's. Each
// field has its rule (integer states exactly, fractions, temperatures, the wing angle modulo a
// turn, positions, velocities, attitudes and tanks within the tolerances of the case), and
// every field beyond its tolerance is reported.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vantor::compare {

struct Tolerances {
    double position_m = 0.01;    // [m]     RPOS
    double velocity_m_s = 1e-4;  // [m/s]   RVEL
    double attitude_deg = 0.002; // [deg]   the angle between the two attitudes (AROT)
    double rate_deg_s = 1e-4;    // [deg/s] VROT
    double propellant = 1e-6;    // [-]     PRPLEVEL fill fractions
    double fraction = 1e-4;      // [-]     the modules' sequence states (*_proc)
    double turn = 1e-4;          // [turn]  the wings' angle (rotate_proc), modulo a turn
    double temperature_k = 1e-3; // [K]     the modules' temperatures
    double mjd_d = 1e-9;         // [d]     the date
};

// One vessel of a saved scenario: its lines by key, each as its value text.
struct SavedVessel {
    std::string name, class_name;
    std::map<std::string, std::string> lines; // key in capitals -> value text
};

struct Saved {
    double mjd = 0;
    std::string focus;
    std::vector<SavedVessel> vessels;
};

// Reads a saved scenario; throws sim::Error naming the file and line of what it cannot read.
Saved ReadSaved(const std::string &text, const std::string &file);

// One field beyond its tolerance.
struct Difference {
    std::string vessel; // empty for the scenario's own (the date, the focus)
    std::string field;  // "RPOS", "SOLP rotate_proc", ...
    std::string ours, theirs;
    double size = 0;      // how far apart, in the field's unit
    double tolerance = 0; // what was allowed
};

// Every field of `ours` (vantor-sim) and `theirs` (the platform) beyond its tolerance. Lines
// one side writes and the other leaves out where both mean the same (VROT of a vessel at rest,
// PRPLEVEL of empty tanks, the platform's NAVFREQ) are not differences.
std::vector<Difference> Compare(const Saved &ours, const Saved &theirs, const Tolerances &tol);

// One line per difference: "VantorCraft  RPOS  ours ... platform ...  |d| 0.02 > 0.01".
std::string Report(const std::vector<Difference> &differences);

} // namespace vantor::compare
