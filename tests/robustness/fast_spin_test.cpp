// A scenario may give a vessel any finite spin. Beyond what the rotation sub-steps can
// resolve in a frame the spin keeps its angular momentum and every state stays finite,
// through the frames and a save and reload, and the saved text reads back to itself.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sim/simulation.h"

namespace {

struct SpinCase {
    const char *class_name;
    const char *vrot; // [deg/s] the VROT line's values
    double frame_s;
};

// The first is what the fuzzer found: 8.9e40 deg/s about the early probe's y axis.
const SpinCase kCases[] = {
    {"VantorEarly/vantor_early", "0.5 88888888888888888888888888888888888888880.0 0.008", 0.02},
    {"VantorEarly/vantor_early", "3e7 -2e7 1e7", 0.02},
    {"VantorEarly/vantor_early", "5.499998 0 6666666666", 0.02}, // saved with 16 digits
    {"VantorEarly/vantor_early", "1e300 1e300 -1e300", 0.02},
    {"VantorCraft/vantor_craft", "1e9 5e8 -3e9", 0.02},
    {"VantorCraft/vantor_craft", "0.7 0.2 2e6", 600},
    {"VantorCraft/vantor_stage", "4e6 1e6 -5e5", 0.02},
};

std::string Scenario(const SpinCase &c)
{
    return "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 60000\nEND_ENVIRONMENT\nBEGIN_SHIPS\nV:" +
           std::string(c.class_name) +
           "\n  STATUS Orbiting Sun\n  RPOS 74798935345.0 0 0\n  RVEL 0 0 42000\n  VROT " + c.vrot +
           "\nEND\nEND_SHIPS\n";
}

// |I w| [kg m^2 deg/s] of the vessel now.
double AngularMomentum(vantor::sim::Simulation &sim)
{
    VECTOR3 pmi{};
    VESSEL *v = sim.Vessel("V");
    v->GetPMI(pmi);
    const VECTOR3 w = sim.Sample("V").vrot;
    return v->GetMass() * std::hypot(pmi.x * w.x, pmi.y * w.y, pmi.z * w.z); // no overflow at 1e300
}

void ExpectFinite(vantor::sim::Simulation &sim, const char *when)
{
    const vantor::sim::VesselSample s = sim.Sample("V");
    for (const VECTOR3 &x : {s.pos, s.vel, s.arot, s.vrot})
        EXPECT_TRUE(std::isfinite(x.x) && std::isfinite(x.y) && std::isfinite(x.z))
            << when << ": " << x.x << " " << x.y << " " << x.z;
}

class FastSpin : public ::testing::TestWithParam<SpinCase> {};

TEST_P(FastSpin, KeepsItsAngularMomentumAndStaysFinite)
{
    const SpinCase &c = GetParam();
    std::string saved;
    double l0 = 0;
    {
        vantor::sim::Simulation sim(VANTOR_TEST_ROOT);
        sim.SetWarningSink([](const std::string &) {});
        sim.LoadScenarioText(Scenario(c), "spin.scn");
        sim.SetFrameLength(c.frame_s);
        l0 = AngularMomentum(sim);
        ASSERT_TRUE(std::isfinite(l0) && l0 > 0) << c.vrot;
        for (int i = 0; i < 12; ++i)
            sim.Step();
        ExpectFinite(sim, "after the frames");
        // No thruster fires, so only the gyroscopic terms act: they turn I w, not grow it.
        EXPECT_NEAR(AngularMomentum(sim) / l0, 1.0, 1e-9) << c.vrot;
        saved = sim.SaveScenarioText();
    }
    vantor::sim::Simulation sim(VANTOR_TEST_ROOT);
    sim.SetWarningSink([](const std::string &) {});
    sim.LoadScenarioText(saved, "saved.scn");
    // The spin reads back to the same text: its last bit survives degrees to radians and back.
    EXPECT_EQ(sim.SaveScenarioText(), saved);
    sim.SetFrameLength(c.frame_s);
    for (int i = 0; i < 12; ++i)
        sim.Step();
    ExpectFinite(sim, "after reloading");
    EXPECT_NEAR(AngularMomentum(sim) / l0, 1.0, 1e-6) << saved; // VROT is saved to 6 decimals
}

INSTANTIATE_TEST_SUITE_P(Vessels, FastSpin, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return "row" + std::to_string(info.index); });

} // namespace
