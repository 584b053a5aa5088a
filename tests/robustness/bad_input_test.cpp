// Bad scenario input for the simulator's own lines, through the real command: a clear
// error naming file and line, exit status 2, and no output file written or truncated.
// And a save that fails leaves the scenario that was there.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "tests/common/vantor_command.h"
#include "tests/common/vantor_test_util.h"

namespace fs = std::filesystem;
using vantor_test::ReadFile;
using vantor_test::RunSim;
using vantor_test::WriteFile;

namespace {

// Line 12 is the one a case replaces (the stage hands every line but ENST to the host).
std::string Scenario(const std::string &env_line, const std::string &ship_line)
{
    return "BEGIN_ENVIRONMENT\n" // 1
           "  System Sol\n"      // 2
           "  " +
           env_line +
           "\n"                              // 3
           "END_ENVIRONMENT\n"               // 4
           "BEGIN_FOCUS\n"                   // 5
           "  Ship S\n"                      // 6
           "END_FOCUS\n"                     // 7
           "BEGIN_SHIPS\n"                   // 8
           "S:VantorCraft/vantor_stage\n"    // 9
           "  STATUS Orbiting Sun\n"         // 10
           "  RPOS 149597870700.0 0.0 0.0\n" // 11
           "  " +
           ship_line +
           "\n"           // 12
           "  ENST 0 0\n" // 13
           "END\n"        // 14
           "END_SHIPS\n"; // 15
}

struct BadCase {
    const char *env_line;
    const char *ship_line;
    int line;          // the line the error must name
    const char *value; // text the error must quote
};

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
    WriteFile(scn, Scenario(c.env_line, c.ship_line));
    const std::string old_text = "an older scenario that must survive\n";
    WriteFile(dir / "out.scn", old_text);

    const auto r = RunSim({"run", scn.string(), "--root", VANTOR_TEST_ROOT, "--steps", "5", "--quiet",
                           "--save", (dir / "out.scn").string(), "--hud", (dir / "hud.txt").string(),
                           "--telemetry", (dir / "tm").string()});

    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(scn.string() + ":" + std::to_string(c.line) + ":"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.value), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir / "out.scn"), old_text);
    EXPECT_FALSE(fs::exists(dir / "hud.txt"));
    EXPECT_TRUE(!fs::exists(dir / "tm") || fs::is_empty(dir / "tm"));
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(HostLines, BadInput, ::testing::ValuesIn(kBadCases),
                         [](const auto &info) { return "row" + std::to_string(info.index); });

// Structural faults of the file itself, each with the line it must name.
struct StructureCase {
    const char *text;
    int line;
    const char *value;
};

const StructureCase kStructureCases[] = {
    {"BEGIN_SHIPS\nS:VantorCraft/vantor_stage\n  RPOS 1e11 0 0\nEND_SHIPS\n", 2,
     "S:VantorCraft/vantor_stage"},
    {"BEGIN_SHIPS\nS:VantorCraft/vantor_stage\nEND\n", 1, "BEGIN_SHIPS"},
    {"BEGIN_SHIPS\nS VantorCraft/vantor_stage\nEND\nEND_SHIPS\n", 2, "S VantorCraft/vantor_stage"},
    {"BEGIN_SHIPS\nS:VantorCraft/vantor_stage\nEND\nS:VantorCraft/vantor_stage\nEND\nEND_SHIPS\n", 4, "S"},
    {"BEGIN_SHIPS\nS:NoSuch/vessel\nEND\nEND_SHIPS\n", 2, "Config/Vessels/NoSuch/vessel.cfg"},
    {"BEGIN_SHIPS\nS:../../etc/passwd\nEND\nEND_SHIPS\n", 2, "../../etc/passwd"},
    {"BEGIN_FOCUS\n  Ship Nobody\nEND_FOCUS\nBEGIN_SHIPS\nS:VantorCraft/vantor_stage\nEND\nEND_SHIPS\n", 2,
     "Nobody"},
    {"BEGIN_ENVIRONMENT\n  System Alpha\nEND_ENVIRONMENT\n", 2, "Alpha"},
};

class BadStructure : public ::testing::TestWithParam<StructureCase> {};

TEST_P(BadStructure, NamesFileAndLineExitsTwoAndWritesNothing)
{
    const StructureCase &c = GetParam();
    const fs::path dir = vantor_test::FreshTestDir("vantor_robust_");
    const fs::path scn = dir / "bad.scn";
    WriteFile(scn, c.text);
    const std::string old_text = "an older scenario that must survive\n";
    WriteFile(dir / "out.scn", old_text);

    const auto r = RunSim({"run", scn.string(), "--root", VANTOR_TEST_ROOT, "--steps", "1", "--quiet",
                           "--save", (dir / "out.scn").string()});

    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(scn.string() + ":" + std::to_string(c.line) + ":"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.value), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir / "out.scn"), old_text);
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Structure, BadStructure, ::testing::ValuesIn(kStructureCases),
                         [](const auto &info) { return "row" + std::to_string(info.index); });

TEST(SafeSave, AFailedSaveLeavesTheOldScenarioAndNoTemporaryFile)
{
    const fs::path dir = vantor_test::FreshTestDir("vantor_robust_");
    const fs::path scn = dir / "good.scn";
    WriteFile(scn, Scenario("Date MJD 60000", "RVEL 0 0 29780"));
    // Longer than the limit below, so the old file is not merely a prefix of a new one.
    const std::string old_text(4096, 'x');
    WriteFile(dir / "out.scn", old_text);

    // Writes beyond 256 bytes fail: the scenario (well over 256 bytes) cannot be written.
    vantor_test::CommandOptions small;
    small.file_size_limit = 256;
    const auto r = RunSim({"run", scn.string(), "--root", VANTOR_TEST_ROOT, "--steps", "2", "--quiet",
                           "--save", (dir / "out.scn").string()},
                          small);

    // A write that fails while running: exit status 1.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("out.scn"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir / "out.scn"), old_text);
    for (const auto &e : fs::directory_iterator(dir))
        EXPECT_TRUE(e.path().filename() == "good.scn" || e.path().filename() == "out.scn") << e.path();
    fs::remove_all(dir);
}

TEST(SafeSave, ASaveReplacesTheOldScenarioWhole)
{
    const fs::path dir = vantor_test::FreshTestDir("vantor_robust_");
    const fs::path scn = dir / "good.scn";
    WriteFile(scn, Scenario("Date MJD 60000", "RVEL 0 0 29780"));
    WriteFile(dir / "out.scn", std::string(100000, 'x'));

    const auto r = RunSim({"run", scn.string(), "--root", VANTOR_TEST_ROOT, "--steps", "0", "--quiet",
                           "--save", (dir / "out.scn").string()});

    ASSERT_EQ(r.status, 0) << r.err;
    const std::string saved = ReadFile(dir / "out.scn");
    EXPECT_EQ(saved.find('x' + std::string(10, 'x')), std::string::npos);
    EXPECT_NE(saved.find("  ENST 0 0\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.substr(saved.size() - 10), "END_SHIPS\n");
    fs::remove_all(dir);
}

} // namespace

namespace {

// A small scenario that flies: the stage alone.
const std::string kGoodBody = "BEGIN_SHIPS\nS:VantorCraft/vantor_stage\n  STATUS Orbiting Sun\n"
                              "  RPOS 149597870700.0 0.0 0.0\n  ENST 0 0\nEND\nEND_SHIPS\n";

std::string RandomBytes(size_t n)
{
    std::mt19937 gen(14);
    std::string out(n, '\0');
    for (char &c : out)
        c = static_cast<char>(gen() & 0xff);
    return out;
}

std::string Utf16Le(const std::string &ascii)
{
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

struct NotAScenarioCase {
    const char *name;
    std::string text;
    int line;          // the line the error must name; 0 any
    const char *value; // text the error must hold
};

std::vector<NotAScenarioCase> NotAScenarioCases()
{
    return {
        {"random_megabyte", RandomBytes(1 << 20), 0, "not a scenario"},
        {"utf16_with_mark", Utf16Le(kGoodBody), 1, "UTF-16"},
        {"utf16_big_endian_mark", "\xFE\xFF" + std::string("\0B", 2), 1, "UTF-16"},
        {"utf32_with_mark", std::string("\xFF\xFE\0\0", 4) + std::string("B\0\0\0", 4), 1, "UTF-32"},
        {"utf32_big_endian_mark", std::string("\0\0\xFE\xFF", 4), 1, "UTF-32"},
        {"utf16_without_mark", Utf16Le(kGoodBody).substr(2), 1, "NUL"},
        {"nul_bytes", std::string(4096, '\0'), 1, "NUL"},
        {"nul_in_module_line",
         "BEGIN_SHIPS\nS:VantorCraft/vantor_stage\n  STATUS Orbiting Sun\n  ENST 1" + std::string(1, '\0') +
             " 0\nEND\nEND_SHIPS\n",
         4, "NUL byte at column 9"},
        {"nul_in_description", "BEGIN_DESC\nab" + std::string(1, '\0') + "c\nEND_DESC\n" + kGoodBody, 2,
         "NUL"},
        {"stray_top_level_line", "\n\nhello\n" + kGoodBody, 3, "\"hello\""},
        {"stray_line_after_sections", kGoodBody + "\n  Ship S\n", 9, "\"Ship S\""},
        {"stray_end_line", kGoodBody + "END_SHIPS\n", 8, "\"END_SHIPS\""},
        {"binary_line_quoted_escaped", "\x01\x02garbage\x7f\n" + kGoodBody, 1, "\\x01\\x02garbage\\x7f"},
    };
}

void PrintTo(const NotAScenarioCase &c, std::ostream *os)
{
    *os << c.name;
}

class NotAScenario : public ::testing::TestWithParam<NotAScenarioCase> {};

// Saving onto the file read: it must come out of the refused run byte for byte.
TEST_P(NotAScenario, IsRefusedNamingFileAndLineAndTheFileIsLeftAsItWas)
{
    const NotAScenarioCase &c = GetParam();
    const fs::path dir = vantor_test::FreshTestDir("vantor_robust_");
    const fs::path scn = dir / "in.scn";
    WriteFile(scn, c.text);

    const auto r = RunSim({"run", scn.string(), "--root", VANTOR_TEST_ROOT, "--steps", "1", "--quiet",
                           "--save", scn.string(), "--telemetry", (dir / "tm").string()});

    EXPECT_EQ(r.status, 2) << r.err;
    const std::string at = scn.string() + ":";
    const size_t pos = r.err.find(at);
    ASSERT_NE(pos, std::string::npos) << r.err;
    if (c.line > 0)
        EXPECT_EQ(r.err.substr(pos + at.size(), std::to_string(c.line).size() + 1),
                  std::to_string(c.line) + ":")
            << r.err;
    else
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(r.err[pos + at.size()]))) << r.err;
    EXPECT_NE(r.err.find(c.value), std::string::npos) << r.err;
    EXPECT_LT(r.err.size(), 1000u) << "the message quotes a bounded part of the line";
    EXPECT_EQ(ReadFile(scn), c.text);
    EXPECT_TRUE(!fs::exists(dir / "tm") || fs::is_empty(dir / "tm"));
    for (const auto &e : fs::directory_iterator(dir))
        EXPECT_TRUE(e.path().filename() == "in.scn" || e.path().filename() == "tm") << e.path();
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Files, NotAScenario, ::testing::ValuesIn(NotAScenarioCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// What stays allowed: a UTF-8 byte-order mark, blank lines anywhere at the top level, CR LF
// line ends, and sections this host does not know, written back as they stand.
TEST(NotAScenario, MarkBlankLinesAndUnknownSectionsStillLoad)
{
    const fs::path dir = vantor_test::FreshTestDir("vantor_robust_");
    const fs::path scn = dir / "in.scn";
    const std::string unknown = "BEGIN_CAMERA\n  TARGET S\n  free text \xE9\nEND_CAMERA\n";
    WriteFile(scn, "\xEF\xBB\xBF\n  \n\t\n" + unknown + "\r\n\r\n" + kGoodBody + "\n\n");

    const auto r = RunSim({"run", scn.string(), "--root", VANTOR_TEST_ROOT, "--steps", "1", "--quiet",
                           "--save", (dir / "out.scn").string()});

    ASSERT_EQ(r.status, 0) << r.err;
    const std::string saved = ReadFile(dir / "out.scn");
    EXPECT_NE(saved.find(unknown), std::string::npos) << saved;
    EXPECT_NE(saved.find("S:VantorCraft/vantor_stage\n"), std::string::npos) << saved;
    EXPECT_FALSE(saved.starts_with("\xEF\xBB\xBF")) << saved;
    // And what was written reads back to itself.
    const auto again = RunSim({"run", (dir / "out.scn").string(), "--root", VANTOR_TEST_ROOT, "--steps", "0",
                               "--quiet", "--save", (dir / "again.scn").string()});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(ReadFile(dir / "again.scn"), saved);
    fs::remove_all(dir);
}

} // namespace
