// The kick stage's scenario block and look-ups, on top of the shared test helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "tests/common/module_lines.h"
#include "tests/common/vantor_test_util.h"

namespace stage_test {

using vantor_test::HudTextAt;
using vantor_test::kAU;
using vantor_test::ModuleValue;

// One stage in its own block, far from the Earth, both tanks full.
struct StageBlock : vantor_test::ShipBlock {
    StageBlock()
        : ShipBlock("Stage", "VantorCraft/vantor_stage", {3.0 * kAU, 0.0, 0.0},
                    "  PRPLEVEL 0:1.000000 1:1.000000\n")
    {
    }
};

inline std::string StageScenario(const StageBlock &b)
{
    return vantor_test::ScenarioText({b});
}

inline double SolidMass(vantor::sim::Simulation &sim, std::string_view vessel = "Stage") // [kg]
{
    VESSEL *v = sim.Vessel(vessel);
    return v->GetPropellantMass(v->GetPropellantHandleByIndex(0));
}

inline double RcsMass(vantor::sim::Simulation &sim, std::string_view vessel = "Stage") // [kg]
{
    VESSEL *v = sim.Vessel(vessel);
    return v->GetPropellantMass(v->GetPropellantHandleByIndex(1));
}

inline double MotorLevel(vantor::sim::Simulation &sim, std::string_view vessel = "Stage")
{
    return sim.Thrusters(vessel).at(0).level;
}

// The stage's ENST line, by field name.
inline vantor::stage::EnstLine Enst(vantor::sim::Simulation &sim, std::string_view vessel = "Stage")
{
    return vantor_test::ModuleRecord<vantor::stage::EnstLine>(sim, vessel);
}

// Steps until the motor has burnt out, at most max_frames.
inline void StepToBurnOut(vantor::sim::Simulation &sim, int max_frames = 20000)
{
    for (int i = 0; i < max_frames; ++i) {
        sim.Step();
        if (Enst(sim).motor_status == vantor::stage::kMotorBurntOut) return;
    }
    FAIL() << "the motor did not burn out within " << max_frames << " frames";
}

} // namespace stage_test
