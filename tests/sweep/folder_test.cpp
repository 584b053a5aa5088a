// A sweep's output folder as a user meets it: owned by one sweep at a time, its finished cases
// kept when the sweep is stopped, fails or runs out of disk, and flown no more when it is run
// again; the earlier results left as they were until the new ones are whole.
#include <chrono>
#include <thread>

#include "tests/common/vantor_mount.h"
#include "tests/sweep/sweep_fixture.h"

namespace vantor::sweep_test {
namespace {

// Six flights of about half a second each, one after the other with --jobs 1.
std::string SlowSweep(const std::string &values = "[3, 6, 9, 12, 15, 60]")
{
    return "[base]\nscenario = \"" + BaseScenario() + "\"\nscript = \"" + BaseScript() + "\"\n" +
           "[run]\nwarp = 100\nevery = 2\nuntil = 20000\ntime_limit = 60\n"
           "[[parameter]]\nname = \"theta_deg\"\nvalues = " +
           values +
           "\n[[set]]\nvessel = \"VantorCraft\"\nline = \"AROT\"\nvalue = \"{theta_deg} 0 0\"\n"
           "[[output]]\nname = \"bus_peak_K\"\nvessel = \"VantorCraft\"\npeak = \"KROT_4\"\n"
           "[[output]]\nname = \"failed\"\nvessel = \"VantorCraft\"\nsaved = \"KROT\"\n"
           "[plot]\nboundary = \"failed\"\n";
}

class FolderTest : public SweepTest {
protected:
    std::string Command(const std::string &args) const
    {
        return "vantor-sim sweep --root " + ShellQuote(VANTOR_TEST_ROOT) + " " + args;
    }
    // The cases the folder's sweep finished so far.
    size_t Finished(const fs::path &out) const { return FinishedRecords(out / ".vantor-sweep.csv"); }
    // Every entry of a folder, hidden ones too.
    static std::vector<std::string> Entries(const fs::path &folder)
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto &e : fs::directory_iterator(folder, ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(FolderTest, ASecondSweepIntoAFolderInUseIsRefusedNamingTheHolder)
{
    vantor_test::WriteFile(dir / "slow.toml", SlowSweep());
    vantor_test::WriteFile(dir / "small.toml", SmallSweep());
    Background first(Command("slow.toml --out out --jobs 1 --quiet"), dir);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir / "out/cases"); })) << "the first sweep never flew";
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    // Another sweep file, and the same one: both refused, nothing of the first touched.
    for (const char *sweep : {"small.toml", "slow.toml"}) {
        SCOPED_TRACE(sweep);
        const Result second = Sim(std::string(sweep) + " --out out --jobs 2");
        EXPECT_EQ(second.status, 2) << second.err;
        EXPECT_NE(second.err.find("vantor-sim: --out \"" + (dir / "out").string() +
                                  "\" is in use by another vantor-sim (PID " + std::to_string(first.Pid()) +
                                  " on host " + host + " since "),
                  std::string::npos)
            << second.err;
    }
    const Result r = first.Wait();
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> rows = vantor_test::Lines(vantor_test::ReadFile(dir / "out/results.csv"));
    ASSERT_EQ(rows.size(), 7u);
    for (size_t k = 1; k < rows.size(); ++k)
        EXPECT_NE(rows[k].find(",ok,"), std::string::npos) << "no case was disturbed: " << rows[k];
    EXPECT_EQ(Entries(dir / "out"),
              (std::vector<std::string>{".vantor-sweep.csv", "cases.csv", "plots", "results.csv"}))
        << "the lock goes with the sweep";
    // Free again, the folder takes the next sweep.
    const Result next = Sim("slow.toml --out out");
    EXPECT_EQ(next.status, 0) << next.err;
}

TEST_F(FolderTest, AnInterruptedSweepKeepsItsCasesAndFliesOnlyTheOthersWhenRunAgain)
{
    vantor_test::WriteFile(dir / "slow.toml", SlowSweep());
    ASSERT_EQ(Sim("slow.toml --out whole --jobs 1").status, 0);

    // Stopped with some cases done: each is kept as it ends.
    Background stopped(Command("slow.toml --out out --jobs 1"), dir);
    ASSERT_TRUE(WaitUntil([&] { return Finished(dir / "out") >= 2; }));
    ::kill(stopped.Pid(), SIGTERM);
    Result r = stopped.Wait();
    ASSERT_EQ(r.status, 143) << r.err;
    const size_t kept = Finished(dir / "out");
    ASSERT_GE(kept, 2u);
    ASSERT_LT(kept, 6u) << "the sweep ended before the signal: nothing to resume";
    EXPECT_NE(r.err.find("vantor-sim: stopped by SIGTERM; " + std::to_string(kept) +
                         " of 6 cases have a result, kept in \"" + (dir / "out").string() +
                         "\": run the same command again to fly the other " + std::to_string(6 - kept) +
                         " (--fresh starts over)\n"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir / "out/results.csv"));
    EXPECT_FALSE(fs::exists(dir / "out/cases"));

    // What a sweep killed outright (SIGKILL) would leave: its staging folder.
    fs::create_directories(dir / "out/.vantor-K1LLED/plots");
    vantor_test::WriteFile(dir / "out/.vantor-K1LLED/results.csv", "half\n");

    // Run again, with another number of workers: only the others fly, the bytes are those of
    // the uninterrupted sweep.
    r = Shell(Command("slow.toml --out out --jobs 3"), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("vantor-sim: kept " + std::to_string(kept) + " of 6 cases of an earlier run in \"" +
                         (dir / "out").string() + "\"; flying the other " + std::to_string(6 - kept)),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(r.out.starts_with("6 cases, 0 without a result, failed: ")) << r.out;
    EXPECT_TRUE(r.out.ends_with(": " + (dir / "out/results.csv").string() + "\n")) << r.out;
    ExpectSameResults(dir / "whole", dir / "out");
    EXPECT_FALSE(fs::exists(dir / "out/.vantor-K1LLED")) << "a dead sweep's staging goes";

    // --fresh flies every case again, to the same bytes.
    r = Shell(Command("slow.toml --out out --jobs 2 --fresh"), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("kept"), std::string::npos) << r.err;
    ExpectSameResults(dir / "whole", dir / "out");

    // Another sweep into the folder, stopped: it keeps nothing of this one's, and the results
    // in place stay as they were until its own are whole.
    const std::string results = vantor_test::ReadFile(dir / "out/results.csv");
    const std::string plot = vantor_test::ReadFile(dir / "out/plots/bus_peak_K.dat");
    vantor_test::WriteFile(dir / "other.toml", SlowSweep("[20, 30, 45, 90, 1, 2]"));
    Background other(Command("other.toml --out out --jobs 1"), dir);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir / "out/cases"); }));
    ::kill(other.Pid(), SIGINT);
    r = other.Wait();
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_NE(r.err.find("the finished cases in \"" + (dir / "out").string() + "\" are of another sweep"),
              std::string::npos)
        << r.err;
    EXPECT_NE(
        r.err.find("; the earlier results in \"" + (dir / "out").string() + "\" are left as they were\n"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(vantor_test::ReadFile(dir / "out/results.csv"), results);
    EXPECT_EQ(vantor_test::ReadFile(dir / "out/plots/bus_peak_K.dat"), plot);
    for (const std::string &name : Entries(dir / "out"))
        EXPECT_FALSE(name.starts_with(".vantor-") && name != ".vantor-sweep.csv") << "left behind: " << name;
}

TEST_F(FolderTest, AFlightDeafToSigtermIsKilledAfterTheGracePeriod)
{
    vantor_test::WriteFile(dir / "slow.toml", SlowSweep());
    Background sweep(Command("slow.toml --out out --jobs 2"), dir);
    std::string workers;
    ASSERT_TRUE(WaitUntil([&] {
        workers = Shell("pgrep -P " + std::to_string(sweep.Pid()), dir).out;
        return std::count(workers.begin(), workers.end(), '\n') == 2;
    }));
    // A stopped flight takes no signal but SIGKILL until it is continued.
    ASSERT_EQ(
        Shell("for w in " + workers.substr(0, workers.find('\n')) + "; do kill -STOP $w; done", dir).status,
        0);
    const auto start = std::chrono::steady_clock::now();
    ::kill(sweep.Pid(), SIGTERM);
    const Result r = sweep.Wait();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 143) << r.err;
    EXPECT_LT(took, 30) << "the sweep waited on its stopped flight";
    EXPECT_NE(r.err.find("vantor-sim: stopped by SIGTERM; "), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out/cases"));
    for (const auto &p : fs::directory_iterator("/proc")) {
        std::error_code ec;
        EXPECT_NE(fs::read_symlink(p.path() / "cwd", ec), dir / "out") << "flight left running: " << p.path();
    }
}

TEST_F(FolderTest, AFullDiskKeepsTheFinishedCasesAndLeavesNoEmptyFolder)
{
    vantor_test::Tmpfs disk(dir / "disk", "size=24m");
    if (!disk.Unavailable().empty()) GTEST_SKIP() << disk.Unavailable();
    vantor_test::WriteFile(dir / "slow.toml", SlowSweep());
    ASSERT_EQ(Sim("slow.toml --out whole --jobs 1").status, 0);

    // Some cases done, then the disk fills up: the next case cannot write its telemetry.
    Background sweep(Command("slow.toml --out disk/out --jobs 1"), dir);
    ASSERT_TRUE(WaitUntil([&] { return Finished(dir / "disk/out") >= 2; }));
    ASSERT_NE(Shell("dd if=/dev/zero of=disk/filler bs=1M count=64 2>/dev/null", dir).status, 0);
    Result r = sweep.Wait();
    const size_t kept = FinishedRecords(dir / "disk/out/.vantor-sweep.csv", true);
    if (r.status == 0) GTEST_SKIP() << "every case ended before the disk was full";
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("; " + std::to_string(kept) + " of 6 cases have a result, kept in"),
              std::string::npos)
        << r.err;
    EXPECT_GE(kept, 2u);
    // No case folder, empty or not, and no temporary; the finished cases and the lock's
    // absence are all the folder shows.
    EXPECT_EQ(Entries(dir / "disk/out"), std::vector<std::string>{".vantor-sweep.csv"});

    // Room again: the sweep goes on from there, to the bytes of an uninterrupted one.
    fs::remove(dir / "disk/filler");
    r = Shell(Command("slow.toml --out disk/out --jobs 2"), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("kept " + std::to_string(kept) + " of 6 cases"), std::string::npos) << r.err;
    ExpectSameResults(dir / "whole", dir / "disk/out");
}

TEST_F(FolderTest, AnOutputFolderThatCannotBeWrittenIsRefusedBeforeFlying)
{
    vantor_test::Tmpfs disk(dir / "ro", "ro,size=1m");
    if (!disk.Unavailable().empty()) GTEST_SKIP() << disk.Unavailable();
    vantor_test::WriteFile(dir / "small.toml", SmallSweep());
    struct Case {
        std::string args, says;
    } cases[] = {
        {"small.toml --out ro", "--out \"" + (dir / "ro").string() + "\": cannot write into it"},
        {"small.toml --out ro/new", "--out \"" + (dir / "ro/new").string() + "\": cannot make the folder"},
        {"small.toml --emit ro/emitted",
         "--emit \"" + (dir / "ro/emitted").string() + "\": cannot make the folder"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = Sim(c.args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Read-only file system"), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_empty(dir / "ro"));
    }
}

} // namespace
} // namespace vantor::sweep_test
