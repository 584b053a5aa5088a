// Files that are no scenario at all through the real command (random bytes, UTF-16 and UTF-32,
// NUL bytes, stray lines): refused naming file and line, the file itself left as it was; and
// what stays allowed.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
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
