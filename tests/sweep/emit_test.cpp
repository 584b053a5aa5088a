// An emitted folder tied to its sweep: its identity in the folder and in every chunk file, a
// chunk of another sweep refused at --collect, an emitted folder emitted again, one chunk run
// twice at once; the commands it emits, the chunks sized for Slurm's array limit, and a
// collection on a machine without gnuplot.
#include "tests/common/vantor_command.h"
#include "tests/sweep/sweep_fixture.h"

namespace vantor::sweep_test {
namespace {

// Drives the real vantor-sim through its emit, chunk and collect steps and judges each run by exit
// status, message text and the files left behind. SetUp puts small.toml, a grid of four cases
// emitted one a chunk, into the scratch folder; tests that need another sweep edit the same text
// and write it beside. Sim runs in the scratch folder, while Chunk runs inside an emitted folder,
// so a folder has to be emitted before its chunks are flown, and its chunks flown before a
// collection succeeds. The tests expect status 2 for a refused command and 1 for a collection with
// a bad chunk.
class EmitTest : public SweepTest {
protected:
    void SetUp() override
    {
        // The base SetUp has to come first: it makes the fresh folder that dir names.
        SweepTest::SetUp();
        vantor_test::WriteFile(dir / "small.toml", SmallSweep());
    }
    Result Chunk(const fs::path &folder, int k, const std::string &more = "") const
    {
        // The sweep is given as ".", so the command depends on the working directory being the
        // emitted folder. Shell keeps its .stdout and .stderr there during the run and removes
        // them afterwards.
        return Shell("vantor-sim sweep --root " + ShellQuote(VANTOR_TEST_ROOT) + " . --chunk " +
                         std::to_string(k) + " --quiet" + more,
                     folder);
    }
    static std::string Identity(const fs::path &folder)
    {
        std::string id = vantor_test::ReadFile(folder / "sweep.id");
        // Drops the one line end, so that the identity can be compared and searched for inside
        // messages and chunk files.
        if (!id.empty() && id.back() == '\n') id.pop_back();
        return id;
    }
};

TEST_F(EmitTest, CollectRefusesAChunkOfAnotherSweepNamingItAndItsCommand)
{
    // The same grid, the flights a little longer: another sweep.
    std::string other = SmallSweep();
    // The 12 is the length of "until = 1800". Should that text ever leave SmallSweep, find gives
    // npos and replace throws, so the test cannot go on with two equal sweeps.
    other.replace(other.find("until = 1800"), 12, "until = 1900");
    vantor_test::WriteFile(dir / "other.toml", other);
    ASSERT_EQ(Sim("small.toml --emit a").status, 0);
    ASSERT_EQ(Sim("other.toml --emit b").status, 0);
    const std::string id = Identity(dir / "a");
    ASSERT_EQ(id.size(), 64u);
    EXPECT_NE(id, Identity(dir / "b"));
    // Two angles by two outages at one case a chunk make chunks 1 to 4.
    for (int k = 1; k <= 4; ++k)
        ASSERT_EQ(Chunk(dir / "a", k).status, 0) << k;
    // Only chunk 2 of the other sweep is flown, being the one that is planted in folder a.
    ASSERT_EQ(Chunk(dir / "b", 2).status, 0);
    // Every chunk file starts with the identity of the folder it was flown in.
    EXPECT_TRUE(vantor_test::ReadFile(dir / "a/chunks/chunk-3.csv").starts_with("sweep," + id + "\r\n"));
    // Folder a already has its own chunk 2; without overwrite_existing the copy would throw.
    fs::copy_file(dir / "b/chunks/chunk-2.csv", dir / "a/chunks/chunk-2.csv",
                  fs::copy_options::overwrite_existing);
    Result r = Sim("--collect a");
    // One bad chunk gives status 1 and is counted against the four: the other three are sound, yet
    // no results.csv may come of them.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("1 of 4 chunks"), std::string::npos) << r.err;
    // The message shortens both identities to their first 12 characters and ends with the command
    // that flies the chunk again, with the folder's full path so that it can be run from
    // elsewhere.
    EXPECT_NE(r.err.find("chunk 2: failed: chunks/chunk-2.csv is of another sweep (" +
                         Identity(dir / "b").substr(0, 12) + "), not this folder's (" + id.substr(0, 12) +
                         ") (vantor-sim sweep " + (dir / "a").string() + " --chunk 2)"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir / "a/results.csv"));
    // Re-run as it says, the chunk is this sweep's again.
    ASSERT_EQ(Chunk(dir / "a", 2).status, 0);
    r = Sim("--collect a");
    EXPECT_EQ(r.status, 0) << r.err;

    // A sweep file changed in the emitted folder is no longer the sweep the chunks belong to.
    std::string text = vantor_test::ReadFile(dir / "a/sweep.toml");
    text.replace(text.find("time_limit = 60"), 15, "time_limit = 61");
    vantor_test::WriteFile(dir / "a/sweep.toml", text);
    // Chunk 1 is already finished and its file untouched, so the refusal can come only from the
    // edited sweep.toml no longer matching sweep.id.
    r = Chunk(dir / "a", 1);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("sweep.id: the folder's sweep file or base files changed since it was emitted"),
              std::string::npos)
        << r.err;
}

TEST_F(EmitTest, EmittingAgainKeepsTheChunksOfTheSameSweepAndRefusesToLoseOthers)
{
    ASSERT_EQ(Sim("small.toml --emit e").status, 0);
    ASSERT_EQ(Chunk(dir / "e", 1).status, 0);
    // These bytes are the reference for the emissions below: one that flew, emptied or rewrote the
    // chunk would differ from them.
    const std::string chunk = vantor_test::ReadFile(dir / "e/chunks/chunk-1.csv");
    // The same sweep: its finished chunk stays.
    Result r = Shell("vantor-sim sweep --root " + ShellQuote(VANTOR_TEST_ROOT) + " small.toml --emit e", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // This run goes through Shell because Sim adds --quiet, and the message is looked for on
    // stdout.
    EXPECT_NE(r.out.find("kept the 1 chunk files already there"), std::string::npos) << r.out;
    EXPECT_EQ(vantor_test::ReadFile(dir / "e/chunks/chunk-1.csv"), chunk);

    struct Case {
        const char *what;
        std::string args;
        // With --per-chunk 2 the same four cases make two chunks, so chunk 1 would mean cases 1
        // and 2, while the file in place holds case 1 alone.
        std::string says;
    } refused[] = {
        {"another sweep", "other.toml --emit e", "finished chunk files and results of another sweep"},
        {"the same sweep chunked otherwise", "small.toml --emit e --per-chunk 2",
         "finished chunk files and results of this sweep chunked otherwise"},
    };
    std::string other = SmallSweep();
    // Still a grid of four cases in four chunks: the file names would fit, and only the identity
    // tells the sweeps apart.
    other.replace(other.find("values = [600, 1200]"), 20, "values = [600, 900]");
    vantor_test::WriteFile(dir / "other.toml", other);
    for (const Case &c : refused) {
        SCOPED_TRACE(c.what);
        r = Sim(c.args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--fresh replaces them"), std::string::npos) << r.err;
        EXPECT_EQ(vantor_test::ReadFile(dir / "e/chunks/chunk-1.csv"), chunk);
    }
    r = Sim("other.toml --emit e --fresh");
    ASSERT_EQ(r.status, 0) << r.err;
    // Emitting flies nothing, so after --fresh the old chunk file is gone and no new one has taken
    // its place.
    EXPECT_FALSE(fs::exists(dir / "e/chunks/chunk-1.csv"));

    // A folder of the user's is no emitted sweep: left alone, --fresh or not.
    fs::create_directories(dir / "mine");
    vantor_test::WriteFile(dir / "mine/notes.txt", "mine");
    r = Sim("small.toml --emit mine --fresh");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("holds files and is not an emitted sweep"), std::string::npos) << r.err;
    EXPECT_EQ(vantor_test::ReadFile(dir / "mine/notes.txt"), "mine");
}

TEST_F(EmitTest, OneChunkRunTwiceAtOnceIsRefusedNamingTheHolder)
{
    // One chunk of all four cases, flown long enough to be met running.
    std::string slow = SmallSweep();
    slow.replace(slow.find("until = 1800"), 12, "until = 20000");
    vantor_test::WriteFile(dir / "slow.toml", slow);
    // The option overrides the sweep file's cases_per_chunk = 1, which would have made four short
    // chunks.
    ASSERT_EQ(Sim("slow.toml --emit e --per-chunk 4").status, 0);
    // Background execs the command, so Pid() is the number that vantor-sim itself reports as the
    // holder.
    Background first("vantor-sim sweep --root " + ShellQuote(VANTOR_TEST_ROOT) + " . --chunk 1 --quiet",
                     dir / "e");
    // The cases folder shows that the chunk is under way; starting the second run earlier could
    // let it win the folder.
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir / "e/cases"); }));
    // Stops before the host name, so the same text serves the three refusals without the test
    // looking the host up.
    const std::string holder = "(PID " + std::to_string(first.Pid()) + " on host ";
    Result r = Chunk(dir / "e", 1);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("vantor-sim: chunk 1 of \"" + (dir / "e").string() +
                         "\" is in use by another vantor-sim " + holder),
              std::string::npos)
        << r.err;
    // Neither a collection nor an emission runs beside it.
    r = Sim("--collect e");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("chunks are running: chunk 1 " + holder), std::string::npos) << r.err;
    // --fresh replaces finished files but does not override a running chunk.
    r = Sim("slow.toml --emit e --per-chunk 4 --fresh");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("chunks are running: chunk 1 " + holder), std::string::npos) << r.err;
    r = first.Wait();
    ASSERT_EQ(r.status, 0) << r.err;
    // Four records show that the three refused commands did not disturb the running chunk.
    EXPECT_EQ(FinishedRecords(dir / "e/chunks/chunk-1.csv"), 4u);
    EXPECT_EQ(Sim("--collect e").status, 0);
}

TEST_F(EmitTest, EmittedCommandsRunThisVantorSimByItsPathOrAsTold)
{
    ASSERT_EQ(Sim("small.toml --emit e").status, 0);
    const std::string exe = std::string(VANTOR_BIN_DIR) + "/vantor-sim";
    // The first line is matched whole: after "sweep" comes "." at once, so the --root that Sim
    // passed is not carried into the emitted command.
    EXPECT_TRUE(vantor_test::ReadFile(dir / "e/parallel.txt")
                    .starts_with(exe + " sweep . --chunk 1 --jobs 1 --quiet\n"));
    EXPECT_NE(vantor_test::ReadFile(dir / "e/sweep.sbatch").find("exec " + exe + " sweep . --chunk"),
              std::string::npos);
    // The lines as they are, from a shell whose PATH has no vantor-sim.
    const Result r = Shell("PATH=/usr/bin:/bin sh parallel.txt", dir / "e");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(Sim("--collect e").status, 0);
    ASSERT_EQ(Sim("small.toml --out local").status, 0);
    // Flying in chunks and collecting must give the same tables and plots, byte for byte, as one
    // local run.
    ExpectSameResults(dir / "local", dir / "e");

    // The given command is copied as text, its own --root included; the emitted lines are not run
    // here.
    ASSERT_EQ(
        Sim("small.toml --emit told --emit-command '/opt/vantor/bin/vantor-sim --root /opt/vantor/share'")
            .status,
        0);
    EXPECT_TRUE(vantor_test::ReadFile(dir / "told/parallel.txt")
                    .starts_with("/opt/vantor/bin/vantor-sim --root /opt/vantor/share sweep . --chunk 1 "));
}

TEST_F(EmitTest, GnuParallelIsShownWithAHostsFileToReplaceOrTheOneGiven)
{
    Result r = Shell("vantor-sim sweep --root " + ShellQuote(VANTOR_TEST_ROOT) + " small.toml --emit e", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("parallel --workdir . --sshloginfile HOSTS-FILE < parallel.txt\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("(HOSTS-FILE: a file of your own, one ssh login a line; or emit with --hosts FILE)"),
              std::string::npos)
        << r.out;
    vantor_test::WriteFile(dir / "nodes.txt", "4/node1\n4/node2\n");
    r = Shell("vantor-sim sweep --root " + ShellQuote(VANTOR_TEST_ROOT) +
                  " small.toml --emit e2 --hosts nodes.txt",
              dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // The file was given as a relative name, and the command shown has its full path.
    EXPECT_NE(r.out.find("--sshloginfile " + (dir / "nodes.txt").string() + " < parallel.txt\n"),
              std::string::npos)
        << r.out;
    // With a real hosts file, neither the placeholder nor the note explaining it may appear.
    EXPECT_EQ(r.out.find("HOSTS-FILE"), std::string::npos) << r.out;
    r = Sim("small.toml --emit e3 --hosts missing.txt");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("--hosts: no file \"missing.txt\""), std::string::npos) << r.err;
    // The missing file is found before the output folder is made, so a refusal leaves nothing to
    // tidy up.
    EXPECT_FALSE(fs::exists(dir / "e3"));
}

TEST_F(EmitTest, ChunksGrowSoThatTheSlurmArrayFitsItsLimit)
{
    struct Case {
        const char *what;
        std::string args;
        // A row of chunks.csv is the chunk, its first case and its last: "2,3,4" is chunk 2 with
        // cases 3 to 4. An empty says means that the command must not mention the array at all.
        std::string array, chunks, says;
    } cases[] = {
        {"within the limit", "--per-chunk 1", "1-4", "1,1,1\r\n2,2,2\r\n", ""},
        {"three tasks at most", "--per-chunk 1 --array-max 3", "1-2", "1,1,2\r\n2,3,4\r\n",
         "chunks of 2 cases, not 1, so that the Slurm array's 2 tasks (not 4) fit its limit of 3"},
        {"one task at most", "--array-max 1", "1-1", "1,1,4\r\n", "chunks of 4 cases, not 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case without a folder, so that the rules for emitting again play no part.
        fs::remove_all(dir / "e");
        const Result r = Shell("vantor-sim sweep --root " + ShellQuote(VANTOR_TEST_ROOT) +
                                   " small.toml --emit e " + c.args,
                               dir);
        ASSERT_EQ(r.status, 0) << r.err;
        // The line end in the search keeps "1-1" from matching a longer range such as 1-10.
        EXPECT_NE(vantor_test::ReadFile(dir / "e/sweep.sbatch").find("#SBATCH --array=" + c.array + "\n"),
                  std::string::npos);
        EXPECT_NE(vantor_test::ReadFile(dir / "e/chunks.csv").find(c.chunks), std::string::npos);
        if (c.says.empty())
            EXPECT_EQ(r.out.find("Slurm array of"), std::string::npos) << r.out;
        else
            EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
    // Slurm's default limit for a grid of 2500 cases emitted a case a chunk.
    std::string big = SmallSweep();
    // Both axes become 50 values, 50 x 50 = 2500 cases, with the one case a chunk of the sweep
    // file kept.
    big.replace(big.find("values = [3, 60]"), 16, "range = { from = 1, to = 50, step = 1 }");
    big.replace(big.find("values = [600, 1200]"), 20, "range = { from = 1, to = 50, step = 1 }");
    vantor_test::WriteFile(dir / "big.toml", big);
    const Result r =
        Shell("vantor-sim sweep --root " + ShellQuote(VANTOR_TEST_ROOT) + " big.toml --emit big", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // Chunks of 2 would still need 1250 tasks; chunks of 3 need 834, the last holding the single
    // case left after 833 x 3 = 2499.
    EXPECT_NE(r.out.find("2500 cases in 834 chunks of up to 3"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Slurm's default MaxArraySize 1001"), std::string::npos) << r.out;
    EXPECT_NE(vantor_test::ReadFile(dir / "big/sweep.sbatch").find("#SBATCH --array=1-834\n"),
              std::string::npos);
}

TEST_F(EmitTest, ALargeGridIsWarnedOfAndItsTableShowsProgressOnATerminal)
{
    if (Shell("command -v script", dir).status != 0) GTEST_SKIP() << "script (util-linux) is not installed";
    // 300 000 cases: a few seconds of checks.
    std::string big = SmallSweep();
    // 600 x 500 = 300000 cases, past the 100000 at which the warning comes.
    big.replace(big.find("values = [3, 60]"), 16, "range = { from = 1, to = 600, step = 1 }");
    big.replace(big.find("values = [600, 1200]"), 20, "range = { from = 1, to = 500, step = 1 }");
    vantor_test::WriteFile(dir / "big.toml", big);
    // Shell sends output to files, so script supplies the terminal on which progress is drawn, and
    // its -e passes on the command's exit status. The inner command is quoted a second time
    // because script hands it to another shell.
    const Result r = Shell(
        "script -qfec " +
            ShellQuote("vantor-sim sweep --root " + ShellQuote(VANTOR_TEST_ROOT) + " big.toml --emit big") +
            " typescript",
        dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // The typescript holds stdout and stderr together, as the terminal received them.
    const std::string drawn = vantor_test::ReadFile(dir / "typescript");
    EXPECT_NE(drawn.find("vantor-sim: warning: 300000 cases (more than 100000)"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find(" of 300000"), std::string::npos)
        << "the checks' progress: " << drawn.substr(0, 2000);
    // 300 is the smallest size that fits: chunks of 299 would make 1004 tasks, over the default
    // limit of 1001.
    EXPECT_NE(drawn.find("300000 cases in 1000 chunks of up to 300"), std::string::npos);
}

TEST_F(EmitTest, CollectWithoutGnuplotAsksForItOrWritesResultsAloneWithNoPlots)
{
    ASSERT_EQ(Sim("small.toml --out local").status, 0);
    ASSERT_EQ(Sim("small.toml --emit e").status, 0);
    for (int k = 1; k <= 4; ++k)
        ASSERT_EQ(Chunk(dir / "e", k).status, 0);
    // A login node: vantor-sim by its path, no gnuplot on the PATH.
    fs::create_directories(dir / "bare");
    vantor_test::CommandOptions bare;
    // The PATH is one empty folder, so gnuplot cannot be found even where it is installed.
    bare.env = {{"PATH", (dir / "bare").string()}};
    const std::vector<std::string> collect = {"sweep",   "--root",    VANTOR_TEST_ROOT,
                                              "--quiet", "--collect", (dir / "e").string()};
    vantor_test::CommandResult r = vantor_test::RunSim(collect, bare);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("pass --no-plots for results.csv alone"), std::string::npos) << r.err;
    // The refusal comes before anything is written, so the same folder can be collected by the
    // second run.
    EXPECT_FALSE(fs::exists(dir / "e/results.csv"));
    std::vector<std::string> no_plots = collect;
    no_plots.push_back("--no-plots");
    r = vantor_test::RunSim(no_plots, bare);
    ASSERT_EQ(r.status, 0) << r.err;
    // Only results.csv is compared: ExpectSameResults lists the plots folder of both sides, and
    // here one has none.
    EXPECT_EQ(vantor_test::ReadFile(dir / "e/results.csv"), vantor_test::ReadFile(dir / "local/results.csv"));
    EXPECT_FALSE(fs::exists(dir / "e/plots"));
}

} // namespace
} // namespace vantor::sweep_test
