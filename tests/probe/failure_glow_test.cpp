// Overheat failure and heat glow through the simulator (meshes, device meshes of visuals,
// thrusters, scenario lines), and the glow levels as kernels.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "probe/core/glow_failure.h"
#include "tests/probe/probe_test_util.h"

using namespace vantor::probe;
using probe_test::kAU;
using probe_test::Lines;
using probe_test::ProbeWith;
using vantor::sim::Mesh;
using vantor::sim::Simulation;
using vantor_test::SameColour;

namespace {

// Checks what heat does to the probe: above 800 K its materials glow, and a bus past its limit
// fails the craft, which blackens hull materials, deletes thrusters 0 to 7 and vents propellant
// through thruster 8. The first test calls the glow functions directly; the others put
// temperatures into a KROT scenario line, step the simulator and read back the status line, tank,
// thrusters and materials. Untouched colours are judged against a mesh read straight from disk. A
// test that saves and reloads must reset its first simulation before making the next.
const std::filesystem::path kRoot = VANTOR_TEST_ROOT;

// Reads the file anew on each call, so the result holds the original colours whatever a running
// simulation has done to its own copy of the mesh.
Mesh MeshAsShipped()
{
    return vantor::sim::LoadMeshFile(kRoot / "Meshes/VantorCraft/vantor_craft.msh");
}

// Compares channel by channel. A tolerance of 0 demands equality, which works where the expected
// value is 0 or itself a stored float; a decimal such as 0.4 needs a little room, because the
// float 0.4f is not the double 0.4.
void ExpectColour(const COLOUR4 &c, double r, double g, double b, double a, double tol,
                  const std::string &what)
{
    EXPECT_NEAR(c.r, r, tol) << what;
    EXPECT_NEAR(c.g, g, tol) << what;
    EXPECT_NEAR(c.b, b, tol) << what;
    EXPECT_NEAR(c.a, a, tol) << what;
}

// Red climbs from 0 at 800 K to 1 at 1800 K, green from 0 at 1800 K to 1 at 2800 K; at 1300 K red
// is (1300 - 800) / 1000 = 0.5. The shield then holds red at 1, while the bus loses red as it
// gains green: at 2300 K both of its levels are 0.5.
TEST(GlowFailure, GlowLevelsByTemperature)
{
    struct Case {
        double t;
        double tps_r, tps_g, bus_r, bus_g; // glow levels, before the emissive scales
    };
    // The rows sit on the corners and middles of the ramps. 800 K itself gives no glow, 0.001 K
    // more gives 0.001 / 1000 = 1e-6, and 3000 K shows that the levels hold their 2800 K values.
    const Case cases[] = {
        {500, 0, 0, 0, 0},  {800, 0, 0, 0, 0},        {800.001, 1e-6, 0, 1e-6, 0}, {1300, 0.5, 0, 0.5, 0},
        {1800, 1, 0, 1, 0}, {2300, 1, 0.5, 0.5, 0.5}, {2800, 1, 1, 0, 1},          {3000, 1, 1, 0, 1},
    };
    for (const Case &c : cases) {
        const GlowColour tps = TpsGlow(c.t, kProbeOverheat), bus = BusGlow(c.t, kProbeOverheat);
        EXPECT_NEAR(tps.red, c.tps_r, 1e-9) << c.t;
        EXPECT_NEAR(tps.green, c.tps_g, 1e-9) << c.t;
        EXPECT_NEAR(bus.red, c.bus_r, 1e-9) << c.t;
        EXPECT_NEAR(bus.green, c.bus_g, 1e-9) << c.t;
    }
    // The emissive colour starts with full blue and zero alpha, so the check below sees that both
    // are overwritten, blue with 0 and alpha with 1.
    MATERIAL m{{0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}, {0.9f, 0.9f, 0.9f, 0.9f}, {0, 0, 1, 0}, 5};
    // Red is scaled by 0.5 and green by 0.05, so levels 1 and 0.5 become 0.5 and 0.025.
    SetGlowEmissive(m, {1, 0.5}, kProbeOverheat);
    ExpectColour(m.emissive, 0.5, 0.025, 0, 1, 1e-7, "emissive");
    DarkenMaterial(m);
    ExpectColour(m.diffuse, 0, 0, 0, 0.4, 1e-7, "diffuse keeps its alpha");
    ExpectColour(m.ambient, 0, 0, 0, 0.8, 1e-7, "ambient keeps its alpha");
    ExpectColour(m.specular, 0.9, 0.9, 0.9, 0.9, 1e-7, "specular untouched");
    EXPECT_EQ(m.power, 5.0f);
}

TEST(GlowFailure, OverheatedBusVentsDeletesThrustersClearsModesAndDarkens)
{
    const Mesh shipped = MeshAsShipped();
    // After the failure status and the two mode flags, KROT holds the bus temperature and then the
    // shield's. Both modes start switched on, so the zeros read after the step show that the
    // failure cleared them.
    auto sim = ProbeWith("  KROT 0 1 1 574.0000 293.0000\n");
    std::vector<std::string> warnings; // the host says when a group still holds a deleted thruster
    sim->SetWarningSink([&](const std::string &w) { warnings.push_back(w); });
    sim->Step();
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    Lines l = probe_test::Read(*sim);
    EXPECT_EQ(l.krot.failure_status, kFailed);
    EXPECT_EQ(l.krot.killrot_active, 0);
    EXPECT_EQ(l.krot.sunpoint_active, 0);
    // The failing step leaves exactly 20 kg: thruster 8 is already at full level, but its burn has
    // not yet drawn on the tank.
    EXPECT_DOUBLE_EQ(vantor_test::Propellant(*sim, "Probe"), 20.0);
    const auto th = sim->Thrusters("Probe");
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(th[i].deleted) << i;
    EXPECT_FALSE(th[8].deleted);
    EXPECT_EQ(th[8].level, 1.0);
    for (THGROUP_TYPE g : {THGROUP_MAIN, THGROUP_ATT_FORWARD, THGROUP_ATT_PITCHUP})
        EXPECT_TRUE(sim->GroupMembers("Probe", g).empty()) << g;

    const Mesh *mesh = sim->MeshTemplate("Probe", 0);
    // Failure blackens materials 0 to 9; 10 and 11 keep their diffuse and ambient colours. Index
    // 11 is the heat shield, whose glow is driven by its own temperature.
    for (int i = 0; i <= 11; ++i) {
        const MATERIAL &m = mesh->materials.at(i), &orig = shipped.materials.at(i);
        if (i <= 9) {
            ExpectColour(m.diffuse, 0, 0, 0, orig.diffuse.a, 0, "diffuse " + std::to_string(i));
            ExpectColour(m.ambient, 0, 0, 0, orig.ambient.a, 0, "ambient " + std::to_string(i));
        } else {
            EXPECT_TRUE(SameColour(m.diffuse, orig.diffuse)) << i;
            EXPECT_TRUE(SameColour(m.ambient, orig.ambient)) << i;
        }
        EXPECT_TRUE(SameColour(m.emissive, orig.emissive)) << i; // below 800 K: no glow
    }

    // The dump thruster empties the 20 kg at 10 kg/s; a tank run dry reads exactly 0.
    sim->StepFor(1.0);
    EXPECT_NEAR(vantor_test::Propellant(*sim, "Probe"), 10.0, 1e-6);
    sim->StepFor(1.5);
    EXPECT_EQ(vantor_test::Propellant(*sim, "Probe"), 0.0);
    // B is the key for automatic Sun pointing; on the failed probe the press must return 0.
    EXPECT_EQ(sim->PressKey(OAPI_KEY_B), 0);
}

TEST(GlowFailure, VentingLowersTheTankToTwentyKilogramsAndNeverRaisesIt)
{
    // The tank holds 53 kg; the failure takes it down to 20 kg, a tank below that keeps
    // what it has, and the saved fill fraction reloads to the same mass.
    struct Case {
        const char *prplevel;
        double after_kg;
    };
    // Half a tank is 26.5 kg and is still cut to 20, while a tenth is 5.3 kg and stays as it is,
    // as does an empty tank.
    const Case cases[] = {
        {"0:1.000000", 20.0}, {"0:0.500000", 20.0}, {"0:0.100000", 5.3}, {"0:0.000000", 0.0}};
    for (const Case &c : cases) {
        auto sim = ProbeWith(std::string("  PRPLEVEL ") + c.prplevel + "\n  KROT 0 0 0 574.0000 293.0000\n");
        sim->Step();
        ASSERT_EQ(probe_test::Read(*sim).krot.failure_status, kFailed) << c.prplevel;
        EXPECT_NEAR(vantor_test::Propellant(*sim, "Probe"), c.after_kg, 1e-9) << c.prplevel;
        const std::string saved = sim->SaveScenarioText();
        sim.reset(); // one simulation at a time

        auto again = probe_test::MakeSim();
        again->LoadScenarioText(saved);
        // A fill fraction rounded to six decimals is off by at most 0.0000005, which is under
        // 0.00003 kg of 53, so 1e-4 is wide enough.
        EXPECT_NEAR(vantor_test::Propellant(*again, "Probe"), c.after_kg, 1e-4) << c.prplevel; // six decimals
        // The restored failure sets nothing; the dump thruster vents its 10 kg/s on.
        again->Step();
        // One default step burns 0.2 kg at 10 kg/s: 20 becomes 19.8 and 5.3 becomes 5.1. A second
        // cut to 20 kg would be invisible for the full tank, but the burn shows that venting goes
        // on; the empty tank stays at 0.
        EXPECT_NEAR(vantor_test::Propellant(*again, "Probe"), std::max(c.after_kg - 0.2, 0.0), 1e-4)
            << c.prplevel;
    }
}

TEST(GlowFailure, JustBelowTheLimitNothingHappens)
{
    // The limit lies between this 572.9 K and the 574 K that fails the probe in the venting tests.
    auto sim = ProbeWith("  KROT 0 0 0 572.9000 293.0000\n");
    sim->Step();
    EXPECT_EQ(probe_test::Read(*sim).krot.failure_status, kHealthy);
    EXPECT_EQ(sim->Thrusters("Probe")[0].deleted, false);
}

TEST(GlowFailure, SavedFailedProbeReloadsFailedWithoutVenting)
{
    // Failed, then the tank drained, then saved.
    auto sim = ProbeWith("  KROT 0 0 0 600.0000 293.0000\n");
    // Three seconds are more than the two that 20 kg last at 10 kg/s, so the tank is certain to be
    // empty when the scenario is saved.
    sim->StepFor(3.0);
    ASSERT_EQ(vantor_test::Propellant(*sim, "Probe"), 0.0);
    const std::string saved = sim->SaveScenarioText();
    sim.reset(); // one simulation at a time

    auto again = probe_test::MakeSim();
    std::vector<std::string> warnings;
    again->SetWarningSink([&](const std::string &w) { warnings.push_back(w); });
    again->LoadScenarioText(saved);
    EXPECT_EQ(probe_test::Read(*again).krot.failure_status, kFailurePending); // restored, not yet applied
    again->Step();
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_EQ(probe_test::Read(*again).krot.failure_status, kFailed);
    EXPECT_EQ(vantor_test::Propellant(*again, "Probe"), 0.0); // not set to 20 kg again
    const auto th = again->Thrusters("Probe");
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(th[i].deleted) << i;

    again.reset();
    // A stored failure with a full tank and a cool bus: no venting at all.
    auto full = ProbeWith("  KROT 1 0 0 293.0000 293.0000\n");
    full->Step();
    EXPECT_EQ(probe_test::Read(*full).krot.failure_status, kFailed);
    EXPECT_EQ(full->Thrusters("Probe")[8].level, 0.0);
    EXPECT_NEAR(vantor_test::Propellant(*full, "Probe"), 53.0, 1e-9);
    EXPECT_TRUE(full->Thrusters("Probe")[3].deleted);
}

TEST(GlowFailure, SavedWhileVentingReloadsWithTheDumpThrusterAtItsLevel)
{
    auto sim = ProbeWith("  KROT 0 0 0 600.0000 293.0000\n");
    sim->StepFor(0.5);
    const double left = vantor_test::Propellant(*sim, "Probe");
    // More than 10 kg must remain, so that the 5 kg burnt after the reload comes off in full and
    // is not cut short by an empty tank.
    ASSERT_GT(left, 10.0);
    const std::string saved = sim->SaveScenarioText();
    EXPECT_NE(saved.find("THLEVEL 8:1.000000"), std::string::npos) << saved;
    sim.reset();

    auto again = probe_test::MakeSim();
    again->LoadScenarioText(saved);
    const auto th = again->Thrusters("Probe");
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(th[i].level, 0.0) << i;
    // Read before any step, so the level can only have come from the THLEVEL entry of the saved
    // text.
    EXPECT_EQ(th[8].level, 1.0);
    again->StepFor(0.5);
    EXPECT_NEAR(vantor_test::Propellant(*again, "Probe"), left - 5.0,
                1e-4); // the fill fraction is saved to 6 decimals
    EXPECT_EQ(probe_test::Read(*again).krot.failure_status, kFailed);
}

TEST(GlowFailure, ColoursInTheLoadedMeshAndTheVisual)
{
    struct Case {
        double tps, bus;                   // [K] loaded temperatures
        double tps_r, tps_g, bus_r, bus_g; // emissive expected after one step; bus -1: untouched
    };
    // The values are glow level times emissive scale. At 2300 K the shield has red 1 * 0.5 = 0.5
    // and green 0.5 * 0.05 = 0.025, while the bus has red 0.5 * 0.5 = 0.25 and the same green.
    const Case cases[] = {
        {1300, 293, 0.25, 0, -1, -1},
        {1800, 293, 0.5, 0, -1, -1},
        {2300, 293, 0.5, 0.025, -1, -1},
        {2800, 293, 0.5, 0.05, -1, -1},
        {3000, 1300, 0.5, 0.05, 0.25, 0},
        // A cool shield: black, set once when the visual was made.
        {293, 2300, 0, 0, 0.25, 0.025},
        {293, 3000, 0, 0, 0, 0.05},
    };
    const Mesh shipped = MeshAsShipped();
    for (const Case &c : cases) {
        char line[128];
        // KROT takes the bus temperature first, the reverse of the order in Case.
        std::snprintf(line, sizeof line, "  KROT 0 0 0 %.4f %.4f\n", c.bus, c.tps);
        auto sim = ProbeWith(line, {0, 0, -5 * kAU});
        // The visual must exist before the step, since the device mesh belongs to it and is null
        // without one.
        sim->SetVisual(true);
        sim->Step();
        const std::string what = "tps " + std::to_string(c.tps) + " bus " + std::to_string(c.bus);
        for (const Mesh *mesh : {sim->MeshTemplate("Probe", 0), sim->DeviceMesh("Probe", 0)}) {
            ASSERT_NE(mesh, nullptr);
            const MATERIAL &tps = mesh->materials.at(11);
            // Both temperatures drift during the step. Red changes by 0.5 per 1000 K, so 2e-4
            // allows about 0.4 K.
            ExpectColour(tps.emissive, c.tps_r, c.tps_g, 0, 1, 2e-4, what + " TPS");
            EXPECT_TRUE(SameColour(tps.diffuse, shipped.materials[11].diffuse)) << what;
            for (int i = 0; i <= 10; ++i) {
                const MATERIAL &m = mesh->materials.at(i);
                // A bus hot enough to glow is also past the failure limit, so these cases expect
                // blackened diffuse and ambient colours along with the glow.
                if (c.bus_r >= 0) {
                    ExpectColour(m.emissive, c.bus_r, c.bus_g, 0, 1, 2e-4,
                                 what + " bus " + std::to_string(i));
                    EXPECT_EQ(m.diffuse.r + m.diffuse.g + m.diffuse.b, 0.0f) << what << " " << i;
                    EXPECT_EQ(m.ambient.r + m.ambient.g + m.ambient.b, 0.0f) << what << " " << i;
                } else {
                    EXPECT_TRUE(SameColour(m.emissive, shipped.materials[i].emissive)) << what << " " << i;
                }
            }
        }
    }
}

TEST(GlowFailure, NewVisualAfterCoolingShowsABlackShieldAndKeepsTheBusGlow)
{
    auto sim = ProbeWith("  KROT 0 0 0 900.0000 1300.0000\n", {0, 0, -5 * kAU});
    sim->SetVisual(true);
    sim->Step();
    ASSERT_GT(sim->DeviceMesh("Probe", 0)->materials[11].emissive.r, 0.2f);
    sim->SetVisual(false);
    EXPECT_EQ(sim->DeviceMesh("Probe", 0), nullptr);
    // Cool the shield below 800 K in 1 s steps; the bus stays above 800 K and keeps glowing
    // into the loaded mesh alone.
    sim->SetFrameLength(1.0);
    // The lambda returns from both loop and search at once. It gives -1 if the shield never cools
    // within 2000 steps, which the test body then turns into a failure. Stopping at 790 K leaves a
    // margin below the 800 K where the glow ends.
    const double t = [&] {
        for (int i = 0; i < 2000; ++i) {
            sim->Step();
            if (probe_test::Read(*sim).krot.tps_temp < 790) return sim->SimTime();
        }
        return -1.0;
    }();
    ASSERT_GT(t, 0);
    const Lines l = probe_test::Read(*sim);
    ASSERT_GT(l.krot.bus_temp, 800);
    // The loaded mesh still shows the shield's last glow; a new visual shows it black.
    EXPECT_GT(sim->MeshTemplate("Probe", 0)->materials[11].emissive.r, 0.0f);
    sim->SetVisual(true);
    for (const Mesh *mesh : {sim->MeshTemplate("Probe", 0), sim->DeviceMesh("Probe", 0)}) {
        ExpectColour(mesh->materials[11].emissive, 0, 0, 0, 1, 0, "TPS after cooling");
        EXPECT_GT(mesh->materials[0].emissive.r, 0.0f);
    }
}

// Both probes load the same mesh file. Failing one must leave the other's materials, thrusters and
// 53 kg of propellant as they were, which would break if the glow or failure state were held in
// common.
TEST(GlowFailure, SecondProbeNeverSharesTheFirstsGlowOrFailure)
{
    auto sim = probe_test::MakeSim();
    probe_test::ProbeBlock hot, cool;
    hot.name = "Hot";
    hot.rpos = {0, 0, -5 * kAU};
    hot.extra = "  KROT 0 0 0 1300.0000 1300.0000\n";
    cool.name = "Cool";
    cool.rpos = {1e9, 0, -5 * kAU};
    sim->LoadScenarioText(probe_test::Scenario({hot, cool}));
    sim->StepFor(1.0);
    const Mesh shipped = MeshAsShipped();
    EXPECT_EQ(probe_test::Read(*sim, "Hot").krot.failure_status, kFailed);
    EXPECT_EQ(probe_test::Read(*sim, "Cool").krot.failure_status, kHealthy);
    const Mesh *mesh = sim->MeshTemplate("Cool", 0);
    for (int i = 0; i <= 11; ++i) {
        EXPECT_TRUE(SameColour(mesh->materials[i].emissive, shipped.materials[i].emissive)) << i;
        EXPECT_TRUE(SameColour(mesh->materials[i].diffuse, shipped.materials[i].diffuse)) << i;
    }
    for (const auto &th : sim->Thrusters("Cool"))
        EXPECT_FALSE(th.deleted);
    EXPECT_DOUBLE_EQ(vantor_test::Propellant(*sim, "Cool"), 53.0);
}

TEST(GlowFailure, MissingMaterialsAreSkipped)
{
    // An installation whose probe mesh has only five materials: the glow and failure
    // update those and skip the rest.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("vantor_probe_glow_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "Meshes/VantorCraft");
    std::filesystem::copy(kRoot / "Modules", root / "Modules", std::filesystem::copy_options::recursive);
    std::filesystem::copy(kRoot / "Config", root / "Config", std::filesystem::copy_options::recursive);
    Mesh small = MeshAsShipped();
    small.materials.resize(5);
    small.material_names.resize(5);
    // A group that pointed past the fifth material gets index 0, so no group refers to a material
    // that was cut off.
    for (auto &g : small.groups)
        if (g.material > 5) g.material = 0;
    // The temporary stream closes at the end of this statement, so the mesh is fully written
    // before the simulator loads it.
    std::ofstream(root / "Meshes/VantorCraft/vantor_craft.msh") << vantor::sim::WriteMesh(small);

    auto sim = ProbeWith("  KROT 0 0 0 1300.0000 1300.0000\n", {0, 0, -5 * kAU}, root);
    sim->SetVisual(true);
    sim->StepFor(0.1);
    EXPECT_EQ(probe_test::Read(*sim).krot.failure_status, kFailed);
    const Mesh *mesh = sim->MeshTemplate("Probe", 0);
    ASSERT_EQ(mesh->materials.size(), 5u);
    // All five belong to the bus, whose 1300 K gives red 0.5 * 0.5 = 0.25; the shield's index 11
    // does not exist here. The tolerance of 1e-3 allows about 2 K of drift over the 0.1 s.
    for (const MATERIAL &m : mesh->materials)
        EXPECT_NEAR(m.emissive.r, 0.25, 1e-3);
    std::filesystem::remove_all(root);
}

} // namespace
