// A scripted flight through the vantor-sim command: an early design near the Sun turned to
// it with B, every deployable started with G, K and V, saved, and reloaded to the same state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/vantor_command.h"
#include "tests/early/early_test_util.h"

namespace {

namespace fs = std::filesystem;
using early_test::EarlyBlock;
using early_test::EarlyScenario;
using early_test::kAU;
using namespace vantor::early;
using vantor::sim::Simulation;
using vantor_test::ReadFile;
using vantor_test::WriteFile;

// The host prints a coordinate of magnitude below half a unit of its last place with its
// sign ("-0.000"), which reads back as zero; such a value is the same state either way.
std::string WithoutNegativeZeros(std::string text)
{
    for (const char *zero : {" -0.000000", " -0.0000", " -0.000"}) {
        const std::string from = zero;
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at))
            text.erase(at + 1, 1);
    }
    return text;
}

// vantor-sim run on the staged tree, quietly; its exit status.
int Fly(std::vector<std::string> args)
{
    args.insert(args.begin(), {"run", "--root", VANTOR_TEST_ROOT, "--quiet"});
    return vantor_test::RunSim(args).status;
}

TEST(EarlyMission, ScriptedFlightNearTheSunSavesAndReloadsToTheSameState)
{
    const fs::path dir = fs::path(testing::TempDir()) / "early_mission";
    fs::create_directories(dir);
    EarlyBlock b;
    b.rpos = {0.3 * kAU, 0.0, 0.0};
    b.arot = {20.0, -35.0, 10.0};
    WriteFile(dir / "near_sun.scn", EarlyScenario(b));
    WriteFile(dir / "flight.script", "# turn to the Sun, then deploy everything\n"
                                     "1   key B\n"
                                     "5   key G\n"
                                     "6   key K\n"
                                     "50  key V\n");
    ASSERT_EQ(Fly({(dir / "near_sun.scn").string(), "--script", (dir / "flight.script").string(), "--until",
                   "55", "--save", (dir / "end.scn").string(), "--hud", (dir / "end.txt").string()}),
              0);
    const std::string hud = ReadFile(dir / "end.txt");
    EXPECT_NE(hud.find("Auto Sun Pointing Active"), std::string::npos) << hud;

    // The state at the end, as saved: pointing on, healthy, every deployable out.
    std::vector<std::pair<std::string, std::string>> lines;
    {
        Simulation sim(VANTOR_TEST_ROOT);
        sim.LoadScenario(dir / "end.scn");
        lines = sim.ModuleLines("Early");
        const early_test::Lines l = early_test::Read(sim);
        EXPECT_EQ(l.ants.hga_status, kTracking);
        EXPECT_EQ(l.ants.boom_status, kBoomExtended);
        EXPECT_EQ(l.ants.boom_proc, 1.0);
        EXPECT_EQ(l.ants.periscope_status, kPeriscopeRaising); // for 5 s
        EXPECT_NEAR(l.ants.periscope_proc, 0.5, 0.011);
        EXPECT_EQ(l.fpma.fpi_status, kTracking);
        EXPECT_EQ(l.fpma.efant_status, kTracking);
        EXPECT_EQ(l.krtp.failure_status, vantor::probe::kHealthy);
        EXPECT_EQ(l.krtp.sunpoint_active, 1);
        EXPECT_LT(l.krtp.bus_temp, 573.0);
    }

    // Loading and saving with no frame gives the same text back.
    ASSERT_EQ(Fly({(dir / "end.scn").string(), "--steps", "0", "--save", (dir / "again.scn").string()}), 0);
    Simulation sim(VANTOR_TEST_ROOT);
    sim.LoadScenario(dir / "again.scn");
    EXPECT_EQ(sim.ModuleLines("Early"), lines);
    EXPECT_EQ(WithoutNegativeZeros(ReadFile(dir / "again.scn")),
              WithoutNegativeZeros(ReadFile(dir / "end.scn")));
}

} // namespace
