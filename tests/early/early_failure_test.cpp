// The early design's overheat failure and glow, and its HUD prompts, through the simulator.
#include <gtest/gtest.h>

#include <string>

#include "tests/early/early_test_util.h"

namespace {

using early_test::EarlyBlock;
using early_test::EarlyScenario;
using early_test::kFrame;
using early_test::ModuleValue;
using vantor::sim::Simulation;

constexpr int kDump = 12; // creation index of the dump thruster

std::unique_ptr<Simulation> Load(const std::string &extra)
{
    EarlyBlock b;
    b.extra = extra;
    return vantor_test::LoadSim(EarlyScenario(b));
}

double Propellant(Simulation &sim) // [kg]
{
    VESSEL *v = sim.Vessel("Early");
    return v->GetPropellantMass(v->GetPropellantHandleByIndex(0));
}

void ExpectFailed(Simulation &sim)
{
    const auto thrusters = sim.Thrusters("Early");
    ASSERT_EQ(thrusters.size(), 13u);
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(thrusters[i].deleted) << i;
    EXPECT_FALSE(thrusters[kDump].deleted);
    EXPECT_EQ(thrusters[kDump].level, 1.0);
    EXPECT_TRUE(ModuleValue(sim, "KRTP").starts_with("1 0 0 ")) << ModuleValue(sim, "KRTP");
}

TEST(EarlyFailure, OverheatedBusFailsWithoutSettingThePropellant)
{
    auto sim = Load("  KRTP 0 1 0 574.0000 293.0000\n");
    std::vector<std::string> warnings; // the host says when a group still holds a deleted thruster
    sim->SetWarningSink([&](const std::string &w) { warnings.push_back(w); });
    sim->Step();
    ExpectFailed(*sim);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    for (THGROUP_TYPE g : {THGROUP_MAIN, THGROUP_ATT_FORWARD, THGROUP_ATT_PITCHUP, THGROUP_ATT_BANKLEFT})
        EXPECT_TRUE(sim->GroupMembers("Early", g).empty()) << g;
    EXPECT_EQ(Propellant(*sim), 60.0); // the probe would set 20 kg; the early design leaves it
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
    EXPECT_EQ(Propellant(*sim), 0.0);
}

TEST(EarlyFailure, RestoredFailureStartsTheDumpThrusterAgain)
{
    auto sim = Load("  KRTP 1 0 1 293.0000 293.0000\n");
    EXPECT_EQ(sim->Thrusters("Early")[kDump].level, 0.0);
    sim->Step();
    ExpectFailed(*sim);
    EXPECT_EQ(Propellant(*sim), 60.0);
    // A failed vessel takes no commands.
    EXPECT_EQ(sim->PressKey(OAPI_KEY_G), 0);
    EXPECT_EQ(sim->PressKey(OAPI_KEY_B), 0);
    sim->Step();
    EXPECT_LT(Propellant(*sim), 60.0);
}

TEST(EarlyFailure, GlowUsesMaterialEightForTheTpsAndZeroToSevenForTheBus)
{
    // Bus at 2300 K: red 0.25 and green 0.025 on 0 to 7; TPS at 1300 K: red 0.25, no green, on 8.
    auto sim = Load("  KRTP 0 0 0 2300.0000 1300.0000\n");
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

std::string RowText(Simulation &sim, int y)
{
    for (const auto &c : sim.DrawHud(1024, 768).calls)
        if (c.y == y) return c.text;
    return "<none>";
}

TEST(EarlyHud, ThreePromptsWhileStowedNoneOnceStarted)
{
    auto sim = Load("");
    EXPECT_EQ(RowText(*sim, 215), "G = Deploy HGA");
    EXPECT_EQ(RowText(*sim, 231), "K = Deploy Mag.Boom FPI EF Ant.");
    EXPECT_EQ(RowText(*sim, 247), "V = Deploy Periscope");
    EXPECT_EQ(RowText(*sim, 167), "Remaining dV = 201.08 m/s"); // 2150 ln(672 / 612)
    sim->PressKey(OAPI_KEY_G);
    sim->PressKey(OAPI_KEY_K);
    sim->PressKey(OAPI_KEY_V);
    sim->Step();
    EXPECT_EQ(RowText(*sim, 215), "<none>");
    EXPECT_EQ(RowText(*sim, 231), "<none>");
    EXPECT_EQ(RowText(*sim, 247), "<none>");
}

TEST(EarlyHud, EachPromptFollowsItsOwnDeployable)
{
    // G follows hga_status, K boom_status, V periscope_status; the others do not count.
    struct Case {
        const char *lines;
        bool g, k, v;
    };
    const Case cases[] = {
        {"  FPMA 1 0.1000 1 0.1000\n", true, true, true},
        {"  ANTS 1 0.1000 0 0.0000 0 0.0000\n", false, true, true},
        {"  ANTS 0 0.0000 2 1.0000 0 0.0000\n", true, false, true},
        {"  ANTS 0 0.0000 0 0.0000 3 0.5000\n", true, true, false},
        {"  ANTS 0 0.0000 0 0.0000 2 1.0000\n", true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        auto sim = Load(c.lines);
        EXPECT_EQ(RowText(*sim, 215), c.g ? "G = Deploy HGA" : "<none>");
        EXPECT_EQ(RowText(*sim, 231), c.k ? "K = Deploy Mag.Boom FPI EF Ant." : "<none>");
        EXPECT_EQ(RowText(*sim, 247), c.v ? "V = Deploy Periscope" : "<none>");
    }
}

} // namespace
