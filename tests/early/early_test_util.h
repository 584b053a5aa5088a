// Scenario text and look-ups shared by the early-design tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "vantor/sim/simulation.h"

namespace early_test {

inline constexpr double kAu = 149597870690.95932; // [m]
inline constexpr double kFrame = 0.02;            // [s]

// One early-design vessel in its own block; extra lines go after the host's.
struct EarlyBlock {
    std::string name = "Early";
    VECTOR3 rpos{kAu, 0.0, 0.0}; // [m] from the Sun
    VECTOR3 rvel{0.0, 0.0, 0.0}; // [m/s]
    VECTOR3 arot{0.0, 0.0, 0.0}; // [deg]
    std::string extra;           // module lines, each ending in '\n'
};

inline std::string Vec(const VECTOR3 &v)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "%.6f %.6f %.6f", v.x, v.y, v.z);
    return buf;
}

inline std::string EarlyScenario(const EarlyBlock &b)
{
    return "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 58340.0\nEND_ENVIRONMENT\n"
           "BEGIN_FOCUS\n  Ship " +
           b.name + "\nEND_FOCUS\nBEGIN_SHIPS\n" + b.name + ":VantorEarly/vantor_early\n" +
           "  STATUS Orbiting Sun\n  RPOS " + Vec(b.rpos) + "\n  RVEL " + Vec(b.rvel) + "\n  AROT " +
           Vec(b.arot) + "\n  VROT 0.000000 0.000000 0.000000\n  PRPLEVEL 0:1.000000\n" + b.extra +
           "END\nEND_SHIPS\n";
}

// The value text of a module line, or "<none>".
inline std::string ModuleValue(vantor::sim::Simulation &sim, std::string_view key,
                               std::string_view vessel = "Early")
{
    for (const auto &[k, v] : sim.ModuleLines(vessel))
        if (k == key) return v;
    return "<none>";
}

// The numbers of a module line.
inline std::vector<double> ModuleNumbers(vantor::sim::Simulation &sim, std::string_view key,
                                         std::string_view vessel = "Early")
{
    std::istringstream in(ModuleValue(sim, key, vessel));
    std::vector<double> out;
    for (double x; in >> x;)
        out.push_back(x);
    return out;
}

// ANTS: hga_status, hga_proc, boom_status, boom_proc, periscope_status, periscope_proc.
// FPMA: fpi_status, fpi_proc, efant_status, efant_proc.
// KRTP: failure_status, killrot_active, sunpoint_active, bus_temp, tps_temp.
struct Lines {
    std::vector<double> ants, fpma, krtp;
};

inline Lines Read(vantor::sim::Simulation &sim, std::string_view vessel = "Early")
{
    return {ModuleNumbers(sim, "ANTS", vessel), ModuleNumbers(sim, "FPMA", vessel),
            ModuleNumbers(sim, "KRTP", vessel)};
}

inline double PeriscopeStatus(vantor::sim::Simulation &sim)
{
    return ModuleNumbers(sim, "ANTS").at(4);
}

// Steps until the periscope leaves `status`, at most max_s; the time spent [s].
inline double TimeInPeriscopeState(vantor::sim::Simulation &sim, int status, double max_s = 60.0)
{
    const double t0 = sim.SimTime();
    while (PeriscopeStatus(sim) == status && sim.SimTime() - t0 < max_s)
        sim.Step();
    return sim.SimTime() - t0;
}

// Radius of the host's Sun [m].
inline double SunRadius()
{
    char name[] = "Sun";
    return oapiGetSize(oapiGetGbodyByName(name));
}

} // namespace early_test
