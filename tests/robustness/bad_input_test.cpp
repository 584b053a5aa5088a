// Bad values in the simulator's own scenario lines, through the real command: a clear error
// naming file, line and value, exit status 2, and no output file written or truncated.
#include <gtest/gtest.h>

#include <string>

#include "tests/common/vantor_command.h"
#include "tests/common/vantor_test_util.h"
#include "tests/robustness/stage_scenario.h"

namespace fs = std::filesystem;
using robustness_test::StageScenario;
using vantor_test::ReadFile;
using vantor_test::RunSim;
using vantor_test::WriteFile;

namespace {

// Runs the command on a stage scenario with one bad line and checks that it refuses the file
// without touching any output. Each table row supplies an environment line and a ship line, one of
// them bad, plus the line number and text the error must contain. StageScenario puts the two into
// a full scenario, the fixture passes the row to the test body, and the body runs the command and
// inspects its status, stderr and files. The line numbers depend on the layout StageScenario
// produces: 3 for the environment line and 12 for the ship line.
struct BadCase {
    const char *env_line;
    const char *ship_line;
    int line;          // the line the error must name
    const char *value; // text the error must quote
};

// 1e999 and -1e400 are well-formed numbers but exceed the range of a double, so they are refused
// like inf. Where a line has no value to quote, as in a bare Date MJD, the line's own words are
// expected.
const BadCase kBadCases[] = {
    {"Date MJD 60000", "RPOS 1 2", 12, "1 2"},
    {"Date MJD 60000", "RPOS nan 0 0", 12, "nan 0 0"},
    {"Date MJD 60000", "RPOS 0 inf 0", 12, "0 inf 0"},
    {"Date MJD 60000", "RPOS 1e999 0 0", 12, "1e999"},
    {"Date MJD 60000", "RPOS 1.5x 0 0", 12, "1.5x"},
    {"Date MJD 60000", "RVEL 0 0 speed", 12, "speed"},
    {"Date MJD 60000", "RVEL -nan 0 0", 12, "-nan"},
    {"Date MJD 60000", "AROT 0 0 0 0", 12, "0 0 0 0"},
    {"Date MJD 60000", "AROT 0 -1e400 0", 12, "-1e400"},
    {"Date MJD 60000", "VROT infinity 0 0", 12, "infinity"},
    {"Date MJD 60000", "STATUS Orbiting Pluto", 12, "Orbiting Pluto"},
    {"Date MJD 60000", "STATUS Landed Earth", 12, "Landed Earth"},
    {"Date MJD 60000", "PRPLEVEL 0:nan", 12, "0:nan"},
    {"Date MJD 60000", "PRPLEVEL 0:1.5", 12, "0:1.5"},
    {"Date MJD 60000", "PRPLEVEL 9:0.5", 12, "9:0.5"},
    {"Date MJD 60000", "PRPLEVEL 0 0.5", 12, "0 0.5"},
    {"Date MJD 60000", "THLEVEL 0:inf", 12, "0:inf"},
    {"Date MJD 60000", "THLEVEL 0:-0.5", 12, "0:-0.5"},
    {"Date MJD nan", "RVEL 0 0 0", 3, "nan"},
    {"Date MJD 1e999", "RVEL 0 0 0", 3, "1e999"},
    {"Date MJD", "RVEL 0 0 0", 3, "Date MJD"},
    {"Date JD 2460000.5", "RVEL 0 0 0", 3, "JD"},
};

class BadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadInput, NamesFileAndLineExitsTwoAndWritesNothing)
{
    const BadCase &c = GetParam();
    const fs::path dir = vantor_test::FreshTestDir("vantor_robust_");
    const fs::path scn = dir / "bad.scn";
    WriteFile(scn, StageScenario(c.env_line, c.ship_line));
    const std::string old_text = "an older scenario that must survive\n";
    // The save target exists beforehand, so opening it for writing too early would show up as lost
    // text.
    WriteFile(dir / "out.scn", old_text);

    const auto r = RunSim({"run", scn.string(), "--root", VANTOR_TEST_ROOT, "--steps", "5", "--quiet",
                           "--save", (dir / "out.scn").string(), "--hud", (dir / "hud.txt").string(),
                           "--telemetry", (dir / "tm").string()});

    EXPECT_EQ(r.status, 2) << r.err;
    // The closing colon makes the line number match whole: 12 is not satisfied by 120.
    EXPECT_NE(r.err.find(scn.string() + ":" + std::to_string(c.line) + ":"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.value), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir / "out.scn"), old_text);
    EXPECT_FALSE(fs::exists(dir / "hud.txt"));
    // Creating the telemetry directory is allowed, but no file may appear in it.
    EXPECT_TRUE(!fs::exists(dir / "tm") || fs::is_empty(dir / "tm"));
    fs::remove_all(dir);
}

// Test names allow only letters, digits and underscores, so rows are named by index: row0 is the
// first, row18 the first bad date. Inserting a row renames those after it.
INSTANTIATE_TEST_SUITE_P(HostLines, BadInput, ::testing::ValuesIn(kBadCases),
                         [](const auto &info) { return "row" + std::to_string(info.index); });

} // namespace
