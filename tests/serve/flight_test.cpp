// The flight without the network: a command received is applied before the next frame, in
// the order received, and journaled at that frame's start time.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/text.h"
#include "serve/flight.h"
#include "tests/common/module_lines.h"
#include "tests/common/vantor_test_util.h"

namespace {
namespace fs = std::filesystem;
using json = nlohmann::json;

TEST(Flight, AKeyReceivedIsAppliedBeforeTheNextFrameAndJournaledAtItsStart)
{
    const fs::path dir = fs::temp_directory_path() / ("vantor-flight-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    vantor::serve::FlightOptions o;
    o.root = VANTOR_TEST_ROOT;
    o.scenario = "Vantor/Perihelion";
    o.journal = dir / "j.script";
    vantor::serve::Flight f(o);
    vantor::serve::ClientView view;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(f.Tick());
    auto solp = [&] { return vantor_test::ModuleRecord<vantor::craft::SolpLine>(f.Sim(), "VantorCraft"); };
    const vantor::craft::SolpLine before = solp();
    const double t_key = f.Sim().SimTime();
    f.Handle(1, view, R"({"type":"keydown","key":34})"); // G
    EXPECT_EQ(solp(), before) << "applied before the frame boundary";
    EXPECT_EQ(f.Sim().SimTime(), t_key);
    ASSERT_TRUE(f.Tick());
    EXPECT_NE(solp().panel_status, vantor::craft::kPanelDeployed)
        << "G on deployed wings starts stowing them";
    EXPECT_EQ(f.FrameIndex(), 4);
    f.Flush();
    std::ifstream in(o.journal);
    std::stringstream text;
    text << in.rdbuf();
    char line[64];
    std::snprintf(line, sizeof line, "\n%.17g keydown G\n", t_key);
    EXPECT_NE(text.str().find(line), std::string::npos) << text.str();
    fs::remove_all(dir);
}

TEST(Flight, PauseHoldsTheFramesAndStepRunsOne)
{
    vantor::serve::FlightOptions o;
    o.root = VANTOR_TEST_ROOT;
    o.scenario = "Vantor/Mission";
    vantor::serve::Flight f(o);
    vantor::serve::ClientView view;
    f.Handle(1, view, R"({"type":"pause"})");
    EXPECT_FALSE(f.Tick());
    EXPECT_FALSE(f.Tick());
    EXPECT_EQ(f.FrameIndex(), 0);
    f.Handle(1, view, R"({"type":"step"})");
    EXPECT_TRUE(f.Tick());
    EXPECT_FALSE(f.Tick());
    EXPECT_EQ(f.FrameIndex(), 1);
    f.Handle(1, view, R"({"type":"resume"})");
    EXPECT_TRUE(f.Tick());
    const json state = json::parse(f.State());
    EXPECT_EQ(state["frame"], 2);
    EXPECT_EQ(state["date"], vantor::cli::FormatMjd(f.Sim().Mjd()));
}

} // namespace

namespace {

// The poses the server sends carry each rest vertex to where the animations put it.
TEST(Flight, GroupPosesCarryTheRestVerticesToTheAnimatedOnes)
{
    vantor::sim::Simulation sim(VANTOR_TEST_ROOT);
    sim.LoadScenario(fs::path(VANTOR_TEST_ROOT) / "Scenarios/Vantor/Perihelion.scn");
    for (int i = 0; i < 50; ++i)
        sim.Step();
    const vantor::sim::Mesh *mesh = sim.MeshTemplate("VantorCraft", 0);
    ASSERT_NE(mesh, nullptr);
    const std::vector<vantor::sim::GroupPose> poses = sim.GroupPoses("VantorCraft", 0);
    ASSERT_EQ(poses.size(), mesh->groups.size());
    int moved = 0;
    for (UINT g = 0; g < poses.size(); ++g) {
        const std::vector<VECTOR3> want = sim.AnimatedVertices("VantorCraft", 0, g);
        const auto &rest = mesh->groups[g].vertices;
        ASSERT_EQ(want.size(), rest.size());
        const MATRIX3 &r = poses[g].rot;
        for (std::size_t k = 0; k < rest.size(); ++k) {
            const VECTOR3 p{rest[k].x, rest[k].y, rest[k].z};
            const VECTOR3 got{r.m11 * p.x + r.m12 * p.y + r.m13 * p.z + poses[g].shift.x,
                              r.m21 * p.x + r.m22 * p.y + r.m23 * p.z + poses[g].shift.y,
                              r.m31 * p.x + r.m32 * p.y + r.m33 * p.z + poses[g].shift.z};
            EXPECT_NEAR(got.x, want[k].x, 1e-9) << "group " << g;
            EXPECT_NEAR(got.y, want[k].y, 1e-9) << "group " << g;
            EXPECT_NEAR(got.z, want[k].z, 1e-9) << "group " << g;
            if (length(want[k] - p) > 1e-3) ++moved;
        }
    }
    EXPECT_GT(moved, 0) << "the deployed wings and boom should have moved some group";
    EXPECT_TRUE(sim.GroupPoses("VantorCraft", 7).empty());
}

} // namespace
