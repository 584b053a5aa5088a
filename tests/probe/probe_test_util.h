// Scenario text and look-ups shared by the probe's tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "vantor/sim/simulation.h"

namespace probe_test {

inline constexpr double kAu = 149597870690.95932; // [m]
inline constexpr double kFrame = 0.02;            // [s]
inline constexpr double kDeg = 0.017453292519943295;

// One probe in its own block; module lines go after the host's.
struct ProbeBlock {
    std::string name = "Probe";
    VECTOR3 rpos{0.0, 0.0, -kAu}; // [m] from the Sun; the default has the Sun on local +z
    VECTOR3 rvel{0.0, 0.0, 0.0};  // [m/s]
    VECTOR3 arot{0.0, 0.0, 0.0};  // [deg]
    VECTOR3 vrot{0.0, 0.0, 0.0};  // [deg/s]
    std::string extra;            // module lines, each ending in '\n'
};

inline std::string Vec(const VECTOR3 &v)
{
    char buf[200];
    std::snprintf(buf, sizeof buf, "%.6f %.6f %.6f", v.x, v.y, v.z);
    return buf;
}

inline std::string Scenario(const std::vector<ProbeBlock> &blocks, double mjd = 58340.0)
{
    char date[64];
    std::snprintf(date, sizeof date, "%.10f", mjd);
    std::string s = "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD " + std::string(date) +
                    "\nEND_ENVIRONMENT\nBEGIN_FOCUS\n  Ship " + blocks.front().name +
                    "\nEND_FOCUS\nBEGIN_SHIPS\n";
    for (const ProbeBlock &b : blocks)
        s += b.name + ":VantorCraft/vantor_craft\n  STATUS Orbiting Sun\n  RPOS " + Vec(b.rpos) +
             "\n  RVEL " + Vec(b.rvel) + "\n  AROT " + Vec(b.arot) + "\n  VROT " + Vec(b.vrot) + "\n" +
             b.extra + "END\n";
    return s + "END_SHIPS\n";
}

inline std::string Scenario(const ProbeBlock &b)
{
    return Scenario(std::vector<ProbeBlock>{b});
}

// A simulation on the staged tree with 0.02 s frames.
inline std::unique_ptr<vantor::sim::Simulation> MakeSim()
{
    auto sim = std::make_unique<vantor::sim::Simulation>(VANTOR_TEST_ROOT);
    sim->SetFrameLength(kFrame);
    return sim;
}

// The value text of a module line, or "<none>".
inline std::string ModuleValue(vantor::sim::Simulation &sim, std::string_view key,
                               std::string_view vessel = "Probe")
{
    for (const auto &[k, v] : sim.ModuleLines(vessel))
        if (k == key) return v;
    return "<none>";
}

inline std::vector<double> ModuleNumbers(vantor::sim::Simulation &sim, std::string_view key,
                                         std::string_view vessel = "Probe")
{
    std::istringstream in(ModuleValue(sim, key, vessel));
    std::vector<double> out;
    for (double x; in >> x;)
        out.push_back(x);
    return out;
}

// SOLP: panel_status, panel_proc, spare_status, rotate_proc, boom_status, boom_proc.
// LDMA: cover_status, cover_proc, antenna_status, antenna_proc.
// KROT: failure_status, killrot_active, sunpoint_active, bus_temp, tps_temp.
struct Lines {
    std::vector<double> solp, ldma, krot;
};

inline Lines Read(vantor::sim::Simulation &sim, std::string_view vessel = "Probe")
{
    return {ModuleNumbers(sim, "SOLP", vessel), ModuleNumbers(sim, "LDMA", vessel),
            ModuleNumbers(sim, "KROT", vessel)};
}

// The text of the first HUD call that starts with prefix, or null.
inline const vantor::sim::TextCall *FindText(const vantor::sim::HudRecording &hud, std::string_view prefix)
{
    for (const vantor::sim::TextCall &c : hud.calls)
        if (c.text.compare(0, prefix.size(), prefix) == 0) return &c;
    return nullptr;
}

// The module's propellant [kg] and mass [kg] from the host's sample.
inline double Propellant(vantor::sim::Simulation &sim, std::string_view vessel = "Probe")
{
    return sim.Sample(vessel).propellant;
}

} // namespace probe_test
