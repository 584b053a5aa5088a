// Helpers of the sweep tests: a scratch folder per test, the command run through a shell with
// its output kept, and a small sweep of the bundled pointing-loss flight.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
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

// A shell command started in the background in `cwd` as Shell runs one; the command is exec'd,
// so that the process is the command's own (its PID is the one it writes into a lock).
class Background {
public:
    Background(const std::string &command, const fs::path &cwd)
        : out_(Scratch("stdout")), err_(Scratch("stderr"))
    {
        const std::string cmd = "cd " + ShellQuote(cwd.string()) +
                                " || exit 1; export PATH=" + ShellQuote(VANTOR_BIN_DIR) +
                                ":\"$PATH\"; exec " + command + " >" + ShellQuote(out_.string()) + " 2>" +
                                ShellQuote(err_.string());
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
    }
    ~Background()
    {
        if (pid_ > 0 && !done_) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
    }
    pid_t Pid() const { return pid_; }
    // Its exit status (128 + N when killed by signal N), stdout and stderr.
    Result Wait()
    {
        int raw = 0;
        while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
        }
        done_ = true;
        Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), vantor_test::ReadFile(out_),
                 vantor_test::ReadFile(err_)};
        fs::remove(out_);
        fs::remove(err_);
        return r;
    }

private:
    // Outside the folder the command works in, which it may want to itself.
    static fs::path Scratch(const char *what)
    {
        static int n = 0;
        return fs::temp_directory_path() /
               ("vantor-bg-" + std::to_string(::getpid()) + "-" + std::to_string(++n) + "-" + what);
    }
    fs::path out_, err_;
    pid_t pid_ = -1;
    bool done_ = false;
};

// Polls `ready` every 20 ms for up to `seconds`; false when it never held.
inline bool WaitUntil(const std::function<bool()> &ready, double seconds = 60)
{
    for (int i = 0; i < seconds * 50; ++i) {
        if (ready()) return true;
        ::usleep(20000);
    }
    return ready();
}

// The records of a file of finished cases (a folder's or a chunk's) after its identity and
// header; with `ok`, those with a result alone.
inline size_t FinishedRecords(const fs::path &file, bool ok = false)
{
    const std::vector<std::string> lines = vantor_test::Lines(vantor_test::ReadFile(file));
    size_t n = 0;
    for (size_t k = 2; k < lines.size(); ++k)
        n += !ok || lines[k].find(",ok,") != std::string::npos;
    return n;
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
