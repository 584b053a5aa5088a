// Shared set-up of the host tests: the staged tree and a simulation of test vessels.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/simulation.h"
#include "sim/units.h"

namespace vantor::sim::testing {

inline const std::filesystem::path kRoot = VANTOR_TEST_ROOT;
inline constexpr const char *kTestClass = "VantorTest/probe";
inline constexpr double kGmSun = 1.32712440018e20; // [m^3/s^2]

// A status record at pos/vel relative to the Sun, attitude and rates as given.
inline VESSELSTATUS SunStatus(VECTOR3 pos, VECTOR3 vel, VECTOR3 arot = {0, 0, 0}, VECTOR3 vrot = {0, 0, 0})
{
    VESSELSTATUS vs{};
    vs.rpos = pos;
    vs.rvel = vel;
    vs.arot = arot;
    vs.vrot = vrot;
    vs.rbody = nullptr; // the Sun
    return vs;
}

// The module's "CNTS" line: caps, loads, post-creations, pre-steps, post-steps,
// direct-key calls, visuals.
inline std::vector<int> Counts(Simulation &sim, const std::string &vessel)
{
    for (const auto &[key, value] : sim.ModuleLines(vessel)) {
        if (key != "CNTS") continue;
        std::vector<int> out(7);
        std::sscanf(value.c_str(), "%d %d %d %d %d %d %d", &out[0], &out[1], &out[2], &out[3], &out[4],
                    &out[5], &out[6]);
        return out;
    }
    return {};
}

inline VECTOR3 Global(Simulation &sim, const std::string &vessel)
{
    VECTOR3 p{};
    sim.Vessel(vessel)->GetGlobalPos(p);
    return p;
}

// A vessel's position relative to the Sun (the global frame's origin is the barycentre).
inline VECTOR3 SunRelative(Simulation &sim, const std::string &vessel)
{
    return Global(sim, vessel) - sim.BodyPosition("Sun");
}

inline void ExpectNear(const VECTOR3 &a, const VECTOR3 &b, double tol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

} // namespace vantor::sim::testing
