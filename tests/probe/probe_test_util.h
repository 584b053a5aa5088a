// The probe's scenario block and line look-ups, on top of the shared test helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tests/common/vantor_test_util.h"

namespace probe_test {

using vantor_test::kAu;
using vantor_test::kDeg;
using vantor_test::kFrame;
using vantor_test::MakeSim;
using vantor_test::Vec;

// One probe in its own block; the default has the Sun on local +z.
struct ProbeBlock : vantor_test::ShipBlock {
    ProbeBlock() : ShipBlock("Probe", "VantorCraft/vantor_craft", {0.0, 0.0, -kAu}) {}
};

inline std::string Scenario(const std::vector<ProbeBlock> &blocks, double mjd = 58340.0)
{
    char date[64];
    std::snprintf(date, sizeof date, "%.10f", mjd);
    return vantor_test::ScenarioText(std::vector<vantor_test::ShipBlock>(blocks.begin(), blocks.end()), date);
}

inline std::string Scenario(const ProbeBlock &b)
{
    return Scenario(std::vector<ProbeBlock>{b});
}

// SOLP: panel_status, panel_proc, spare_status, rotate_proc, boom_status, boom_proc.
// LDMA: cover_status, cover_proc, antenna_status, antenna_proc.
// KROT: failure_status, killrot_active, sunpoint_active, bus_temp, tps_temp.
struct Lines {
    std::vector<double> solp, ldma, krot;
};

inline Lines Read(vantor::sim::Simulation &sim, std::string_view vessel = "Probe")
{
    using vantor_test::ModuleNumbers;
    return {ModuleNumbers(sim, vessel, "SOLP"), ModuleNumbers(sim, vessel, "LDMA"),
            ModuleNumbers(sim, vessel, "KROT")};
}

// The text of the first HUD call that starts with prefix, or null.
inline const vantor::sim::TextCall *FindText(const vantor::sim::HudRecording &hud, std::string_view prefix)
{
    for (const vantor::sim::TextCall &c : hud.calls)
        if (c.text.compare(0, prefix.size(), prefix) == 0) return &c;
    return nullptr;
}

// The module's propellant [kg] from the host's sample.
inline double Propellant(vantor::sim::Simulation &sim, std::string_view vessel = "Probe")
{
    return sim.Sample(vessel).propellant;
}

} // namespace probe_test
