// The stage's part of the mission through the vantor-sim command: light the motor, burn
// out, release the probe, hand it the focus and turn it to the Sun.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "tests/stage/stage_test_util.h"

namespace {

namespace fs = std::filesystem;

using vantor_test::ReadFile;

// The lines of one vessel's block, from its "name:class" line to its END.
std::string Block(const std::string &scn, const std::string &header)
{
    const auto start = scn.find("\n" + header + "\n");
    if (start == std::string::npos) return "";
    const auto end = scn.find("\nEND\n", start + 1);
    return scn.substr(start + 1, end == std::string::npos ? std::string::npos : end - start);
}

TEST(StageMission, ScriptedBurnReleaseAndSunPointing)
{
    const fs::path exe = VANTOR_SIM_EXE;
    if (!fs::exists(exe)) GTEST_SKIP() << "no " << exe;
    const fs::path dir = fs::temp_directory_path() / ("vantor-stage-mission-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        std::ofstream(dir / "stage.scn") << stage_test::StageScenario({});
        // The throttle goes back to 0 after lighting: the motor burns on regardless
        // (about 84 s at full thrust).
        std::ofstream(dir / "mission.txt") << "# light, burn out, release, turn the probe to the Sun\n"
                                              "0 thrust MAIN 1\n"
                                              "1 thrust MAIN 0\n"
                                              "86 key J\n"
                                              "86 focus VantorCraft\n"
                                              "86 key B\n";
    }
    const std::string cmd = "'" + exe.string() + "' run '" + (dir / "stage.scn").string() + "' --root '" +
                            VANTOR_TEST_ROOT + "' --script '" + (dir / "mission.txt").string() +
                            "' --until 88 --quiet --save '" + (dir / "out.scn").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    const std::string out = ReadFile(dir / "out.scn");
    const std::string stage = Block(out, "Stage:VantorCraft/vantor_stage");
    const std::string probe = Block(out, "VantorCraft:VantorCraft/vantor_craft");
    ASSERT_FALSE(stage.empty()) << out;
    ASSERT_FALSE(probe.empty()) << out;
    EXPECT_NE(stage.find("\n  ENST 2 1\n"), std::string::npos) << stage;
    EXPECT_NE(probe.find("\n  SOLP "), std::string::npos) << probe;
    EXPECT_NE(probe.find("\n  LDMA "), std::string::npos) << probe;
    // KROT: failure, kill-rotation, Sun pointing (switched on by B), temperatures.
    EXPECT_NE(probe.find("\n  KROT 0 0 1 "), std::string::npos) << probe;
    EXPECT_NE(out.find("Ship VantorCraft"), std::string::npos);
    fs::remove_all(dir);
}

} // namespace
