// The early design's overheat failure and glow through the simulator.
#include <gtest/gtest.h>

#include <string>

#include "tests/early/early_test_util.h"

namespace {

using early_test::EarlyWith;
using vantor::sim::Simulation;

constexpr int kDump = 12; // creation index of the dump thruster

void ExpectFailed(Simulation &sim)
{
    const auto thrusters = sim.Thrusters("Early");
    ASSERT_EQ(thrusters.size(), 13u);
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(thrusters[i].deleted) << i;
    EXPECT_FALSE(thrusters[kDump].deleted);
    EXPECT_EQ(thrusters[kDump].level, 1.0);
    const auto krtp = early_test::Read(sim).krtp;
    EXPECT_EQ(krtp.failure_status, vantor::probe::kFailed);
    EXPECT_EQ(krtp.killrot_active, 0);
    EXPECT_EQ(krtp.sunpoint_active, 0);
}

TEST(EarlyFailure, OverheatedBusFailsWithoutSettingThePropellant)
{
    auto sim = EarlyWith("  KRTP 0 1 0 574.0000 293.0000\n");
    std::vector<std::string> warnings; // the host says when a group still holds a deleted thruster
    sim->SetWarningSink([&](const std::string &w) { warnings.push_back(w); });
    sim->Step();
    ExpectFailed(*sim);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    for (THGROUP_TYPE g : {THGROUP_MAIN, THGROUP_ATT_FORWARD, THGROUP_ATT_PITCHUP, THGROUP_ATT_BANKLEFT})
        EXPECT_TRUE(sim->GroupMembers("Early", g).empty()) << g;
    EXPECT_EQ(vantor_test::Propellant(*sim, "Early"),
              60.0); // the probe would set 20 kg; the early design leaves it
    // Materials 0 to 7 lose their diffuse and ambient colour; the heat shield's 8 keeps them.
    const vantor::sim::Mesh *mesh = sim->MeshTemplate("Early", 0);
    ASSERT_NE(mesh, nullptr);
    ASSERT_GE(mesh->materials.size(), 9u);
    for (int i = 0; i <= 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mesh->materials[i].diffuse.r, 0.0f);
        EXPECT_EQ(mesh->materials[i].diffuse.b, 0.0f);
        EXPECT_EQ(mesh->materials[i].ambient.g, 0.0f);
    }
    const auto &shield = mesh->materials[8];
    EXPECT_GT(shield.diffuse.r + shield.diffuse.g + shield.diffuse.b, 0.0f);
    EXPECT_GT(shield.ambient.r + shield.ambient.g + shield.ambient.b, 0.0f);
    sim->StepFor(7.0); // 1000 N at 100 m/s: 10 kg/s
    EXPECT_EQ(vantor_test::Propellant(*sim, "Early"), 0.0);
}

TEST(EarlyFailure, RestoredFailureStartsTheDumpThrusterAgain)
{
    auto sim = EarlyWith("  KRTP 1 0 1 293.0000 293.0000\n");
    EXPECT_EQ(sim->Thrusters("Early")[kDump].level, 0.0);
    sim->Step();
    ExpectFailed(*sim);
    EXPECT_EQ(vantor_test::Propellant(*sim, "Early"), 60.0);
    // A failed vessel takes no commands.
    EXPECT_EQ(sim->PressKey(OAPI_KEY_G), 0);
    EXPECT_EQ(sim->PressKey(OAPI_KEY_B), 0);
    sim->Step();
    EXPECT_LT(vantor_test::Propellant(*sim, "Early"), 60.0);
}

TEST(EarlyFailure, GlowUsesMaterialEightForTheTpsAndZeroToSevenForTheBus)
{
    // Bus at 2300 K: red 0.25 and green 0.025 on 0 to 7; TPS at 1300 K: red 0.25, no green, on 8.
    auto sim = EarlyWith("  KRTP 0 0 0 2300.0000 1300.0000\n");
    sim->SetVisual(true);
    sim->Step();
    for (const vantor::sim::Mesh *mesh : {sim->MeshTemplate("Early", 0), sim->DeviceMesh("Early", 0)}) {
        ASSERT_NE(mesh, nullptr);
        ASSERT_GE(mesh->materials.size(), 9u);
        for (int i = 0; i <= 7; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(mesh->materials[i].emissive.r, 0.25, 1e-3);
            EXPECT_NEAR(mesh->materials[i].emissive.g, 0.025, 1e-4);
            EXPECT_EQ(mesh->materials[i].diffuse.r, 0.0f);
            EXPECT_EQ(mesh->materials[i].ambient.g, 0.0f);
        }
        EXPECT_NEAR(mesh->materials[8].emissive.r, 0.25, 1e-2);
        EXPECT_EQ(mesh->materials[8].emissive.g, 0.0f); // no bus glow on the heat shield
        EXPECT_EQ(mesh->materials[8].emissive.a, 1.0f);
    }
}

} // namespace
