// vantor-bench's output as a user reads it: the summary leaves out what this run did not
// measure, and colour codes reach a terminal only, never a pipe or a NO_COLOR terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/common/vantor_command.h"

namespace {

const std::string kBench = VANTOR_BENCH_EXE;
// Two quick benchmarks: one figure of the summary measured, the others not.
const std::vector<std::string> kQuick = {kBench, "--benchmark_filter=HudPageRecorder|Frame/null_vessel",
                                         "--benchmark_min_time=0.01"};

bool HasColour(const std::string &text)
{
    return text.find('\033') != std::string::npos;
}

TEST(BenchOutput, TheSummaryLeavesOutWhatWasNotMeasured)
{
    const vantor_test::CommandResult r = vantor_test::RunCommand(kQuick);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n  HUD page into the recorder "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("-1000000"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("probe frame (cruise)"), std::string::npos) << "its probe frame was not measured";
    EXPECT_EQ(r.out.find("Perihelion pass"), std::string::npos) << r.out;
    // A filter that measures none of them says so.
    const vantor_test::CommandResult none = vantor_test::RunCommand(
        {kBench, "--benchmark_filter=SunPointingKernel", "--benchmark_min_time=0.01"});
    ASSERT_EQ(none.status, 0) << none.err;
    EXPECT_NE(none.out.find("no figure of the summary was measured"), std::string::npos) << none.out;
}

TEST(BenchOutput, ColourOnlyOnATerminalWithoutNoColor)
{
    // A pipe (the scratch file of the command's stdout): no colour, whatever TERM says.
    vantor_test::CommandOptions term;
    term.env = {{"TERM", "xterm-256color"}};
    const vantor_test::CommandResult piped = vantor_test::RunCommand(kQuick, term);
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_FALSE(HasColour(piped.out + piped.err)) << piped.out;

    if (std::system("command -v script >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "script (util-linux) is not installed";
    std::string line;
    for (const std::string &a : kQuick)
        line += "'" + a + "' ";
    // On a terminal (script gives it one), colour unless NO_COLOR is set.
    const vantor_test::CommandResult tty = vantor_test::RunCommand(
        {"/usr/bin/env", "TERM=xterm-256color", "script", "-qfec", line, "/dev/null"});
    ASSERT_EQ(tty.status, 0) << tty.err;
    EXPECT_TRUE(HasColour(tty.out)) << tty.out;
    const vantor_test::CommandResult plain = vantor_test::RunCommand(
        {"/usr/bin/env", "TERM=xterm-256color", "NO_COLOR=1", "script", "-qfec", line, "/dev/null"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_FALSE(HasColour(plain.out)) << plain.out;
    EXPECT_NE(plain.out.find("HUD page into the recorder"), std::string::npos) << plain.out;
}

} // namespace
