// The solid motor: lit by the main engine control, then full thrust until empty.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/stage/stage_test_util.h"

namespace {

using stage_test::MotorLevel;
using stage_test::SolidMass;
using stage_test::StageBlock;
using stage_test::StageScenario;
using vantor::sim::Simulation;
using vantor::stage::EnstLine;
using vantor::stage::kMotorBurning;
using vantor::stage::kMotorBurntOut;

constexpr double kFrame = 0.02;                // [s]
constexpr double kMassFlow = 68720.0 / 2865.5; // [kg/s] full thrust / isp

TEST(StageMotor, NeverThrottledNeverBurns)
{
    Simulation sim(VANTOR_TEST_ROOT);
    sim.LoadScenarioText(StageScenario({}));
    sim.SetFrameLength(kFrame);
    sim.StepFor(2.0);
    EXPECT_EQ(SolidMass(sim), 2011.8);
    EXPECT_EQ(MotorLevel(sim), 0.0);
    EXPECT_EQ(stage_test::Enst(sim), EnstLine{});
}

TEST(StageMotor, LatchesAtFullThrustAndStopsWhenEmpty)
{
    Simulation sim(VANTOR_TEST_ROOT);
    sim.LoadScenarioText(StageScenario({}));
    sim.SetFrameLength(kFrame);

    // A quarter throttle lights it, and the same step already burns at full thrust.
    sim.SetThrusterGroupLevel(THGROUP_MAIN, 0.25);
    sim.Step();
    EXPECT_EQ(MotorLevel(sim), 1.0);
    EXPECT_EQ(stage_test::Enst(sim), (EnstLine{.motor_status = kMotorBurning, .payload_released = 0}));
    sim.SetThrusterGroupLevel(THGROUP_MAIN, 0.0);
    sim.Step();
    EXPECT_EQ(MotorLevel(sim), 1.0);
    EXPECT_NEAR(SolidMass(sim), 2011.8 - 2 * kFrame * kMassFlow, 1e-9);

    // Run until the tank reads empty after a step; that step still ran at full thrust.
    int frames = 0;
    while (SolidMass(sim) > 0.0 && frames < 10000) {
        sim.Step();
        ++frames;
    }
    ASSERT_EQ(SolidMass(sim), 0.0);
    EXPECT_EQ(MotorLevel(sim), 1.0);
    EXPECT_EQ(stage_test::Enst(sim), (EnstLine{.motor_status = kMotorBurning, .payload_released = 0}));
    // The next step sees the empty tank and stops the motor for good.
    sim.Step();
    EXPECT_EQ(MotorLevel(sim), 0.0);
    EXPECT_EQ(stage_test::Enst(sim), (EnstLine{.motor_status = kMotorBurntOut, .payload_released = 0}));

    // The controls still move the level, but nothing is left to burn.
    sim.SetThrusterGroupLevel(THGROUP_MAIN, 1.0);
    sim.Step();
    EXPECT_EQ(stage_test::Enst(sim), (EnstLine{.motor_status = kMotorBurntOut, .payload_released = 0}));
    EXPECT_EQ(SolidMass(sim), 0.0);
    EXPECT_EQ(stage_test::RcsMass(sim), 20.0);
    EXPECT_EQ(stage_test::HudTextAt(sim, 167), "Remaining dV = 0.00 m/s");
}

TEST(StageMotor, FullBurnGivesTheRocketEquationDeltaV)
{
    // 30 AU out, the motor's axis at right angles to the Sun's direction (+x): gravity
    // adds well under 1e-3 m/s along the axis during the burn.
    StageBlock block;
    block.rpos = {30.0 * stage_test::kAU, 0.0, 0.0};
    block.arot = {40.0, 0.0, 0.0};
    Simulation sim(VANTOR_TEST_ROOT);
    sim.LoadScenarioText(StageScenario(block));
    sim.SetFrameLength(kFrame);
    VESSEL *stage = sim.Vessel("Stage");
    VECTOR3 axis;
    stage->GlobalRot(_V(0, 0, 1), axis);
    ASSERT_NEAR(axis.x, 0.0, 1e-12);
    const VECTOR3 v0 = sim.Sample("Stage").vel;

    sim.SetThrusterGroupLevel(THGROUP_MAIN, 1.0);
    stage_test::StepToBurnOut(sim);
    const VECTOR3 v1 = sim.Sample("Stage").vel;

    // dv = isp * ln(m0 / m1), with the attitude propellant still on board
    const double expected = 2865.5 * std::log(2848.5 / 836.7); // [m/s]
    const double along_axis = dotp(v1 - v0, axis);             // [m/s]
    EXPECT_NEAR(along_axis / expected, 1.0, 1e-4) << along_axis << " m/s vs " << expected;
    EXPECT_NEAR(sim.Vessel("Stage")->GetMass(), 836.7, 1e-9);
}

TEST(StageMotor, RestoredBurningMotorRunsFromTheFirstStep)
{
    StageBlock block;
    block.extra = "  ENST 1 0\n";
    Simulation sim(VANTOR_TEST_ROOT);
    sim.LoadScenarioText(StageScenario(block));
    sim.SetFrameLength(kFrame);
    sim.Step();
    EXPECT_EQ(MotorLevel(sim), 1.0);
    EXPECT_NEAR(SolidMass(sim), 2011.8 - kFrame * kMassFlow, 1e-9);
}

} // namespace
