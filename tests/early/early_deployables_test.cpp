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
using early_test::Read;
using namespace vantor::early;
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
        EXPECT_EQ(Read(*sim).ants.boom_status, kBoomExtending) << "the boom is still extending";
        sim->StepFor(0.3);
        auto lines = Read(*sim);
        EXPECT_EQ(lines.ants.boom_status, kBoomExtended);
        EXPECT_EQ(lines.ants.boom_proc, 1.0);
        sim->StepFor(2.0);
        lines = Read(*sim);
        EXPECT_EQ(lines.ants.hga_status, kTracking);
        EXPECT_NEAR(lines.ants.hga_proc, c.hga, 1e-4);
        EXPECT_EQ(lines.fpma.fpi_status, kTracking);
        EXPECT_NEAR(lines.fpma.fpi_proc, c.fpi, 1e-4);
        EXPECT_EQ(lines.fpma.efant_status, kTracking);
        EXPECT_NEAR(lines.fpma.efant_proc, c.efant, 1e-4);
    }
}

TEST(EarlyDeployables, PeriscopeRaisesDwellsAndLowers)
{
    auto sim = LoadEarly({});
    EXPECT_EQ(sim->PressKey(OAPI_KEY_V), 1);
    EXPECT_NEAR(early_test::TimeInPeriscopeState(*sim, kPeriscopeRaising), 10.0, 2 * kFrame);
    EXPECT_NEAR(early_test::TimeInPeriscopeState(*sim, kPeriscopeRaised), 10.0, 2 * kFrame);
    EXPECT_NEAR(early_test::TimeInPeriscopeState(*sim, kPeriscopeLowering), 10.0, 2 * kFrame);
    EXPECT_EQ(Read(*sim).ants, AntsLine{}); // down again, all stowed
}

TEST(EarlyDeployables, EarlyLoweringKeepsTheDwellAlreadySpent)
{
    auto sim = LoadEarly({});
    sim->PressKey(OAPI_KEY_V);
    early_test::TimeInPeriscopeState(*sim, kPeriscopeRaising);
    sim->StepFor(4.0);
    ASSERT_EQ(early_test::PeriscopeStatus(*sim), kPeriscopeRaised);
    sim->PressKey(OAPI_KEY_V);
    EXPECT_EQ(early_test::PeriscopeStatus(*sim), kPeriscopeLowering);
    early_test::TimeInPeriscopeState(*sim, kPeriscopeLowering);
    sim->PressKey(OAPI_KEY_V);
    early_test::TimeInPeriscopeState(*sim, kPeriscopeRaising);
    EXPECT_NEAR(early_test::TimeInPeriscopeState(*sim, kPeriscopeRaised), 6.0, 2 * kFrame);
}

TEST(EarlyDeployables, RaisedPeriscopeReloadedStaysUpTheFullDwell)
{
    auto sim = LoadEarly({});
    sim->PressKey(OAPI_KEY_V);
    early_test::TimeInPeriscopeState(*sim, kPeriscopeRaising);
    sim->StepFor(7.0); // 7 s of the dwell spent; the timer is not saved
    const std::string saved = sim->SaveScenarioText();
    sim.reset(); // one simulation at a time

    Simulation again(VANTOR_TEST_ROOT);
    again.LoadScenarioText(saved);
    again.SetFrameLength(kFrame);
    ASSERT_EQ(early_test::PeriscopeStatus(again), kPeriscopeRaised);
    EXPECT_NEAR(early_test::TimeInPeriscopeState(again, kPeriscopeRaised), 10.0, 2 * kFrame);
}

} // namespace
