// Scenario text and look-ups shared by the kick stage tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "vantor/sim/simulation.h"

namespace stage_test {

inline constexpr double kAu = 149597870700.0; // [m]

// One stage in its own block; extra lines go after the host's.
struct StageBlock {
    std::string name = "Stage";
    VECTOR3 rpos{3.0 * kAu, 0.0, 0.0}; // [m] far from the Earth
    VECTOR3 rvel{0.0, 0.0, 0.0};       // [m/s]
    VECTOR3 arot{0.0, 0.0, 0.0};       // [deg]
    std::string extra;                 // module lines, each ending in '\n'
};

inline std::string Vec(const VECTOR3 &v)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.6f %.6f %.6f", v.x, v.y, v.z);
    return buf;
}

inline std::string StageScenario(const StageBlock &b)
{
    return "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 58340.0\nEND_ENVIRONMENT\n"
           "BEGIN_FOCUS\n  Ship " +
           b.name + "\nEND_FOCUS\nBEGIN_SHIPS\n" + b.name + ":VantorCraft/vantor_stage\n" +
           "  STATUS Orbiting Sun\n  RPOS " + Vec(b.rpos) + "\n  RVEL " + Vec(b.rvel) + "\n  AROT " +
           Vec(b.arot) + "\n  VROT 0.000000 0.000000 0.000000\n  PRPLEVEL 0:1.000000 1:1.000000\n" + b.extra +
           "END\nEND_SHIPS\n";
}

// The value text of a module line, or "<none>".
inline std::string ModuleValue(vantor::sim::Simulation &sim, std::string_view vessel, std::string_view key)
{
    for (const auto &[k, v] : sim.ModuleLines(vessel))
        if (k == key) return v;
    return "<none>";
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

// The text drawn at row y of the focus vessel's HUD, or "<none>".
inline std::string HudTextAt(vantor::sim::Simulation &sim, int y, int width = 1024, int height = 768)
{
    const vantor::sim::HudRecording rec = sim.DrawHud(width, height);
    for (const auto &c : rec.calls)
        if (c.y == y) return c.text;
    return "<none>";
}

// Steps until the motor has burnt out (ENST reads 2), at most max_frames.
inline void StepToBurnOut(vantor::sim::Simulation &sim, int max_frames = 20000)
{
    for (int i = 0; i < max_frames; ++i) {
        sim.Step();
        if (ModuleValue(sim, "Stage", "ENST").starts_with("2 ")) return;
    }
    FAIL() << "the motor did not burn out within " << max_frames << " frames";
}

} // namespace stage_test
