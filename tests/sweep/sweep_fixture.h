// Helpers of the sweep tests: a scratch folder per test, the command run through a shell with
// its output kept, and a small sweep of the bundled pointing-loss flight.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/vantor_test_util.h"

namespace vantor::sweep_test {

namespace fs = std::filesystem;

inline std::string ShellQuote(const std::string &s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct Result {
    int status = -1;
    std::string out, err;
};

// A shell command line in `cwd` with the build's vantor-sim first on the PATH.
inline Result Shell(const std::string &command, const fs::path &cwd)
{
    const fs::path out = cwd / ".stdout", err = cwd / ".stderr";
    const std::string cmd = "cd " + ShellQuote(cwd.string()) +
                            " || exit 1; export PATH=" + ShellQuote(VANTOR_BIN_DIR) + ":\"$PATH\"; { " +
                            command + "; } >" + ShellQuote(out.string()) + " 2>" + ShellQuote(err.string());
    const int raw = std::system(cmd.c_str());
    Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, vantor_test::ReadFile(out), vantor_test::ReadFile(err)};
    fs::remove(out);
    fs::remove(err);
    return r;
}

// The bundled flight's base files, from the staged tree.
inline std::string BaseScenario()
{
    return (fs::path(VANTOR_TEST_ROOT) / "Sweeps/Vantor/PointingLoss.scn").string();
}
inline std::string BaseScript()
{
    return (fs::path(VANTOR_TEST_ROOT) / "Sweeps/Vantor/PointingLoss.script").string();
}

// Two angles by two outages, flown for half an hour: only 60 deg for 1200 s fails.
inline std::string SmallSweep()
{
    return "[base]\nscenario = \"" + BaseScenario() + "\"\nscript = \"" + BaseScript() + "\"\n" +
           R"([run]
warp = 100
every = 2
until = 1800
time_limit = 60
[[parameter]]
name = "theta_deg"
values = [3, 60]
[[parameter]]
name = "outage_s"
values = [600, 1200]
[[set]]
vessel = "VantorCraft"
line = "AROT"
value = "{theta_deg} 0 0"
[[set]]
script_line = 5
field = 1
value = "{outage_s}"
[[output]]
name = "bus_peak_K"
vessel = "VantorCraft"
peak = "KROT_4"
[[output]]
name = "failed"
vessel = "VantorCraft"
saved = "KROT"
[[output]]
name = "failure_t_s"
vessel = "VantorCraft"
event = "KROT_1"
[emit]
cases_per_chunk = 1
[plot]
boundary = "failed"
)";
}

class SweepTest : public ::testing::Test {
protected:
    void SetUp() override { dir = vantor_test::FreshTestDir("vantor_sweep_"); }
    void TearDown() override
    {
        if (!HasFailure()) fs::remove_all(dir);
    }
    Result Sim(const std::string &args) const
    {
        return Shell("vantor-sim sweep --root " + ShellQuote(VANTOR_TEST_ROOT) + " --quiet " + args, dir);
    }
    // The files of a results folder that must be the same bytes: the tables and the plots.
    static std::vector<std::string> ResultFiles(const fs::path &folder)
    {
        std::vector<std::string> files{"results.csv", "cases.csv"};
        for (const auto &e : fs::directory_iterator(folder / "plots"))
            files.push_back("plots/" + e.path().filename().string());
        std::sort(files.begin(), files.end());
        return files;
    }
    static void ExpectSameResults(const fs::path &a, const fs::path &b)
    {
        ASSERT_EQ(ResultFiles(a), ResultFiles(b));
        for (const std::string &f : ResultFiles(a))
            EXPECT_EQ(vantor_test::ReadFile(a / f), vantor_test::ReadFile(b / f)) << f;
    }
    fs::path dir;
};

} // namespace vantor::sweep_test
