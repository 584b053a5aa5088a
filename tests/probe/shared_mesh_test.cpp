// Probes of one class share their mesh's geometry, yet each behaves as if it had loaded a
// copy of its own: one probe's glow and one probe's pose never show on another.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/probe/probe_test_util.h"

namespace {

using probe_test::ProbeBlock;
using vantor::sim::Mesh;
using vantor::sim::Simulation;

constexpr int kTpsMaterial = 11;
constexpr unsigned kWingPanelGroup = 8; // moves with the wing deploy animation

ProbeBlock Probe(const std::string &name, double x_m, const std::string &extra)
{
    ProbeBlock b;
    b.name = name;
    b.rpos = {x_m, 0.0, -probe_test::kAU};
    b.extra = extra;
    return b;
}

// Hot: its TPS glows from the first frame. Cool and Stowed: nothing touches their materials.
std::unique_ptr<Simulation> ThreeProbes()
{
    return vantor_test::LoadSim(probe_test::Scenario({
        Probe("Hot", 0, "  KROT 0 0 0 293.0000 1300.0000\n  SOLP 2 1.0000 0 0.2500 2 1.0000\n"),
        Probe("Cool", 1000, "  SOLP 2 1.0000 0 0.2500 2 1.0000\n"),
        Probe("Stowed", 2000, ""),
    }));
}

bool SameMaterial(const MATERIAL &a, const MATERIAL &b)
{
    auto same = [](const COLOUR4 &x, const COLOUR4 &y) {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    };
    return same(a.diffuse, b.diffuse) && same(a.ambient, b.ambient) && same(a.specular, b.specular) &&
           same(a.emissive, b.emissive) && a.power == b.power;
}

TEST(SharedMesh, OneProbesGlowLeavesTheOthersMaterialsAsLoaded)
{
    auto sim = ThreeProbes();
    sim->SetVisual(true); // the focus, Hot
    sim->StepFor(0.1);
    const Mesh shipped = vantor::sim::LoadMeshFile(std::filesystem::path(VANTOR_TEST_ROOT) /
                                                   "Meshes/VantorCraft/vantor_craft.msh");
    const Mesh *hot = sim->MeshTemplate("Hot", 0), *cool = sim->MeshTemplate("Cool", 0);
    const Mesh *stowed = sim->MeshTemplate("Stowed", 0);
    ASSERT_TRUE(hot && cool && stowed);
    ASSERT_EQ(hot->materials.size(), shipped.materials.size());

    EXPECT_GT(hot->materials[kTpsMaterial].emissive.r, 0.2f);
    EXPECT_GT(sim->DeviceMesh("Hot", 0)->materials[kTpsMaterial].emissive.r, 0.2f);
    for (const Mesh *m : {cool, stowed})
        for (size_t i = 0; i < shipped.materials.size(); ++i)
            EXPECT_TRUE(SameMaterial(m->materials[i], shipped.materials[i])) << "material " << i;

    // The glow copied Hot's materials alone; the geometry stays one store for all three.
    EXPECT_FALSE(hot->materials.SharesStoreWith(cool->materials));
    EXPECT_TRUE(cool->materials.SharesStoreWith(stowed->materials));
    EXPECT_TRUE(hot->groups.SharesStoreWith(cool->groups));
    EXPECT_TRUE(cool->groups.SharesStoreWith(stowed->groups));

    // A visual for Cool now starts from Cool's own materials, not Hot's.
    sim->SetFocus("Cool");
    sim->SetVisual(true);
    const Mesh *cool_dev = sim->DeviceMesh("Cool", 0);
    ASSERT_NE(cool_dev, nullptr);
    EXPECT_EQ(cool_dev->materials[kTpsMaterial].emissive.r, 0.0f);
    EXPECT_GT(sim->DeviceMesh("Hot", 0)->materials[kTpsMaterial].emissive.r, 0.2f);
}

TEST(SharedMesh, EachVisualShowsItsOwnVesselsPoseAndTheRestPoseStaysShared)
{
    auto sim = ThreeProbes();
    sim->SetVisual(true); // Hot: wings deployed
    sim->SetFocus("Stowed");
    sim->SetVisual(true); // Stowed: wings folded
    sim->Step();

    const Mesh *deployed = sim->DeviceMesh("Hot", 0), *folded = sim->DeviceMesh("Stowed", 0);
    ASSERT_TRUE(deployed && folded);
    const auto want_deployed = sim->AnimatedVertices("Hot", 0, kWingPanelGroup);
    const auto want_folded = sim->AnimatedVertices("Stowed", 0, kWingPanelGroup);
    const VECTOR3 ofs = sim->MeshOffset("Hot", 0);
    ASSERT_EQ(deployed->groups[kWingPanelGroup].vertices.size(), want_deployed.size());
    double apart = 0;
    for (size_t k = 0; k < want_deployed.size(); ++k) {
        const auto &d = deployed->groups[kWingPanelGroup].vertices[k];
        const auto &f = folded->groups[kWingPanelGroup].vertices[k];
        EXPECT_NEAR(d.x + ofs.x, want_deployed[k].x, 1e-9);
        EXPECT_NEAR(d.z + ofs.z, want_deployed[k].z, 1e-9);
        EXPECT_NEAR(f.x + ofs.x, want_folded[k].x, 1e-9);
        EXPECT_NEAR(f.z + ofs.z, want_folded[k].z, 1e-9);
        apart = std::max(apart, std::hypot(d.x - f.x, d.y - f.y, d.z - f.z));
    }
    EXPECT_GT(apart, 0.1) << "the two poses should differ";

    // Posing copied the visuals' vertices; the loaded meshes keep the one rest pose.
    const Mesh *hot = sim->MeshTemplate("Hot", 0), *stowed = sim->MeshTemplate("Stowed", 0);
    EXPECT_TRUE(hot->groups.SharesStoreWith(stowed->groups));
    EXPECT_FALSE(deployed->groups.SharesStoreWith(hot->groups));
    EXPECT_FALSE(deployed->groups.SharesStoreWith(folded->groups));
    const Mesh shipped = vantor::sim::LoadMeshFile(std::filesystem::path(VANTOR_TEST_ROOT) /
                                                   "Meshes/VantorCraft/vantor_craft.msh");
    for (size_t k = 0; k < shipped.groups[kWingPanelGroup].vertices.size(); ++k)
        EXPECT_EQ(hot->groups[kWingPanelGroup].vertices[k].x, shipped.groups[kWingPanelGroup].vertices[k].x);
}

} // namespace
