// The same scenario, script and options give byte-identical saved scenarios, HUD listings
// and telemetry, run after run; and an emptied Simulation behaves as a new one.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "sim/simulation.h"
#include "tests/common/vantor_command.h"
#include "tests/common/vantor_test_util.h"

namespace fs = std::filesystem;
using vantor_test::ReadFile;
using vantor_test::RunSim;
using vantor_test::WriteFile;

namespace {

// A burning stage that releases the probe, which then deploys and turns to the Sun.
const char kScenario[] =
    "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 60310.25\nEND_ENVIRONMENT\n"
    "BEGIN_FOCUS\n  Ship Stage\nEND_FOCUS\n"
    "BEGIN_SHIPS\nStage:VantorCraft/vantor_stage\n  STATUS Orbiting Sun\n"
    "  RPOS 60000000000.0 1000.0 -2000.0\n  RVEL 100.0 0.0 47000.0\n"
    "  AROT 10.0 20.0 30.0\n  VROT 0.1 0.2 0.3\n  ENST 1 0\nEND\n"
    "Early:VantorEarly/vantor_early\n  STATUS Orbiting Sun\n"
    "  RPOS 30000000000.0 0.0 0.0\n  RVEL 0.0 0.0 66000.0\n  KRTP 0 0 1 300.0 500.0\nEND\n"
    "END_SHIPS\n";

const char kScript[] = "# release, then fly the probe\n"
                       "1.5 key J\n"
                       "2 focus VantorCraft\n"
                       "2 key B\n"
                       "2.5 key G\n"
                       "3 key K\n"
                       "3 hold SHIFT+NUMPAD8 1.5\n"
                       "4.1 focus Early\n"
                       "4.1 key G\n"
                       "4.2 key V\n"
                       "5 focus VantorCraft\n";

std::map<std::string, std::string> RunOnce(const fs::path &dir, const fs::path &scn, const fs::path &script)
{
    const auto r = RunSim({"run",
                           scn.string(),
                           "--root",
                           VANTOR_TEST_ROOT,
                           "--until",
                           "7.3",
                           "--frame",
                           "0.05",
                           "--script",
                           script.string(),
                           "--quiet",
                           "--save",
                           (dir / "out.scn").string(),
                           "--hud",
                           (dir / "hud.txt").string(),
                           "--hud-size",
                           "1920x1080",
                           "--telemetry",
                           (dir / "tm").string(),
                           "--every",
                           "0.25"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::string> files;
    files["out.scn"] = ReadFile(dir / "out.scn");
    files["hud.txt"] = ReadFile(dir / "hud.txt");
    for (const auto &e : fs::directory_iterator(dir / "tm"))
        files["tm/" + e.path().filename().string()] = ReadFile(e);
    return files;
}

TEST(Determinism, TwoRunsOfTheCommandWriteTheSameBytes)
{
    const fs::path dir = vantor_test::FreshTestDir("vantor_robust_");
    WriteFile(dir / "in.scn", kScenario);
    WriteFile(dir / "script.txt", kScript);
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");

    const auto a = RunOnce(dir / "a", dir / "in.scn", dir / "script.txt");
    const auto b = RunOnce(dir / "b", dir / "in.scn", dir / "script.txt");

    // The run did what the script asks: the released probe flies and has a HUD page.
    ASSERT_EQ(a.size(), 5u);
    EXPECT_NE(a.at("out.scn").find("VantorCraft:VantorCraft/vantor_craft"), std::string::npos);
    EXPECT_NE(a.at("hud.txt").find("Auto Sun Pointing Active"), std::string::npos);
    EXPECT_GT(a.at("tm/VantorCraft.csv").size(), 1000u);
    for (const auto &[name, text] : a) {
        ASSERT_TRUE(b.count(name)) << name;
        EXPECT_FALSE(text.empty()) << name;
        EXPECT_EQ(text, b.at(name)) << name << " differs between two runs";
    }
    EXPECT_EQ(a.size(), b.size());
    fs::remove_all(dir);
}

// What the fuzzers rely on: a Simulation emptied with Reset flies a scenario exactly as a
// new one does, also after another scenario has run in it.
std::string Fly(vantor::sim::Simulation &sim)
{
    sim.LoadScenarioText(kScenario, "in.scn");
    sim.SetFrameLength(0.05);
    sim.StepFor(1.0);
    sim.PressKey(0x24); // J: the probe goes
    sim.StepFor(0.5);
    sim.SetFocus("VantorCraft");
    sim.PressKey(0x30); // B
    sim.StepFor(1.0);
    return sim.SaveScenarioText() + sim.DrawHud(1024, 768).Listing();
}

TEST(Determinism, AResetSimulationFliesAsANewOne)
{
    std::string fresh, reset;
    {
        vantor::sim::Simulation sim(VANTOR_TEST_ROOT);
        fresh = Fly(sim);
    }
    {
        vantor::sim::Simulation sim(VANTOR_TEST_ROOT);
        Fly(sim);
        sim.SetTimeAcceleration(10);
        sim.StepFor(20);
        sim.Reset();
        EXPECT_TRUE(sim.VesselNames().empty());
        EXPECT_EQ(sim.SimTime(), 0.0);
        EXPECT_EQ(sim.TimeAcceleration(), 1.0);
        reset = Fly(sim);
    }
    EXPECT_EQ(fresh, reset);
}

} // namespace
