// The creation sequence, frame order, input, meshes, animations, visuals and the HUD
// through the real host and the test module.
#include "tests/sim/sim_test_util.h"

namespace vantor::sim::testing {
namespace {

constexpr UINT kAnimA = 0, kAnimB = 1, kAnimC = 2; // the test module's animations

class Host : public ::testing::Test {
protected:
    void SetUp() override
    {
        VECTOR3 e{};
        oapiGetGlobalPos(oapiGetGbodyByName(const_cast<char *>("Earth")), &e);
        start = e * (-kAu / length(e));
        sim.CreateVessel("A", kTestClass, SunStatus(start, {0, 0, 100}));
    }
    Simulation sim{kRoot};
    VECTOR3 start{};
};

TEST_F(Host, CreationFromAKeyEventRunsTheSequenceAtOnceAndTheVesselFliesInTheNextFrame)
{
    EXPECT_EQ(sim.PressKey(OAPI_KEY_J), 1);
    ASSERT_EQ(sim.VesselNames(), (std::vector<std::string>{"A", "Child"}));
    // caps, no scenario state, post-creation: all done inside the key event.
    EXPECT_EQ(Counts(sim, "Child"), (std::vector<int>{1, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(sim.Focus(), "A");
    ExpectNear(Global(sim, "Child") - Global(sim, "A"), {0, 0, 10}, 1e-6);
    const VECTOR3 before = SunRelative(sim, "Child");
    sim.Step();
    EXPECT_EQ(Counts(sim, "Child"), (std::vector<int>{1, 0, 1, 1, 1, 0, 0}));
    // 101 m/s along z relative to the Sun for one 0.02 s frame.
    ExpectNear(SunRelative(sim, "Child") - before, {0, 0, 101 * 0.02}, 1e-4);
    // It inherited the creator's reference body; its propellant is its own, full.
    EXPECT_EQ(sim.Sample("Child").ref, "Sun");
    EXPECT_DOUBLE_EQ(sim.Sample("Child").propellant, 500.0);
    // Run-time duplicates are refused with a warning, not an exception.
    std::vector<std::string> warnings;
    sim.SetWarningSink([&](const std::string &w) { warnings.push_back(w); });
    sim.PressKey(OAPI_KEY_J);
    EXPECT_EQ(sim.VesselNames().size(), 2u);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("duplicate vessel name"), std::string::npos) << warnings[0];
}

TEST_F(Host, AVesselCreatedDuringPreStepIsAdvancedAndPostSteppedInThatFrame)
{
    sim.PressKey(OAPI_KEY_K); // A spawns "Child2" in its next pre-step
    const VECTOR3 a0 = SunRelative(sim, "A");
    sim.Step();
    ASSERT_EQ(sim.VesselNames(), (std::vector<std::string>{"A", "Child2"}));
    EXPECT_EQ(Counts(sim, "Child2"), (std::vector<int>{1, 0, 1, 0, 1, 0, 0}));
    ExpectNear(SunRelative(sim, "Child2") - (a0 + _V(0, 0, 10)), {0, 0, 101 * 0.02}, 1e-4);
}

TEST_F(Host, HeldKeysReachOnlyTheFocusVesselsDirectKeyHandlerEveryFrame)
{
    sim.PressKey(OAPI_KEY_J);
    sim.SetHeldKeys({OAPI_KEY_NUMPAD1});
    sim.Step();
    sim.Step();
    EXPECT_EQ(Counts(sim, "A")[5], 2);
    EXPECT_EQ(Counts(sim, "Child")[5], 0);
    bool seen = false;
    for (const auto &[k, v] : sim.ModuleLines("A"))
        seen |= (k == "TEST" && v.rfind("77 ", 0) == 0);
    EXPECT_TRUE(seen);
    // Shift held in the key state: the module leaves the key alone.
    EXPECT_EQ(sim.PressKey(OAPI_KEY_J, {OAPI_KEY_LSHIFT}), 0);
}

TEST_F(Host, AnimationsMoveTheirGroupsAndCarryChildrenWithTheirParents)
{
    VESSEL *v = sim.Vessel("A");
    struct Case {
        double a, b, c;
        VECTOR3 arm0;   // group 0, vertex 0 (rest (2,0,0)); parent rotation about y at (1,0,0)
        VECTOR3 panel0; // group 1, vertex 0 (rest (3,0,0)); child rotation about z at (2,0,0)
        VECTOR3 slider; // group 2, vertex 0 (rest (0,0,0)); translation (0,0,3) over states 0..0.5
    };
    const double h = std::sqrt(0.5);
    const Case cases[] = {
        {0, 0, 0, {2, 0, 0}, {3, 0, 0}, {0, 0, 0}},
        {1, 0, 0, {1, 0, 1}, {1, 0, 2}, {0, 0, 0}},              // the panel goes with the arm
        {0, 1, 0, {2, 0, 0}, {2, -1, 0}, {0, 0, 0}},             // +x turns towards -y about z
        {1, 1, 0, {1, 0, 1}, {1, -1, 1}, {0, 0, 0}},             // child about the moved pivot and axis
        {0, 0.75, 0.25, {2, 0, 0}, {2 + h, -h, 0}, {0, 0, 1.5}}, // half of each range
        {0, 0.4, 0.9, {2, 0, 0}, {3, 0, 0}, {0, 0, 3}},          // below and above the ranges
    };
    for (const Case &k : cases) {
        v->SetAnimation(kAnimA, k.a);
        v->SetAnimation(kAnimB, k.b);
        v->SetAnimation(kAnimC, k.c);
        ExpectNear(sim.AnimatedVertices("A", 0, 0)[0], k.arm0, 1e-6);
        ExpectNear(sim.AnimatedVertices("A", 0, 1)[0], k.panel0, 1e-6);
        ExpectNear(sim.AnimatedVertices("A", 0, 2)[0], k.slider, 1e-6);
    }
    // The rest pose in the loaded mesh is never touched.
    EXPECT_DOUBLE_EQ(sim.MeshTemplate("A", 0)->groups[1].vertices[0].x, 3.0);
}

TEST_F(Host, LoadedMeshesAreIndependentCopiesAndVisualsCopyTheMeshAsItStands)
{
    sim.PressKey(OAPI_KEY_J); // "Child" loads its own copy
    EXPECT_FALSE(sim.HasVisual("A"));
    sim.PressKey(OAPI_KEY_G); // glow A's loaded mesh, no visual yet
    EXPECT_FLOAT_EQ(sim.MeshTemplate("A", 0)->materials[0].emissive.r, 1.0f);
    EXPECT_FLOAT_EQ(sim.MeshTemplate("Child", 0)->materials[0].emissive.r, 0.0f);

    sim.SetVisual(true);
    ASSERT_TRUE(sim.HasVisual("A"));
    EXPECT_EQ(Counts(sim, "A")[6], 1);
    const Mesh *dev = sim.DeviceMesh("A", 0);
    ASSERT_NE(dev, nullptr);
    EXPECT_FLOAT_EQ(dev->materials[0].emissive.g, 0.5f); // copied as it stood
    EXPECT_EQ(sim.DeviceMesh("Child", 0), nullptr);

    sim.Vessel("A")->SetAnimation(kAnimA, 1.0);
    EXPECT_NEAR(sim.DeviceMesh("A", 0)->groups[0].vertices[0].z, 1.0, 1e-6); // animated device mesh

    sim.SetVisual(false);
    EXPECT_FALSE(sim.HasVisual("A"));
    EXPECT_EQ(sim.DeviceMesh("A", 0), nullptr);
}

TEST_F(Host, MeshSlotsKeepTheirNumbersAcrossDeletion)
{
    VESSEL *v = sim.Vessel("A");
    const VECTOR3 ofs{0, 0, 2.5};
    EXPECT_EQ(v->AddMesh("VantorTest/test", &ofs), 1u);
    v->SetMeshVisibilityMode(1, 3);
    EXPECT_EQ(v->GetMeshCount(), 2u);
    EXPECT_TRUE(v->DelMesh(0));
    EXPECT_FALSE(v->DelMesh(0));
    EXPECT_EQ(v->GetMeshCount(), 1u);
    EXPECT_EQ(sim.MeshTemplate("A", 0), nullptr);
    ASSERT_NE(sim.MeshTemplate("A", 1), nullptr);
    ExpectNear(sim.MeshOffset("A", 1), ofs, 0);
    EXPECT_EQ(sim.MeshVisibility("A", 1), 3);
    EXPECT_EQ(oapiMeshMaterial(oapiLoadMesh("VantorTest/test"), 2), nullptr); // the mesh has two
    EXPECT_EQ(oapiLoadMesh("VantorTest/none"), nullptr);
}

TEST_F(Host, StatusAndFrameOperationsAgree)
{
    VESSEL *v = sim.Vessel("A");
    v->SetGlobalOrientation(_V(0.3, -0.4, 1.2));
    v->SetAngularVel(_V(0.01, 0.02, -0.03));
    VESSELSTATUS vs{};
    v->GetStatus(vs);
    ExpectNear(vs.rpos, start, 1e-3);
    ExpectNear(vs.arot, {0.3, -0.4, 1.2}, 1e-12);
    ExpectNear(vs.vrot, {0.01, 0.02, -0.03}, 0);
    EXPECT_EQ(vs.rbody, oapiGetGbodyByName(const_cast<char *>("Sun")));
    const VECTOR3 local{1, -2, 3};
    VECTOR3 glob{}, back{}, rel{};
    v->Local2Global(local, glob);
    v->Global2Local(glob, back);
    v->Local2Rel(local, rel);
    ExpectNear(back, local, 1e-4);
    // Relative to the Sun, which sits a solar radius or so from the barycentre at the origin.
    const VECTOR3 sun = sim.BodyPosition("Sun");
    EXPECT_GT(length(sun), 1e8);
    ExpectNear(rel, glob - sun, 1e-3);
    EXPECT_EQ(oapiGetGbodyByName(const_cast<char *>("Pluto")), nullptr);
    EXPECT_EQ(oapiGetVesselInterface(oapiGetVesselByName(const_cast<char *>("A"))), v);
    EXPECT_DOUBLE_EQ(oapiGetSize(oapiGetGbodyByName(const_cast<char *>("Earth"))), 6.37101e6);
    EXPECT_DOUBLE_EQ(sim.Sample("A").mass, 1500.0);
}

TEST_F(Host, HudDrawsTheFocusVesselsPage)
{
    const HudRecording rec = sim.DrawHud(1024, 768);
    EXPECT_TRUE(rec.drawn);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].text, "TEST 768");
    EXPECT_EQ(rec.calls[0].x, 10);
    EXPECT_EQ(rec.calls[0].colour, 0x00FF00u);
    EXPECT_EQ(rec.width, 1024);
    EXPECT_THROW(sim.DrawHud(0, 10), Error);
}

} // namespace
} // namespace vantor::sim::testing
