// A fresh kick stage: its make-up as the host recorded it.
#include <gtest/gtest.h>

#include "tests/stage/stage_test_util.h"

namespace {

using stage_test::StageBlock;
using stage_test::StageScenario;
using vantor::sim::Simulation;
using vantor::stage::EnstLine;
using vantor::stage::kMotorBurning;

// Loads one default stage block and reads it back without taking a step, so nothing has burned and
// the tanks are still full. The total is a sum of three parts (816.7 + 2011.8 + 20), hence its
// looser tolerance than the single masses.
TEST(StageDefinition, FreshStageMassMeshesAndTanks)
{
    Simulation sim(VANTOR_TEST_ROOT);
    sim.LoadScenarioText(StageScenario({}));
    VESSEL *stage = sim.Vessel("Stage");
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(std::string(stage->GetClassName()), "VantorCraft/vantor_stage");
    // 816.7 empty with the probe mounted, 2011.8 motor and 20 attitude propellant.
    EXPECT_NEAR(stage->GetMass(), 2848.5, 1e-9);
    EXPECT_NEAR(stage->GetEmptyMass(), 816.7, 1e-12);
    EXPECT_NEAR(stage_test::SolidMass(sim), 2011.8, 1e-12);
    EXPECT_NEAR(stage_test::RcsMass(sim), 20.0, 1e-12);

    EXPECT_EQ(stage->GetSize(), 5.0);
    VECTOR3 pmi{};
    stage->GetPMI(pmi);
    EXPECT_EQ(pmi.x, 0.28);
    EXPECT_EQ(pmi.y, 0.28);
    EXPECT_EQ(pmi.z, 0.19);

    // An assert rather than an expect, because mesh index 1, the probe, is read below and has to
    // exist.
    ASSERT_EQ(stage->GetMeshCount(), 2u);
    const VECTOR3 probe_at = sim.MeshOffset("Stage", 1);
    EXPECT_EQ(probe_at.x, 0.0);
    EXPECT_EQ(probe_at.y, 0.0);
    EXPECT_EQ(probe_at.z, 2.544);
    EXPECT_EQ(sim.MeshVisibility("Stage", 0), 3);
    EXPECT_EQ(sim.MeshVisibility("Stage", 1), 3);
}

TEST(StageDefinition, ThrusterGroupsFireOnlyTheirThrusters)
{
    Simulation sim(VANTOR_TEST_ROOT);
    sim.LoadScenarioText(StageScenario({}));
    const auto thrusters = sim.Thrusters("Stage");
    ASSERT_EQ(thrusters.size(), 7u);
    // The motor draws on tank 0 alone and the six attitude thrusters share tank 1, so turning the
    // stage cannot use up motor propellant.
    EXPECT_EQ(thrusters[0].max_thrust, 68720.0);
    EXPECT_EQ(thrusters[0].tank, 0);
    for (int i = 1; i < 7; ++i) {
        EXPECT_EQ(thrusters[i].max_thrust, 50.0) << i;
        EXPECT_EQ(thrusters[i].tank, 1) << i;
    }
    for (const auto &t : thrusters)
        EXPECT_EQ(t.isp, 2865.5);

    // Places and unit thrust directions: the motor, then th_rcs 0 to 5.
    const VECTOR3 pos[7] = {
        {0, 0, -1.4},          {0.06, -0.667, -0.655}, {-0.06, 0.667, -0.655}, {-0.06, -0.667, -0.655},
        {0.06, 0.667, -0.655}, {0, 0.73, -0.655},      {0, -0.73, -0.655}};
    // These are directions of the force on the stage, not of the exhaust. Thruster 5 sits behind
    // the origin (z = -0.655) and pushes towards -y: the tail goes down and the nose up, which is
    // why it alone is the pitch-up group below.
    const VECTOR3 dir[7] = {{0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(thrusters[i].pos.x, pos[i].x);
        EXPECT_EQ(thrusters[i].pos.y, pos[i].y);
        EXPECT_EQ(thrusters[i].pos.z, pos[i].z);
        EXPECT_EQ(thrusters[i].dir.x, dir[i].x);
        EXPECT_EQ(thrusters[i].dir.y, dir[i].y);
        EXPECT_EQ(thrusters[i].dir.z, dir[i].z);
    }

    // Creation indices: 0 the motor, 1..6 the attitude thrusters 0..5.
    struct GroupCase {
        THGROUP_TYPE group;
        std::vector<int> members;
    };
    // Thrusters 1 to 4 each serve one bank and one yaw group. Bank left fires 3 (low, towards +x)
    // with 4 (high, towards -x), so the side forces cancel and only roll is left. Yaw left fires 2
    // and 3, both towards +x at opposite heights, so the roll cancels instead. Member order counts
    // in the comparison, and an empty list means that the group must have no thruster.
    const GroupCase cases[] = {
        {THGROUP_MAIN, {0}},
        {THGROUP_ATT_PITCHUP, {5}},
        {THGROUP_ATT_PITCHDOWN, {6}},
        {THGROUP_ATT_BANKLEFT, {3, 4}},
        {THGROUP_ATT_BANKRIGHT, {1, 2}},
        {THGROUP_ATT_YAWLEFT, {2, 3}},
        {THGROUP_ATT_YAWRIGHT, {1, 4}},
        {THGROUP_RETRO, {}},
        {THGROUP_HOVER, {}},
        {THGROUP_ATT_FORWARD, {}},
        {THGROUP_ATT_LEFT, {}},
        {THGROUP_ATT_UP, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sim.GroupMembers("Stage", c.group), c.members) << "group " << c.group;

    // One flame per thruster, in the order the thrusters were created.
    const auto flames = sim.Exhausts("Stage");
    ASSERT_EQ(flames.size(), 7u);
    EXPECT_EQ(flames[0].thruster, 0);
    EXPECT_EQ(flames[0].texture, "Exhaust2");
    EXPECT_EQ(flames[0].length, 5.0);
    EXPECT_EQ(flames[0].width, 0.6);
    for (int i = 1; i < 7; ++i) {
        EXPECT_EQ(flames[i].thruster, i);
        EXPECT_EQ(flames[i].texture, "exhaust_atrcs");
        EXPECT_EQ(flames[i].length, 0.6);
        EXPECT_EQ(flames[i].width, 0.03);
    }
}

// Lights one of two stages in the same simulation; motor state kept per class instead of per
// vessel would show up in the other.
TEST(StageDefinition, TwoStagesShareNoState)
{
    StageBlock second;
    second.name = "Other";
    second.rpos.y = 1000.0;
    std::string text = StageScenario({});
    const std::string other = StageScenario(second);
    // Splice the second block in before END_SHIPS.
    const auto ships = other.find("Other:");
    // Only the vessel block is taken from the second scenario, since the first already supplies
    // everything around it.
    text.insert(text.find("END_SHIPS"), other.substr(ships, other.find("END_SHIPS") - ships));
    Simulation sim(VANTOR_TEST_ROOT);
    sim.LoadScenarioText(text);
    sim.SetThrusterGroupLevel(THGROUP_MAIN, 1.0); // the focus is "Stage"
    sim.Step();
    EXPECT_EQ(stage_test::Enst(sim), (EnstLine{.motor_status = kMotorBurning, .payload_released = 0}));
    EXPECT_EQ(stage_test::Enst(sim, "Other"), EnstLine{});
    EXPECT_EQ(stage_test::MotorLevel(sim, "Other"), 0.0);
}

} // namespace
