// The early design's scenario block and line look-ups, on top of the shared test helpers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/common/module_lines.h"
#include "tests/common/vantor_test_util.h"

namespace early_test {

using vantor_test::kAU;
using vantor_test::kFrame;

// One early-design vessel in its own block, its tank full.
struct EarlyBlock : vantor_test::ShipBlock {
    EarlyBlock() : ShipBlock("Early", "VantorEarly/vantor_early", {kAU, 0.0, 0.0}, "  PRPLEVEL 0:1.000000\n")
    {
    }
};

inline std::string EarlyScenario(const EarlyBlock &b)
{
    return vantor_test::ScenarioText({b});
}

inline std::unique_ptr<vantor::sim::Simulation> LoadEarly(const EarlyBlock &b = {})
{
    return vantor_test::LoadSim(EarlyScenario(b));
}

// One early-design vessel with these module lines, each ending in '\n'.
inline std::unique_ptr<vantor::sim::Simulation> EarlyWith(const std::string &lines)
{
    EarlyBlock b;
    b.extra = lines;
    return LoadEarly(b);
}

// The value text of the early vessel's module line.
inline std::string ModuleValue(vantor::sim::Simulation &sim, std::string_view key)
{
    return vantor_test::ModuleValue(sim, "Early", key);
}

// The early design's three module lines, by field name.
struct Lines {
    vantor::early::AntsLine ants;
    vantor::early::FpmaLine fpma;
    vantor::probe::ModeLine krtp;
};

inline Lines Read(vantor::sim::Simulation &sim, std::string_view vessel = "Early")
{
    using vantor_test::ModuleRecord;
    return {ModuleRecord<vantor::early::AntsLine>(sim, vessel),
            ModuleRecord<vantor::early::FpmaLine>(sim, vessel),
            ModuleRecord<vantor::probe::ModeLine>(sim, vessel, "KRTP")};
}

inline int PeriscopeStatus(vantor::sim::Simulation &sim)
{
    return vantor_test::ModuleRecord<vantor::early::AntsLine>(sim, "Early").periscope_status;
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
