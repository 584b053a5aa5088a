// The early design's deployables flown in the simulator: G and K to the Sun-distance targets,
// the periscope's rise, dwell and lowering, and a raised periscope reloaded.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/early/early_test_util.h"

namespace {

using early_test::EarlyBlock;
using early_test::EarlyScenario;
using early_test::kFrame;
using early_test::LoadEarly;
using early_test::ModuleValue;
using early_test::Read;
using vantor::sim::Simulation;
using vantor_test::kDegree;

// Distance from the Sun's centre at which its apparent radius is a_deg [m]. The radius is
// asked of a world of its own, since one simulation exists at a time.
double DistanceFor(double a_deg)
{
    static const double radius_m = [] {
        Simulation world(VANTOR_TEST_ROOT);
        world.LoadScenarioText(EarlyScenario({}));
        return early_test::SunRadius();
    }();
    return radius_m / std::tan(a_deg * kDegree);
}

struct TargetCase {
    double a_deg;
    double hga, fpi, efant;
};

TEST(EarlyDeployables, GAndKBringTheArmsToTheirTargets)
{
    const TargetCase cases[] = {{0.2666, 0.981, 0.9905, 0.6671}, {14.0, 0.0, 0.5, 1.0}};
    for (const TargetCase &c : cases) {
        SCOPED_TRACE(c.a_deg);
        EarlyBlock b;
        b.rpos = {DistanceFor(c.a_deg), 0.0, 0.0};
        auto sim = LoadEarly(b);
        EXPECT_EQ(sim->PressKey(OAPI_KEY_G), 1);
        EXPECT_EQ(sim->PressKey(OAPI_KEY_K), 1);
        sim->StepFor(9.9);
        EXPECT_EQ(Read(*sim).ants.at(2), 1) << "the boom is still extending";
        sim->StepFor(0.3);
        auto lines = Read(*sim);
        EXPECT_EQ(lines.ants.at(2), 2);
        EXPECT_EQ(lines.ants.at(3), 1.0);
        sim->StepFor(2.0);
        lines = Read(*sim);
        EXPECT_EQ(lines.ants.at(0), 1);
        EXPECT_NEAR(lines.ants.at(1), c.hga, 1e-4);
        EXPECT_EQ(lines.fpma.at(0), 1);
        EXPECT_NEAR(lines.fpma.at(1), c.fpi, 1e-4);
        EXPECT_EQ(lines.fpma.at(2), 1);
        EXPECT_NEAR(lines.fpma.at(3), c.efant, 1e-4);
    }
}

TEST(EarlyDeployables, PeriscopeRaisesDwellsAndLowers)
{
    auto sim = LoadEarly({});
    EXPECT_EQ(sim->PressKey(OAPI_KEY_V), 1);
    EXPECT_NEAR(early_test::TimeInPeriscopeState(*sim, 1), 10.0, 2 * kFrame);
    EXPECT_NEAR(early_test::TimeInPeriscopeState(*sim, 2), 10.0, 2 * kFrame);
    EXPECT_NEAR(early_test::TimeInPeriscopeState(*sim, 3), 10.0, 2 * kFrame);
    EXPECT_EQ(ModuleValue(*sim, "ANTS"), "0 0.0000 0 0.0000 0 0.0000");
}

TEST(EarlyDeployables, EarlyLoweringKeepsTheDwellAlreadySpent)
{
    auto sim = LoadEarly({});
    sim->PressKey(OAPI_KEY_V);
    early_test::TimeInPeriscopeState(*sim, 1);
    sim->StepFor(4.0);
    ASSERT_EQ(early_test::PeriscopeStatus(*sim), 2);
    sim->PressKey(OAPI_KEY_V);
    EXPECT_EQ(early_test::PeriscopeStatus(*sim), 3);
    early_test::TimeInPeriscopeState(*sim, 3);
    sim->PressKey(OAPI_KEY_V);
    early_test::TimeInPeriscopeState(*sim, 1);
    EXPECT_NEAR(early_test::TimeInPeriscopeState(*sim, 2), 6.0, 2 * kFrame);
}

TEST(EarlyDeployables, RaisedPeriscopeReloadedStaysUpTheFullDwell)
{
    auto sim = LoadEarly({});
    sim->PressKey(OAPI_KEY_V);
    early_test::TimeInPeriscopeState(*sim, 1);
    sim->StepFor(7.0); // 7 s of the dwell spent; the timer is not saved
    const std::string saved = sim->SaveScenarioText();
    sim.reset(); // one simulation at a time

    Simulation again(VANTOR_TEST_ROOT);
    again.LoadScenarioText(saved);
    again.SetFrameLength(kFrame);
    ASSERT_EQ(early_test::PeriscopeStatus(again), 2);
    EXPECT_NEAR(early_test::TimeInPeriscopeState(again, 2), 10.0, 2 * kFrame);
}

} // namespace
