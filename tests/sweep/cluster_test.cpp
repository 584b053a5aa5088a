// The emitted folder of a sweep run elsewhere: chunks missing and listed, GNU parallel on this
// machine, and a single-node Slurm (controller, node daemon and munge started here with a
// configuration of the test's own); collected, the results are the local run's bytes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "tests/sweep/sweep_fixture.h"

// Emits a small sweep as a folder of one-case chunks, gets the chunks run by other means and
// checks that collecting them gives the local run's results. The fixture makes both the local
// results and the folder; a test then runs the chunks by hand, through GNU parallel or through
// Slurm, collects, and compares. Collecting comes last, since it refuses a folder with chunks
// missing. The Slurm test starts its daemons as child processes that inherit this environment, so
// SLURM_CONF has to be set before the first of them. Tools that are not installed skip a test and
// do not fail it.
extern char **environ;

namespace vantor::sweep_test {
namespace {

// The shell's command -v succeeds only if it finds the tool, and does not run it. The name goes
// into the command line unquoted, so it must be a plain word.
bool OnPath(const std::string &tool)
{
    return Shell("command -v " + tool, fs::temp_directory_path()).status == 0;
}

// Sweeps the small grid locally and emits it; the emitted chunks are one case each.
class EmittedTest : public SweepTest {
protected:
    // The base class goes first because the files below are written into its directory. A failed
    // ASSERT in here keeps the test body from running, so the tests can rely on both the local
    // results and the emitted folder.
    void SetUp() override
    {
        SweepTest::SetUp();
        vantor_test::WriteFile(dir / "small.toml", SmallSweep());
        const Result local = Sim("small.toml --out local");
        ASSERT_EQ(local.status, 0) << local.err;
        const Result emit = Sim("small.toml --emit emitted");
        ASSERT_EQ(emit.status, 0) << emit.err;
        emitted = dir / "emitted";
    }
    // The folder under test; a test may point it at another emission.
    fs::path emitted;
};

// Told to call vantor-sim from the nodes' PATH, the folder names nothing of this machine.
TEST_F(EmittedTest, FolderNamesNothingOfThisMachine)
{
    const Result emit = Sim("small.toml --emit by-path --emit-command vantor-sim");
    ASSERT_EQ(emit.status, 0) << emit.err;
    emitted = dir / "by-path";
    // Looks for the test's directory and the build's program directory in each file, as either
    // path would tie the folder to this machine. The check for empty text comes first because an
    // empty file would pass both searches.
    for (const char *f : {"sweep.toml", "cases.csv", "chunks.csv", "sweep.sbatch", "parallel.txt"}) {
        const std::string text = vantor_test::ReadFile(emitted / f);
        EXPECT_FALSE(text.empty()) << f;
        EXPECT_EQ(text.find(dir.string()), std::string::npos) << f;
        EXPECT_EQ(text.find(VANTOR_BIN_DIR), std::string::npos) << f;
    }
    EXPECT_EQ(vantor_test::ReadFile(emitted / "cases.csv"), vantor_test::ReadFile(dir / "local/cases.csv"));
    const std::string sbatch = vantor_test::ReadFile(emitted / "sweep.sbatch");
    // Four cases at one per chunk give array tasks 1 to 4, and the task id serves directly as the
    // chunk number.
    EXPECT_NE(sbatch.find("#SBATCH --array=1-4\n"), std::string::npos) << sbatch;
    EXPECT_NE(sbatch.find("vantor-sim sweep . --chunk \"$SLURM_ARRAY_TASK_ID\""), std::string::npos)
        << sbatch;
    EXPECT_EQ(
        vantor_test::ReadFile(emitted / "parallel.txt"),
        "vantor-sim sweep . --chunk 1 --jobs 1 --quiet\nvantor-sim sweep . --chunk 2 --jobs 1 --quiet\n"
        "vantor-sim sweep . --chunk 3 --jobs 1 --quiet\nvantor-sim sweep . --chunk 4 --jobs 1 --quiet\n");
}

// Puts the chunks into three states: 2 is run, 3 has a header but no case row, 1 and 4 have no
// file. Collecting must name the three that lack a result, tell missing from failed, and keep
// quiet about chunk 2.
TEST_F(EmittedTest, CollectListsMissingAndFailedChunks)
{
    ASSERT_EQ(
        Shell("vantor-sim sweep --root " + ShellQuote(VANTOR_TEST_ROOT) + " . --chunk 2", emitted).status, 0);
    // A chunk cut short: its file lacks its case.
    vantor_test::WriteFile(emitted / "chunks/chunk-3.csv",
                           "case,theta_deg,outage_s,bus_peak_K,failed,failure_t_s,status,message\r\n");
    Result r = Sim("--collect emitted");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("3 of 4 chunks"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("chunk 1: missing"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("chunk 2:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("chunk 3: failed"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("chunk 4: missing"), std::string::npos) << r.err;
    // A refused collection leaves no partial table that could be taken for the whole sweep.
    EXPECT_FALSE(fs::exists(emitted / "results.csv"));
    // Re-running only those completes the sweep.
    for (int k : {1, 3, 4})
        ASSERT_EQ(Shell("vantor-sim sweep --root " + ShellQuote(VANTOR_TEST_ROOT) + " . --chunk " +
                            std::to_string(k),
                        emitted)
                      .status,
                  0);
    // Chunk 3's cut file has been replaced by its new run, while chunk 2 still counts from its
    // first one.
    r = Sim("--collect emitted");
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectSameResults(dir / "local", emitted);
}

// With --halt now,fail=1 the first failing line stops the rest and gives parallel a non-zero
// status, so the check on its status covers all four chunks.
TEST_F(EmittedTest, GnuParallelRunCollectsToTheLocalResults)
{
    if (!OnPath("parallel"))
        GTEST_SKIP() << "GNU parallel is not installed (Debian parallel; tools/setup-deps.sh)";
    // The emitted lines as they are; the build's vantor-sim comes first on the PATH.
    const Result r = Shell("parallel --will-cite --halt now,fail=1 -j 4 < parallel.txt", emitted);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Checked before collecting, so a chunk that was never written is told apart from a fault in
    // the collection.
    for (int k = 1; k <= 4; ++k)
        EXPECT_TRUE(fs::is_regular_file(emitted / ("chunks/chunk-" + std::to_string(k) + ".csv"))) << k;
    const Result c = Sim("--collect emitted");
    ASSERT_EQ(c.status, 0) << c.err;
    ExpectSameResults(dir / "local", emitted);
}

// The address keeps port 0, which makes the kernel choose a free port, and getsockname then reads
// the choice back. The socket is closed before returning so that a daemon can bind the number
// itself. Returns 0 on failure, which the caller has to check.
int FreePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (s < 0 || bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        if (s >= 0) close(s);
        return 0;
    }
    close(s);
    return ntohs(a.sin_port);
}

// A daemon in the foreground, its output into a log; stopped with SIGTERM, then SIGKILL.
class Daemon {
public:
    // The file actions run in the child in the order they were added: stderr is duplicated from
    // stdout after stdout has been opened on the log, so both end up there. If the spawn fails,
    // pid_ goes back to 0 and the object counts as not running.
    Daemon(const std::vector<std::string> &args, const fs::path &log) : log_(log)
    {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&fa, STDOUT_FILENO, STDERR_FILENO);
        // The pointers borrow the strings in args, which outlive the call, and the list must end
        // with a null pointer.
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&fa);
    }
    // Covers early returns: a failed ASSERT or a skip in the test still stops the daemons already
    // started.
    ~Daemon() { Stop(); }
    // Also reaps the child. With WNOHANG, waitpid returns 0 while the child lives and its id once
    // it has ended. The id is then dropped, because the system may give the number to another
    // process that must not be waited for or signalled.
    bool Running()
    {
        int st = 0;
        if (pid_ <= 0) return false;
        if (waitpid(pid_, &st, WNOHANG) == pid_) {
            pid_ = 0;
            return false;
        }
        return true;
    }
    // Gives the daemon 100 waits of 50 ms, about 5 s, to end after SIGTERM. SIGKILL can't be
    // caught, so the blocking waitpid after it comes back. A second call finds pid_ at 0 and does
    // nothing, which lets the test stop daemons itself before the destructors run.
    void Stop()
    {
        if (!Running()) return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 100 && Running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (Running()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = 0;
    }
    std::string Log() const { return vantor_test::ReadFile(log_); }

private:
    // The child's process id, or 0 when there is none to signal or reap.
    pid_t pid_ = 0;
    fs::path log_;
};

// Why the daemons cannot run here, or empty.
std::string SlurmUnavailable()
{
    for (const char *tool : {"munged", "slurmctld", "slurmd", "sbatch", "sinfo"})
        if (!OnPath(tool))
            return std::string(tool) + " is not installed (Debian slurm-wlm and munge; tools/setup-deps.sh)";
    // Asked after the tools, so a machine without Slurm is told about the package first and not
    // about root.
    if (geteuid() != 0)
        return "the single-node Slurm runs its daemons as SlurmUser=root, and this test is not root";
    return {};
}

// Each stage waits for the one before: munged must have its socket before the Slurm daemons use it
// to authenticate, and the node must be idle before the job is submitted. Daemons that don't come
// up skip the test; a job that fails or results that differ fail it.
TEST_F(EmittedTest, SlurmArrayCollectsToTheLocalResults)
{
    if (const std::string why = SlurmUnavailable(); !why.empty()) GTEST_SKIP() << why;
    const fs::path s = dir / "slurm";
    fs::create_directories(s / "state");
    fs::create_directories(s / "spool");
    // The owner has full access, while others may only pass through, which is enough to reach the
    // socket by its path.
    fs::permissions(s, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    {
        // A munge key of the test's own.
        std::random_device rd;
        std::string key(1024, '\0');
        for (char &c : key)
            c = static_cast<char>(rd());
        vantor_test::WriteFile(s / "munge.key", key);
        fs::permissions(s / "munge.key", fs::perms::owner_read | fs::perms::owner_write);
    }
    // The zeroed buffer and the length one short of it keep the name terminated even if it is cut
    // off.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    std::string node(host);
    // Without a dot, find returns npos and substr keeps the whole name. The same short name goes
    // into SlurmctldHost, NodeName and slurmd's -N, which have to agree.
    node = node.substr(0, node.find('.')); // hostname -s
    const int ctld_port = FreePort(), node_port = FreePort();
    // Rejects the 0 of a failed FreePort, and equal numbers, since the controller and the node
    // daemon listen on the same host.
    ASSERT_TRUE(ctld_port > 0 && node_port > 0 && ctld_port != node_port);
    const std::string d = s.string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a daemon reads it. State, spool, pid files, logs and the munge socket all lie under
    // the test's own directory.
    std::ofstream(s / "slurm.conf") << "ClusterName=vantortest\nSlurmctldHost=" << node << "(127.0.0.1)\n"
                                    << "SlurmUser=root\nSlurmdUser=root\n"
                                    << "SlurmctldPort=" << ctld_port << "\nSlurmdPort=" << node_port << "\n"
                                    << "AuthType=auth/munge\nCredType=cred/munge\nAuthInfo=socket=" << d
                                    << "/munge.sock\n"
                                    << "StateSaveLocation=" << d << "/state\nSlurmdSpoolDir=" << d
                                    << "/spool\n"
                                    << "SlurmctldPidFile=" << d << "/slurmctld.pid\nSlurmdPidFile=" << d
                                    << "/slurmd.pid\n"
                                    << "SlurmctldLogFile=" << d << "/slurmctld.log\nSlurmdLogFile=" << d
                                    << "/slurmd.log\n"
                                    << "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\n"
                                    << "JobAcctGatherType=jobacct_gather/none\n"
                                    << "AccountingStorageType=accounting_storage/none\nMpiDefault=none\n"
                                    << "SchedulerType=sched/backfill\nSelectType=select/cons_tres\n"
                                    << "SelectTypeParameters=CR_Core\nReturnToService=2\n"
                                    << "NodeName=" << node << " NodeAddr=127.0.0.1 CPUs=4 State=UNKNOWN\n"
                                    << "PartitionName=sweep Nodes=" << node
                                    << " Default=YES MaxTime=INFINITE State=UP\n";
    const std::string conf = (s / "slurm.conf").string();
    // Set before the daemons are spawned, as they are given this process's environment and find
    // their configuration through it.
    setenv("SLURM_CONF", conf.c_str(), 1);
    // The -F here, like the -D of the Slurm daemons below, keeps the program in the foreground.
    // Otherwise it would fork away and Daemon would hold the id of a parent that has already
    // exited.
    Daemon munge({"munged", "-F", "-f", "--key-file=" + d + "/munge.key", "--socket=" + d + "/munge.sock",
                  "--pid-file=" + d + "/munged.pid", "--log-file=" + d + "/munged.log",
                  "--seed-file=" + d + "/munged.seed"},
                 s / "munged.out");
    for (int i = 0; i < 100 && !fs::exists(s / "munge.sock"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!munge.Running() || !fs::exists(s / "munge.sock"))
        GTEST_SKIP() << "munged did not start: " << munge.Log() << vantor_test::ReadFile(s / "munged.log");
    Daemon ctld({"slurmctld", "-D"}, s / "slurmctld.out");
    Daemon slurmd({"slurmd", "-D", "-N", node}, s / "slurmd.out");
    const std::string env = "SLURM_CONF=" + ShellQuote(conf) + " ";
    bool idle = false;
    // Sixty tries of 500 ms make the 30 s named in the message below. The loop ends early when
    // either daemon has exited, since the node can't come up any more.
    for (int i = 0; i < 60 && !idle; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const Result r = Shell(env + "sinfo -h -o %T", s);
        idle = r.status == 0 && r.out.starts_with("idle");
        if (!ctld.Running() || !slurmd.Running()) break;
    }
    if (!idle)
        GTEST_SKIP() << "the Slurm daemons did not bring the node up within 30 s; slurmctld: "
                     << vantor_test::ReadFile(s / "slurmctld.log") << ctld.Log()
                     << "\nslurmd: " << vantor_test::ReadFile(s / "slurmd.log") << slurmd.Log();
    // The emitted script as it is; the tasks inherit the PATH with the build's vantor-sim first.
    const Result sub = Shell(env + "timeout 300 sbatch --wait sweep.sbatch", emitted);
    // Stopped before the checks, so nothing is running while logs and results are read. The munge
    // daemon goes last because the other two authenticate through it.
    ctld.Stop();
    slurmd.Stop();
    munge.Stop();
    // Because of --wait, sbatch returns only when the whole array has ended, with a non-zero
    // status if a task failed. The timeout turns a job that hangs for 300 s into a failure here as
    // well.
    ASSERT_EQ(sub.status, 0) << sub.out << sub.err << vantor_test::ReadFile(emitted / "logs/chunk-1.log");
    const Result c = Sim("--collect emitted");
    ASSERT_EQ(c.status, 0) << c.err;
    ExpectSameResults(dir / "local", emitted);
    unsetenv("SLURM_CONF");
}

} // namespace
} // namespace vantor::sweep_test
