// What a sweep says of its cases: a line added only when asked for, a sweep without any
// result no success, one output that cannot be read leaving the others, the progress bar and
// the summary counting cases without a result and failed probes apart, --quiet.
#include <sstream>

#include "tests/sweep/sweep_fixture.h"

namespace vantor::sweep_test {
namespace {

std::vector<std::string> Fields(const std::string &record)
{
    std::vector<std::string> f;
    std::stringstream s(record);
    for (std::string x; std::getline(s, x, ',');)
        f.push_back(x);
    if (!record.empty() && record.back() == ',') f.push_back("");
    return f;
}

std::vector<std::string> Rows(const fs::path &csv)
{
    std::vector<std::string> rows = vantor_test::Lines(vantor_test::ReadFile(csv));
    for (std::string &r : rows)
        if (!r.empty() && r.back() == '\r') r.pop_back();
    return rows;
}

std::string Sweep(const std::string &more)
{
    return "[base]\nscenario = \"" + BaseScenario() + "\"\n[run]\nwarp = 100\nevery = 2\nuntil = 600\n" +
           more;
}

TEST_F(SweepTest, ALineTheVesselLacksIsAddedOnlyWhenTheSweepSaysSo)
{
    vantor_test::WriteFile(
        dir / "add.toml",
        Sweep("[[parameter]]\nname = \"level\"\nvalues = [0]\n"
              "[[set]]\nvessel = \"VantorCraft\"\nline = \"THLEVEL\"\nadd = true\n"
              "value = \"0:{level}\"\n"
              "[[output]]\nname = \"bus_K\"\nvessel = \"VantorCraft\"\nfinal = \"KROT_4\"\n"));
    const Result r = Sim("add.toml --out out --keep");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string scn = vantor_test::ReadFile(dir / "out/cases/0001/case.scn");
    EXPECT_NE(scn.find("  KROT 0 0 0 293.0000 1632.0000\n  THLEVEL 0:0\nEND\n"), std::string::npos) << scn;
    EXPECT_TRUE(Rows(dir / "out/results.csv").at(1).ends_with(",ok,"));
}

TEST_F(SweepTest, ASweepWithoutAnyResultExitsOneNamingTheFirstCause)
{
    // The script turns the focus to a vessel no case has: every flight is refused while it runs.
    vantor_test::WriteFile(dir / "focus.script", "0 focus VantorCraft\n");
    std::string text = Sweep("[[parameter]]\nname = \"who\"\nvalues = [\"Nobody\", \"Noone\"]\n"
                             "[[set]]\nscript_line = 1\nfield = 3\nvalue = \"{who}\"\n"
                             "[[output]]\nname = \"bus_K\"\nvessel = \"VantorCraft\"\nfinal = \"KROT_4\"\n");
    text.insert(text.find("[run]"), "script = \"focus.script\"\n");
    vantor_test::WriteFile(dir / "none.toml", text);
    const Result r = Sim("none.toml --out out");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(
        r.err.starts_with("vantor-sim: no case of the sweep gave a result; the first, case 1 (exit 2): "
                          "vantor-sim: cases/0001/case.script:1:"))
        << r.err;
    EXPECT_NE(r.err.find("every case's status: " + (dir / "out/results.csv").string()), std::string::npos)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
    const std::vector<std::string> rows = Rows(dir / "out/results.csv");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(Fields(rows[2]).at(3), "exit 2");
}

TEST_F(SweepTest, AnOutputThatCannotBeReadLeavesTheOthersOfItsCase)
{
    // The probe flies; a vessel no flight has yields no telemetry, whatever the others yield.
    vantor_test::WriteFile(
        dir / "ghost.toml",
        Sweep("[[parameter]]\nname = \"theta_deg\"\nvalues = [3]\n"
              "[[set]]\nvessel = \"VantorCraft\"\nline = \"AROT\"\nvalue = \"{theta_deg} 0 0\"\n"
              "[[output]]\nname = \"bus_K\"\nvessel = \"VantorCraft\"\nfinal = \"KROT_4\"\n"
              "[[output]]\nname = \"ghost_K\"\nvessel = \"Ghost\"\nfinal = \"KROT_4\"\n"
              "[[output]]\nname = \"failed\"\nvessel = \"VantorCraft\"\nsaved = \"KROT\"\n"));
    const Result r = Sim("ghost.toml --out out");
    EXPECT_EQ(r.status, 1) << r.err;
    const std::vector<std::string> f = Fields(Rows(dir / "out/results.csv").at(1));
    ASSERT_EQ(f.size(), 7u);
    char *end = nullptr;
    std::strtod(f[2].c_str(), &end);
    EXPECT_TRUE(!f[2].empty() && *end == '\0') << "the probe's own output: " << f[2];
    EXPECT_EQ(f[3], "");
    EXPECT_EQ(f[4], "0");
    EXPECT_EQ(f[5], "error");
    EXPECT_EQ(f[6], "\"output ghost_K: no telemetry of vessel \"\"Ghost\"\"\"")
        << "quoted as RFC 4180 has it";
}

TEST_F(SweepTest, QuietLeavesErrorsOnlyAndTheSummaryCountsFailedProbesApart)
{
    vantor_test::WriteFile(dir / "small.toml", SmallSweep());
    Result r = Sim("small.toml --out quiet");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    // Without --quiet: the summary, the probes that failed (the boundary output) counted apart
    // from the cases without a result.
    r = Shell("vantor-sim sweep --root " + ShellQuote(VANTOR_TEST_ROOT) + " small.toml --out loud", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    size_t failed = 0;
    const std::vector<std::string> rows = Rows(dir / "loud/results.csv");
    for (size_t k = 1; k < rows.size(); ++k)
        failed += Fields(rows[k]).at(4) == "1";
    ASSERT_GT(failed, 0u);
    EXPECT_EQ(r.out, "4 cases, 0 without a result, failed: " + std::to_string(failed) + ": " +
                         (dir / "loud/results.csv").string() + "\n");
}

TEST_F(SweepTest, TheProgressBarOnATerminalCountsCasesWithoutAResultAndFailedProbes)
{
    if (Shell("command -v script", dir).status != 0) GTEST_SKIP() << "script (util-linux) is not installed";
    // Long enough for the bar, shown after a second: one case after the other.
    std::string text = SmallSweep();
    text.replace(text.find("until = 1800"), 12, "until = 20000");
    vantor_test::WriteFile(dir / "slow.toml", text);
    // `script` gives the sweep a terminal; what it drew lands in the typescript.
    const Result r = Shell("script -qfec " +
                               ShellQuote("vantor-sim sweep --root " + ShellQuote(VANTOR_TEST_ROOT) +
                                          " slow.toml --out out --jobs 1") +
                               " typescript",
                           dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string drawn = vantor_test::ReadFile(dir / "typescript");
    EXPECT_NE(drawn.find(" cases, 0 without a result, failed: "), std::string::npos) << drawn;
    EXPECT_NE(drawn.find(" left"), std::string::npos) << drawn;
    EXPECT_EQ(drawn.find(" failed, "), std::string::npos)
        << "no count of failed cases that are not: " << drawn;
}

} // namespace
} // namespace vantor::sweep_test
