// The probe's scenario lines through the host's reader and writer, and the shared line
// helpers as kernels.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>

#include "probe/core/scenario_lines.h"
#include "probe/craft/craft_lines.h"
#include "tests/probe/probe_test_util.h"

using namespace vantor::craft;
using namespace vantor::probe;
using probe_test::kAU;
using probe_test::Lines;
using probe_test::ProbeWith;
using vantor::sim::Simulation;

namespace {

// The block holds none of the three module lines, so the values are the defaults: zeros, and 293 K
// for both KROT temperatures. The order is checked in the module's own list and again in the saved
// text, by comparing find positions.
TEST(ScenarioLines, DefaultLinesAfterTheHostsInOrder)
{
    auto sim = ProbeWith("");
    const auto lines = sim->ModuleLines("Probe");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], (std::pair<std::string, std::string>{"SOLP", "0 0.0000 0 0.0000 0 0.0000"}));
    EXPECT_EQ(lines[1], (std::pair<std::string, std::string>{"LDMA", "0 0.0000 0 0.0000"}));
    EXPECT_EQ(lines[2], (std::pair<std::string, std::string>{"KROT", "0 0 0 293.0000 293.0000"}));
    const std::string text = sim->SaveScenarioText();
    const auto navfreq = text.find("  NAVFREQ"), solp = text.find("  SOLP 0 0.0000"),
               ldma = text.find("  LDMA"), krot = text.find("  KROT 0 0 0 293.0000 293.0000"),
               end = text.find("END\n", solp);
    // A failed find gives npos, the largest value, so without this stop a missing SOLP line would
    // still pass the first comparison below.
    ASSERT_NE(solp, std::string::npos) << text;
    EXPECT_LT(navfreq, solp); // the host's last line
    EXPECT_LT(solp, ldma);
    EXPECT_LT(ldma, krot);
    EXPECT_LT(krot, end);
}

// Each case compares all three written values, so a line that disturbs another line's record fails
// too.
TEST(ScenarioLines, ReadingRules)
{
    // What the module read, as it writes it back: the text, so that the rules are checked
    // by no reader of the tests' own.
    struct Case {
        const char *what;
        std::string lines;
        const char *solp, *ldma, *krot;
    };
    // The values written back for a record that a case leaves at its defaults.
    const char *s0 = "0 0.0000 0 0.0000 0 0.0000", *l0 = "0 0.0000 0 0.0000", *k0 = "0 0 0 293.0000 293.0000";
    // Fields are read one after another from whatever follows the four key letters. "SOLPS 2 0.5"
    // leaves "S 2 0.5", which fails at once and changes nothing, while "LDMA1 0.5" leaves "1 0.5"
    // and sets two fields. In "SOLP 2.5 0 1" the integer takes 2, the next number takes the
    // remaining .5, and 0 and 1 fill the following two. With two SOLP lines, the second replaces
    // only the first two fields, and 3 0.3 1 0.4 stay from the first.
    const Case cases[] = {
        {"lower case", "  solp 2 0.7312 0 0.2500 1 0.4000\n", "2 0.7312 0 0.2500 1 0.4000", l0, k0},
        {"mixed case and tabs", "  Ldma\t1\t0.5\t2  1\n", s0, "1 0.5000 2 1.0000", k0},
        {"a short line sets what it has", "  SOLP 1\n", "1 0.0000 0 0.0000 0 0.0000", l0, k0},
        {"the key alone", "  KROT\n", s0, l0, k0},
        {"a longer word reads from its fifth character", "  SOLPS 2 0.5\n  LDMA1 0.5\n", s0,
         "1 0.5000 0 0.0000", k0},
        {"an unreadable field ends the line", "  LDMA 1 x 2 0.5\n", s0, "1 0.0000 0 0.0000", k0},
        {"text after the last field is ignored", "  KROT 0 1 0 300 301 7 8 junk\n", s0, l0,
         "0 1 0 300.0000 301.0000"},
        {"the later line wins for what it supplies", "  SOLP 1 0.2 3 0.3 1 0.4\n  SOLP 2 0.9\n",
         "2 0.9000 3 0.3000 1 0.4000", l0, k0},
        {"a failure alone", "  KROT 1 0 0 600.0000 400.0000\n", s0, l0, "2 0 0 600.0000 400.0000"},
        // Numbers that are not finite count as unreadable.
        {"nan", "  KROT 0 1 1 nan 300\n", s0, l0, "0 1 1 293.0000 293.0000"},
        {"infinity", "  SOLP 1 inf 0 0.5\n", "1 0.0000 0 0.0000 0 0.0000", l0, k0},
        {"overflowing double", "  SOLP 1 1e999 0 0.5\n", "1 0.0000 0 0.0000 0 0.0000", l0, k0},
        {"integer beyond int", "  SOLP 1 0.5 99999999999 0.5\n", "1 0.5000 0 0.0000 0 0.0000", l0, k0},
        // Loaded temperatures are kept inside 0 .. 1000000 K.
        {"temperatures clamped", "  KROT 0 0 0 -50 2e6\n", s0, l0, "0 0 0 0.0000 1000000.0000"},
        {"an integer read like %d", "  SOLP 2.5 0 1\n", "2 0.5000 0 1.0000 0 0.0000", l0, k0},
        {"four-decimal rounding", "  KROT 0 0 0 293.123456 400.00004\n", s0, l0, "0 0 0 293.1235 400.0000"},
    };
    for (const Case &c : cases) {
        // Declared inside the loop so that each simulation is gone before the next one is made.
        auto sim = ProbeWith(c.lines);
        EXPECT_EQ(vantor_test::ModuleValue(*sim, "Probe", "SOLP"), c.solp) << c.what;
        EXPECT_EQ(vantor_test::ModuleValue(*sim, "Probe", "LDMA"), c.ldma) << c.what;
        EXPECT_EQ(vantor_test::ModuleValue(*sim, "Probe", "KROT"), c.krot) << c.what;
    }
}

TEST(ScenarioLines, OtherLinesGoToTheHost)
{
    // Declared before the simulation so that it outlives the sink, which holds a reference to it.
    std::vector<std::string> warnings;
    auto sim = probe_test::MakeSim();
    // Set before loading, because the warning counted below is raised while the scenario is read.
    sim->SetWarningSink([&](const std::string &w) { warnings.push_back(w); });
    probe_test::ProbeBlock b;
    b.extra = "  PRPLEVEL 0:0.500000\n  SOL 1 2\n";
    sim->LoadScenarioText(probe_test::Scenario(b));
    EXPECT_NEAR(vantor_test::Propellant(*sim, "Probe"), 26.5, 1e-9);
    ASSERT_EQ(warnings.size(), 1u); // "SOL 1 2" is neither the probe's nor the host's
    // Had three letters been enough for the SOLP key, "SOL 1 2" would have set this status to 1.
    EXPECT_EQ(probe_test::Read(*sim).solp.panel_status, kPanelStowed);
}

TEST(ScenarioLines, SaveLoadSaveIsIdenticalMidDeployment)
{
    auto sim = probe_test::MakeSim();
    probe_test::ProbeBlock b;
    // The distance from the Sun is sqrt(0.04 + 0.01 + 0.04) = 0.3 AU, with the Sun off every axis.
    b.rpos = {0.2 * kAU, 0.1 * kAU, -0.2 * kAU};
    sim->LoadScenarioText(probe_test::Scenario(b));
    for (DWORD key : {OAPI_KEY_B, OAPI_KEY_G, OAPI_KEY_K, OAPI_KEY_V})
        sim->PressKey(key);
    // The time must be too short for any of the three movements to finish, yet one more second
    // must bring the antenna out. A change to the deployment rates can break either side.
    sim->StepFor(1.5);
    const std::string first = sim->SaveScenarioText();
    const Lines mid = probe_test::Read(*sim);
    EXPECT_EQ(mid.solp.panel_status, kPanelDeploying); // still deploying
    EXPECT_EQ(mid.solp.boom_status, kMoving);
    EXPECT_EQ(mid.ldma.antenna_status, kMoving);
    sim.reset(); // one simulation at a time

    auto again = probe_test::MakeSim();
    again->LoadScenarioText(first);
    // Saved before any step, since a step would move the deployments on and change the text.
    EXPECT_EQ(again->SaveScenarioText(), first);
    // And it goes on from where it stood.
    again->StepFor(1.0);
    // An antenna that started over on loading would still be moving, as 1.5 s was not enough
    // above.
    EXPECT_EQ(probe_test::Read(*again).ldma.antenna_status, kOut);
}

TEST(ScenarioLines, AbsurdValuesStayInsideTheValueBuffer)
{
    // 1e300 printed with four decimals is over 300 characters.
    auto sim = ProbeWith("  SOLP 2 1e300 0 1e300 2 1e300\n  LDMA 2 1e300 2 -1e300\n");
    for (const auto &[key, value] : sim->ModuleLines("Probe")) {
        // Strictly less, which leaves room for the terminating null.
        EXPECT_LT(value.size(), kScenarioValueSize) << key;
        // Only whole fields are written, so every number reads back as written.
        for (const char *p = value.c_str(); *p;) {
            char *end = nullptr;
            std::strtod(p, &end);
            // When strtod converts nothing it leaves end at p, so this must stop the test or the
            // loop would never finish.
            ASSERT_NE(end, p) << key << ": " << value;
            p = end;
            while (*p == ' ')
                ++p;
        }
    }
    const std::string saved = sim->SaveScenarioText();
    sim.reset();
    auto again = probe_test::MakeSim();
    EXPECT_NO_THROW(again->LoadScenarioText(saved));
    // The status is the first field of its line, so it survives when a later, overlong one is left
    // out.
    EXPECT_EQ(probe_test::Read(*again).solp.panel_status, kPanelDeployed);
}

// --- Kernels ---------------------------------------------------------------------------

TEST(ScenarioLines, KeyMatch)
{
    EXPECT_TRUE(ScenarioKeyIs("SOLP 1", "SOLP"));
    EXPECT_TRUE(ScenarioKeyIs("sOlP", "SOLP"));
    // A match needs only the key's letters at the start; what follows them is left to the field
    // reader.
    EXPECT_TRUE(ScenarioKeyIs("SOLPX", "SOLP"));
    EXPECT_FALSE(ScenarioKeyIs("SOL", "SOLP"));
    EXPECT_FALSE(ScenarioKeyIs("", "SOLP"));
    // Leading blanks are not skipped, so the caller has to pass the line without its indent.
    EXPECT_FALSE(ScenarioKeyIs(" SOLP", "SOLP"));
}

TEST(ScenarioLines, ScanStopsAtTheFirstUnreadableField)
{
    // The -1 marks a variable the scan has not written.
    int a = -1, c = -1;
    double b = -1, d = -1;
    EXPECT_EQ(ScanFields(" 3 0.25 7 1.5", a, b, c, d), 4);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 0.25);
    EXPECT_EQ(c, 7);
    EXPECT_EQ(d, 1.5);
    a = c = -1;
    b = d = -1;
    // The 4 is stored and counted. The nan is neither, and it ends the scan, so c keeps -1
    // although a readable 5 follows.
    EXPECT_EQ(ScanFields("4 nan 5 6", a, b, c, d), 1);
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(c, -1);
    // The lowest int is still accepted, and the hexadecimal form 0x1p2 is read as 1 x 2^2 = 4.
    EXPECT_EQ(ScanFields("-2147483648 0x1p2", a, b), 2);
    EXPECT_EQ(a, INT_MIN);
    EXPECT_EQ(b, 4.0);
    // One more than the largest int is refused, not wrapped round.
    EXPECT_EQ(ScanFields("2147483648", a), 0);
    EXPECT_EQ(ScanFields("", a), 0);
}

TEST(ScenarioLines, FormatKeepsWholeFields)
{
    char buf[kScenarioValueSize];
    // The return value is the text's length without the null: two digits, two six-character
    // numbers and three blanks make 17.
    EXPECT_EQ(FormatFields(
                  vantor::craft::LdmaLine{
                      .cover_status = 2, .cover_proc = 0.73126, .antenna_status = 1, .antenna_proc = 1.0},
                  buf),
              17);
    EXPECT_STREQ(buf, "2 0.7313 1 1.0000");
    const int n = FormatFields(
        vantor::craft::LdmaLine{
            .cover_status = 1, .cover_proc = 0.5, .antenna_status = 2, .antenna_proc = 1e300},
        buf);
    // The field that does not fit goes together with its separator, so no blank trails.
    EXPECT_STREQ(buf, "1 0.5000 2");
    EXPECT_EQ(n, 10);
    FieldWriter w(buf);
    w.Write(7);
    w.Write(1e250); // 256 characters
    w.Write(3);     // nothing after a field left out
    EXPECT_LT(w.Length(), static_cast<int>(kScenarioValueSize));
    EXPECT_STREQ(buf, "7");
    // Up to the last character the buffer holds, and not one more.
    FieldWriter full(buf);
    for (int i = 0; i < 127; ++i)
        full.Write(i % 10);
    // 127 digits and the 126 blanks between them.
    EXPECT_EQ(full.Length(), 253);
    full.Write(5);
    EXPECT_EQ(full.Length(), 255);
    // Another blank and digit would need 257 characters, so the length stays at 255, which with
    // the null fills the buffer.
    full.Write(5);
    EXPECT_EQ(full.Length(), 255);
}

} // namespace
