// The J key: the probe leaves as a vessel of its own class, and the stage stays empty.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/stage/stage_test_util.h"

namespace {

namespace fs = std::filesystem;
using stage_test::HudTextAt;
using stage_test::StageBlock;
using stage_test::StageScenario;
using vantor::sim::Simulation;
using vantor::stage::EnstLine;
using vantor::stage::kMotorBurntOut;
using vantor::stage::kMotorNotLit;
using vantor_test::ModuleRecord;

// Loads a stage with its probe mounted, sends key events through the simulation and checks the
// release from both sides. On the stage it looks at mesh count, empty mass, ENST record and HUD;
// on the probe at position, velocity, engines, records and propellant. The vessel list shows
// whether a release took place and is compared with this constant, stage first. Once the probe is
// out, the tests put the focus back on the stage before they press J again or read its HUD. The
// last test swaps in a root directory of its own so that creating the probe can fail.
const std::vector<std::string> kStageAndProbe = {"Stage", "VantorCraft"};

// Velocity and attitude have three different non-zero components each, so an offset or push left
// in the stage's own axes, or put on the wrong axis, misses the expected global vector.
StageBlock Tilted()
{
    StageBlock b;
    b.rvel = {100.0, -200.0, 300.0};
    b.arot = {30.0, 45.0, 60.0};
    return b;
}

// Checks vessel list, mesh count, mass and record together, so that a release carried out only in
// part fails too. The record is compared with a default EnstLine, which covers the motor state as
// well: call this only for a stage whose motor has not been lit.
void ExpectStillMounted(Simulation &sim)
{
    EXPECT_EQ(sim.VesselNames(), std::vector<std::string>{"Stage"});
    EXPECT_EQ(sim.Vessel("Stage")->GetMeshCount(), 2u);
    EXPECT_EQ(sim.Vessel("Stage")->GetEmptyMass(), 816.7);
    EXPECT_EQ(stage_test::Enst(sim), EnstLine{});
}

TEST(StageSeparation, JReleasesTheProbeAheadAndFaster)
{
    Simulation sim(VANTOR_TEST_ROOT);
    sim.LoadScenarioText(StageScenario(Tilted()));
    // Taken before the key press, to show below that the push goes to the probe alone and the
    // stage does not recoil.
    const auto before = sim.Sample("Stage");
    EXPECT_EQ(sim.PressKey(OAPI_KEY_J), 1);

    ASSERT_EQ(sim.VesselNames(), kStageAndProbe);
    VESSEL *stage = sim.Vessel("Stage");
    VESSEL *probe = sim.Vessel("VantorCraft");
    EXPECT_EQ(std::string(probe->GetClassName()), "VantorCraft/vantor_craft");

    // GlobalRot only turns a vector from the stage's axes into the global ones and adds no
    // position. The results are therefore the expected differences between the vessels: 2.544 m
    // and 0.3 m/s along the stage's z axis.
    VECTOR3 ahead, push;
    stage->GlobalRot(_V(0, 0, 2.544), ahead);
    stage->GlobalRot(_V(0, 0, 0.3), push);
    const auto s = sim.Sample("Stage");
    const auto p = sim.Sample("VantorCraft");
    const VECTOR3 dpos = p.pos - s.pos;           // [m]
    const VECTOR3 dvel = p.vel - s.vel;           // [m/s]
    // Near 4.5e11 a double moves in steps of 2^-14 m, about 6e-5 m, so the position can't be held
    // much tighter than this 1e-3. The velocities are only hundreds of m/s and allow 1e-9.
    EXPECT_NEAR(length(dpos - ahead), 0.0, 1e-3); // positions near 4.5e11 m
    EXPECT_NEAR(length(dvel - push), 0.0, 1e-9);
    EXPECT_NEAR(length(s.vel - before.vel), 0.0, 1e-12); // the stage keeps its own velocity

    // The probe starts from its own defaults, not from anything of the stage's.
    for (const auto &t : sim.Thrusters("VantorCraft"))
        EXPECT_EQ(t.level, 0.0);
    EXPECT_EQ(ModuleRecord<vantor::craft::SolpLine>(sim, "VantorCraft"), vantor::craft::SolpLine{});
    EXPECT_EQ(ModuleRecord<vantor::craft::LdmaLine>(sim, "VantorCraft"), vantor::craft::LdmaLine{});
    EXPECT_EQ(ModuleRecord<vantor::probe::ModeLine>(sim, "VantorCraft", "KROT"),
              (vantor::probe::ModeLine{.failure_status = vantor::probe::kHealthy,
                                       .killrot_active = 0,
                                       .sunpoint_active = 0,
                                       .bus_temp = 293,
                                       .tps_temp = 293}));
    EXPECT_EQ(probe->GetEmptyMass(), 557.0);
    EXPECT_EQ(probe->GetTotalPropellantMass(), 53.0);

    // The stage without its probe: mesh 1 gone, 144.7 kg empty.
    EXPECT_EQ(stage->GetMeshCount(), 1u);
    EXPECT_EQ(sim.MeshTemplate("Stage", 1), nullptr);
    EXPECT_EQ(stage->GetEmptyMass(), 144.7);
    EXPECT_EQ(stage_test::Enst(sim), (EnstLine{.motor_status = kMotorNotLit, .payload_released = 1}));
    sim.SetFocus("Stage");
    // Fits the rocket equation: 2011.8 kg of solid over 144.7 + 20 kg gives a mass ratio of
    // 13.215, whose logarithm 2.5813 times about 2865.5 m/s is 7396.85. With the probe mounted the
    // ratio is 2848.5 / 836.7 and the text reads 3510.47.
    EXPECT_EQ(HudTextAt(sim, 167), "Remaining dV = 7396.85 m/s");
    EXPECT_EQ(HudTextAt(sim, 199), "Jettison Payload = J");
}

// The main thruster group is at full level on the stage when the probe is created, so a level
// carried over to the new vessel would show here.
TEST(StageSeparation, ReleaseDuringTheBurnLeavesTheProbesEnginesOff)
{
    Simulation sim(VANTOR_TEST_ROOT);
    sim.LoadScenarioText(StageScenario(Tilted()));
    sim.SetFrameLength(0.02);
    sim.SetThrusterGroupLevel(THGROUP_MAIN, 1.0);
    sim.StepFor(1.0);
    // Without a burning motor the zero levels checked below would prove nothing.
    ASSERT_EQ(stage_test::MotorLevel(sim), 1.0);
    EXPECT_EQ(sim.PressKey(OAPI_KEY_J), 1);
    ASSERT_EQ(sim.VesselNames(), kStageAndProbe);
    EXPECT_EQ(sim.Vessel("VantorCraft")->GetThrusterGroupLevel(THGROUP_MAIN), 0.0);
    for (const auto &t : sim.Thrusters("VantorCraft"))
        EXPECT_EQ(t.level, 0.0);
    // The stage burns on; the probe coasts.
    sim.Step();
    EXPECT_EQ(stage_test::MotorLevel(sim), 1.0);
    // Still exactly full after a frame of flight, so no engine of the probe has drawn from its
    // tank.
    EXPECT_EQ(sim.Vessel("VantorCraft")->GetTotalPropellantMass(), 53.0);
}

// The cases share one simulation, and the stage is checked after each, so a key that wrongly
// releases is named by its trace. The plain J at the end shows that the same stage could have
// released all along.
TEST(StageSeparation, OnlyAPlainJKeyDownReleases)
{
    struct KeyCase {
        const char *what;
        DWORD key;
        std::vector<DWORD> modifiers;
        bool release_only; // the key-up event alone
    };
    const KeyCase cases[] = {
        {"Shift+J", OAPI_KEY_J, {OAPI_KEY_LSHIFT}, false},
        {"RShift+J", OAPI_KEY_J, {OAPI_KEY_RSHIFT}, false},
        {"Ctrl+J", OAPI_KEY_J, {OAPI_KEY_LCONTROL}, false},
        {"RCtrl+J", OAPI_KEY_J, {OAPI_KEY_RCONTROL}, false},
        {"J up", OAPI_KEY_J, {}, true},
        {"K", OAPI_KEY_K, {}, false},
    };
    Simulation sim(VANTOR_TEST_ROOT);
    sim.LoadScenarioText(StageScenario({}));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Both calls return what the key handler answered: 0 for a key left to others, 1 for one
        // consumed.
        const int consumed =
            c.release_only ? sim.ReleaseKey(c.key, c.modifiers) : sim.PressKey(c.key, c.modifiers);
        EXPECT_EQ(consumed, 0);
        ExpectStillMounted(sim);
    }

    ASSERT_EQ(sim.PressKey(OAPI_KEY_J), 1);
    ASSERT_EQ(sim.VesselNames(), kStageAndProbe);
    sim.SetFocus("Stage");
    EXPECT_EQ(sim.PressKey(OAPI_KEY_J), 1); // consumed, and nothing happens
    EXPECT_EQ(sim.VesselNames(), kStageAndProbe);
    EXPECT_EQ(sim.Vessel("Stage")->GetMeshCount(), 1u);
    EXPECT_EQ(sim.Vessel("Stage")->GetEmptyMass(), 144.7);
}

// The saved text already holds the probe as a vessel of its own. Reloading must neither mount it
// on the stage again nor let another J create a second one.
TEST(StageSeparation, SavedReleasedStageReloadsWithoutItsProbe)
{
    std::string saved;
    {
        Simulation sim(VANTOR_TEST_ROOT);
        sim.LoadScenarioText(StageScenario(Tilted()));
        ASSERT_EQ(sim.PressKey(OAPI_KEY_J), 1);
        saved = sim.SaveScenarioText();
    }
    Simulation sim(VANTOR_TEST_ROOT);
    sim.LoadScenarioText(saved);
    sim.SetFrameLength(0.02);
    // Five frames of 0.02 s, so the released state has to survive stepping and not just loading.
    sim.StepFor(0.1);
    EXPECT_EQ(sim.VesselNames(), kStageAndProbe);
    EXPECT_EQ(sim.Vessel("Stage")->GetMeshCount(), 1u);
    EXPECT_EQ(sim.Vessel("Stage")->GetEmptyMass(), 144.7);
    EXPECT_EQ(stage_test::Enst(sim), (EnstLine{.motor_status = kMotorNotLit, .payload_released = 1}));
    sim.SetFocus("Stage");
    EXPECT_EQ(sim.PressKey(OAPI_KEY_J), 1);
    EXPECT_EQ(sim.VesselNames(), kStageAndProbe);
}

TEST(StageSeparation, ProbeReleasedAfterBurnOutHasItsOwnPropellant)
{
    Simulation sim(VANTOR_TEST_ROOT);
    sim.LoadScenarioText(StageScenario({}));
    sim.SetFrameLength(0.02);
    sim.SetThrusterGroupLevel(THGROUP_MAIN, 1.0);
    stage_test::StepToBurnOut(sim);
    ASSERT_EQ(sim.PressKey(OAPI_KEY_J), 1);
    ASSERT_EQ(sim.VesselNames(), kStageAndProbe);
    EXPECT_EQ(sim.Vessel("VantorCraft")->GetTotalPropellantMass(), 53.0);
    EXPECT_EQ(stage_test::Enst(sim), (EnstLine{.motor_status = kMotorBurntOut, .payload_released = 1}));
    EXPECT_NEAR(sim.Vessel("Stage")->GetMass(), 164.7, 1e-9); // 144.7 empty and 20 attitude
    sim.SetFocus("Stage");
    // With the solid gone the mass ratio is 1, and its logarithm is 0.
    EXPECT_EQ(HudTextAt(sim, 167), "Remaining dV = 0.00 m/s");
}

// A copy of the staged tree without the probe's class configuration, removed at the end.
class RootWithoutProbeClass {
public:
    // The process id keeps test processes running side by side apart, and the serial keeps objects
    // within one process apart. Clearing the directory first removes what an earlier process with
    // the same id may have left, which would otherwise make the copies fail on existing files.
    RootWithoutProbeClass()
    {
        static std::atomic<int> serial{0};
        root_ = fs::temp_directory_path() /
                ("vantor-stage-noprobe-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        fs::remove_all(root_);
        const fs::path from = VANTOR_TEST_ROOT;
        fs::create_directories(root_ / "Config/Vessels/VantorCraft");
        fs::copy(from / "Modules", root_ / "Modules", fs::copy_options::recursive);
        fs::copy(from / "Meshes", root_ / "Meshes", fs::copy_options::recursive);
        fs::copy_file(from / "Config/Vessels/VantorCraft/vantor_stage.cfg",
                      root_ / "Config/Vessels/VantorCraft/vantor_stage.cfg");
    }
    ~RootWithoutProbeClass() { fs::remove_all(root_); }
    // A copy would share the directory, and the first destructor to run would delete it under the
    // other object.
    RootWithoutProbeClass(const RootWithoutProbeClass &) = delete;
    RootWithoutProbeClass &operator=(const RootWithoutProbeClass &) = delete;

    // Const because it changes the disk and not the object. It may be called once per object, as
    // copy_file throws when the target exists.
    void AddProbeClass() const
    {
        fs::copy_file(fs::path(VANTOR_TEST_ROOT) / "Config/Vessels/VantorCraft/vantor_craft.cfg",
                      root_ / "Config/Vessels/VantorCraft/vantor_craft.cfg");
    }

    const fs::path &Root() const { return root_; }

private:
    fs::path root_;
};

TEST(StageSeparation, WithoutTheProbeClassTheProbeStaysMountedAndALaterJTriesAgain)
{
    // Declared before the simulation, so it is destroyed after it and the directory outlasts its
    // user.
    const RootWithoutProbeClass root;
    Simulation sim(root.Root());
    std::vector<std::string> warnings;
    sim.SetWarningSink([&](const std::string &w) { warnings.push_back(w); });
    sim.LoadScenarioText(StageScenario({}));
    sim.SetFrameLength(0.02);

    EXPECT_EQ(sim.PressKey(OAPI_KEY_J), 1); // J stays consumed
    ExpectStillMounted(sim);
    // Stops here on an empty list, because back() below needs an element.
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings.back().find("VantorCraft/vantor_craft"), std::string::npos) << warnings.back();
    EXPECT_EQ(HudTextAt(sim, 167), "Remaining dV = 3510.47 m/s");
    // A further frame shows that the failed attempt left nothing pending that would change the
    // stage later.
    sim.Step();
    ExpectStillMounted(sim);

    // Once the host can make the probe, the next J releases it.
    root.AddProbeClass();
    // The simulation is the same one as before, so the class file is found at the time of the key
    // press and needs no reload.
    EXPECT_EQ(sim.PressKey(OAPI_KEY_J), 1);
    EXPECT_EQ(sim.VesselNames(), kStageAndProbe);
    EXPECT_EQ(sim.Vessel("Stage")->GetMeshCount(), 1u);
    EXPECT_EQ(sim.Vessel("Stage")->GetEmptyMass(), 144.7);
    EXPECT_EQ(stage_test::Enst(sim), (EnstLine{.motor_status = kMotorNotLit, .payload_released = 1}));
}

} // namespace
