// The stage's "ENST" scenario line: motor state and release flag.
#include <gtest/gtest.h>

#include "tests/stage/stage_test_util.h"

namespace {

using stage_test::ModuleValue;
using stage_test::StageBlock;
using stage_test::StageScenario;
using vantor::sim::Simulation;

struct EnstCase {
    const char *lines; // module lines of the block
    const char *saved; // ENST value written back
};

TEST(StageScenario, EnstLineIsReadAndWrittenBack)
{
    const EnstCase cases[] = {
        {"", "0 0"},
        {"  ENST 2 1\n", "2 1"},
        {"  enst 2 0\n", "2 0"},     // the key in any case
        {"  EnSt\t0 \t 1\n", "0 1"}, // any white space between the numbers
        {"  ENST 2\n", "2 0"},       // one number sets only the motor state
        {"  ENST\n", "0 0"},
        {"  ENST x 1\n", "0 0"}, // an unreadable first number leaves both
        {"  ENST 2 x\n", "2 0"},
        {"  ENST nan 1\n", "0 0"},
        {"  ENST inf 1\n", "0 0"},
        {"  ENST 2147483648 1\n", "0 0"}, // beyond int: unreadable, not wrapped
        {"  ENST 99999999999999999999999 1\n", "0 0"},
        {"  ENST 2 -2147483649\n", "2 0"},
        {"  ENST -2147483648 0\n", "-2147483648 0"}, // stored as read, no range test
        {"  ENST 2 1\n  ENST 1\n", "1 1"},           // the later line wins for what it gives
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines);
        StageBlock block;
        block.extra = c.lines;
        Simulation sim(VANTOR_TEST_ROOT);
        sim.LoadScenarioText(StageScenario(block));
        EXPECT_EQ(ModuleValue(sim, "Stage", "ENST"), c.saved);
    }
}

TEST(StageScenario, OtherLinesStillReachTheHost)
{
    // The stage's line first, the host's position after it.
    const std::string text =
        "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 58340.0\nEND_ENVIRONMENT\n"
        "BEGIN_FOCUS\n  Ship Stage\nEND_FOCUS\nBEGIN_SHIPS\n"
        "Stage:VantorCraft/vantor_stage\n  ENST 2 0\n  STATUS Orbiting Sun\n"
        "  RPOS 400000000000.000 5.000 -7.000\n  RVEL 1.0000 2.0000 3.0000\n"
        "  AROT 0.000000 0.000000 0.000000\n  PRPLEVEL 0:0.500000 1:1.000000\nEND\nEND_SHIPS\n";
    Simulation sim(VANTOR_TEST_ROOT);
    sim.LoadScenarioText(text);
    const auto s = sim.Sample("Stage");
    EXPECT_EQ(s.pos.x, 4e11);
    EXPECT_EQ(s.pos.z, -7.0);
    EXPECT_EQ(s.vel.y, 2.0);
    EXPECT_NEAR(stage_test::SolidMass(sim), 1005.9, 1e-9);
    EXPECT_EQ(ModuleValue(sim, "Stage", "ENST"), "2 0");
}

TEST(StageScenario, SaveLoadSaveIsStable)
{
    std::string first;
    {
        Simulation sim(VANTOR_TEST_ROOT); // one simulation at a time
        StageBlock block;
        block.extra = "  ENST 1 0\n";
        sim.LoadScenarioText(StageScenario(block));
        sim.SetFrameLength(0.02);
        sim.StepFor(1.0);
        first = sim.SaveScenarioText();
    }
    EXPECT_NE(first.find("  ENST 1 0\n"), std::string::npos) << first;
    Simulation again(VANTOR_TEST_ROOT);
    again.LoadScenarioText(first);
    EXPECT_EQ(again.SaveScenarioText(), first);
}

} // namespace
