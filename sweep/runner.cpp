#include "sweep/runner.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "cli/exit.h"
#include "cli/files.h"
#include "cli/progress.h"
#include "cli/text.h"
#include "cli/writers.h"
#include "sim/simulation.h"
#include "sweep/outputs.h"

extern char **environ;

namespace vantor::sweep {

namespace fs = std::filesystem;
using sim::Error;

namespace {

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string Exact(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

std::string Clock(double seconds)
{
    const long s = std::lround(std::max(0.0, seconds));
    char buf[32];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    return buf;
}

void ReplaceAll(std::string &s, const std::string &from, const std::string &to)
{
    if (from.empty()) return;
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// The flight's own error line, with this machine's folders taken out of it.
std::string Message(const std::string &log, const fs::path &sweep_dir, const fs::path &root)
{
    std::string pick, last;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(start, end - start);
        start = end + 1;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        last = line;
        if (pick.empty() && line.rfind("vantor-sim:", 0) == 0 && line.rfind("vantor-sim: note:", 0) != 0)
            pick = line;
    }
    std::string m = pick.empty() ? last : pick;
    while (!m.empty() && (m.back() == '\r' || m.back() == ' '))
        m.pop_back();
    ReplaceAll(m, sweep_dir.string() + "/", "");
    if (!root.empty()) ReplaceAll(m, root.string() + "/", "<root>/");
    constexpr size_t kLongest = 400; // [chars]
    if (m.size() > kLongest) m = m.substr(0, kLongest) + "...";
    return m;
}

// A case the flight could not finish for want of disk space: the next ones would fail alike.
// The flight may not even have had room for its message, so the folder's free space counts too.
bool OutOfSpace(const CaseResult &r, const fs::path &sweep_dir)
{
    if (r.status != "exit 1") return false;
    if (r.message.find(std::strerror(ENOSPC)) != std::string::npos ||
        r.message.find(std::strerror(EDQUOT)) != std::string::npos)
        return true;
    constexpr double kFull = 1 << 20; // [bytes] less than this left is a full disk
    struct statvfs st {};
    return ::statvfs(sweep_dir.c_str(), &st) == 0 &&
           static_cast<double>(st.f_bavail) * static_cast<double>(st.f_frsize) < kFull;
}

// Signals are taken synchronously: SIGCHLD wakes the loop, the stop signals end the sweep.
class SignalScope {
public:
    SignalScope()
    {
        sigemptyset(&set_);
        for (int s : {SIGCHLD, SIGINT, SIGTERM, SIGHUP})
            sigaddset(&set_, s);
        pthread_sigmask(SIG_BLOCK, &set_, &old_);
    }
    ~SignalScope() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    const sigset_t &Set() const { return set_; }

private:
    sigset_t set_, old_;
};

pid_t Spawn(const std::vector<std::string> &args, const fs::path &cwd, const fs::path &log)
{
    posix_spawn_file_actions_t fa;
    posix_spawnattr_t at;
    posix_spawn_file_actions_init(&fa);
    posix_spawnattr_init(&at);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, STDOUT_FILENO, STDERR_FILENO);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&at, &none);
    posix_spawnattr_setsigdefault(&at, &defaults);
    posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &fa, &at, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&at);
    if (rc != 0) throw Error("cannot start " + cli::Quote(args[0]) + ": " + std::strerror(rc));
    return pid;
}

// The flights in progress: at most `jobs` worker processes, each flying one case in its
// folder, with a wall-time limit; ended cases are read and their folders removed.
class WorkerPool {
public:
    WorkerPool(const Definition &d, const std::vector<Case> &cases, int case_count, const fs::path &sweep_dir,
               const RunnerOptions &o)
        : d_(d), cases_(cases), case_count_(case_count), sweep_dir_(sweep_dir), o_(o), bar_(!o.quiet),
          jobs_(std::max(1, o.jobs)), start_(Now())
    {
        for (const CaseResult &r : o.done_before)
            tally_.Add(d, r);
    }

    RunnerOutcome Run()
    {
        while (next_ < cases_.size() || !running_.empty()) {
            // A signal taken by the command's handlers before the pool blocked it.
            if (const int early = cli::StopSignal()) {
                Stop(early);
                return Sorted();
            }
            Fill();
            const int sig = Wait();
            if (sig == SIGINT || sig == SIGTERM || sig == SIGHUP) {
                Stop(sig);
                return Sorted();
            }
            std::vector<std::pair<Worker, int>> ended = Reap();
            // The next cases start before the ended ones' outputs are read, so that no core
            // waits on this process.
            try {
                if (!ended.empty()) Fill();
            } catch (...) {
                FinishAll(ended); // their folders go, as on any other way out
                throw;
            }
            FinishAll(ended);
            KillOverdue();
            ShowProgress();
        }
        bar_.Clear();
        return Sorted();
    }

private:
    struct Worker {
        size_t slot = 0; // index into the cases
        std::string label;
        double deadline = 0;
        bool timed_out = false;
    };

    // Starts cases until every job has one; on a failed start the running ones are stopped.
    void Fill()
    {
        try {
            while (next_ < cases_.size() && running_.size() < static_cast<size_t>(jobs_))
                Launch(next_++);
        } catch (...) {
            Stop(0);
            throw;
        }
    }

    void Launch(size_t slot)
    {
        const Case &c = cases_[slot];
        Worker w;
        w.slot = slot;
        w.label = "cases/" + CaseName(c.index, case_count_);
        const fs::path dir = sweep_dir_ / w.label;
        std::error_code ec;
        fs::remove_all(dir, ec);
        std::vector<std::string> args{o_.executable.string(), "run", w.label + "/case.scn"};
        try {
            cli::MakeDirs(dir);
            const CaseFiles files = MakeCaseFiles(d_, c);
            cli::WriteFileAtomically(dir / "case.scn", files.scenario);
            if (!d_.script.empty()) {
                cli::WriteFileAtomically(dir / "case.script", files.script);
                args.insert(args.end(), {"--script", w.label + "/case.script"});
            }
        } catch (...) {
            fs::remove_all(dir, ec); // no half-made case folder stays behind
            throw;
        }
        args.insert(args.end(), {"--telemetry", w.label + "/" + kTelemetryDir, "--every", Exact(d_.every_s),
                                 "--save", w.label + "/" + kFinalScenario, "--frame", Exact(d_.frame_s),
                                 "--warp", Exact(d_.warp), "--quiet"});
        if (d_.until_s) args.insert(args.end(), {"--until", Exact(*d_.until_s)});
        if (!o_.root.empty()) args.insert(args.end(), {"--root", o_.root.string()});
        w.deadline = Now() + d_.time_limit_s;
        try {
            const pid_t pid = Spawn(args, sweep_dir_, dir / "log.txt");
            running_.emplace(pid, w);
        } catch (...) {
            fs::remove_all(dir, ec);
            throw;
        }
    }

    // Until a signal arrives, at most 0.1 s (for the bar) or until the nearest deadline.
    int Wait()
    {
        double wait = 0.1; // [s]
        const double now = Now();
        for (const auto &[pid, w] : running_)
            wait = std::min(wait, std::max(0.0, w.deadline - now));
        timespec ts{static_cast<time_t>(wait), static_cast<long>((wait - std::floor(wait)) * 1e9)};
        siginfo_t info;
        return sigtimedwait(&signals_.Set(), &info, &ts);
    }

    // The workers that have ended, with their wait statuses.
    std::vector<std::pair<Worker, int>> Reap()
    {
        std::vector<std::pair<Worker, int>> ended;
        for (;;) {
            int st = 0;
            const pid_t pid = waitpid(-1, &st, WNOHANG);
            if (pid <= 0) break;
            auto it = running_.find(pid);
            if (it == running_.end()) continue;
            ended.emplace_back(it->second, st);
            running_.erase(it);
        }
        return ended;
    }

    // Each ended case's record, kept as it comes; a case that ran out of disk space, or a
    // record that cannot be kept, stops the sweep with the running flights.
    void FinishAll(std::vector<std::pair<Worker, int>> &ended)
    {
        for (size_t k = 0; k < ended.size(); ++k) {
            try {
                const CaseResult r = Finish(ended[k].first, ended[k].second);
                if (OutOfSpace(r, sweep_dir_))
                    throw cli::Failure("case " + std::to_string(r.index) + ": " +
                                       (r.message.empty()
                                            ? "the flight failed with no room left in " +
                                                  sweep_dir_.string() + " (" + std::strerror(ENOSPC) + ")"
                                            : r.message));
                if (o_.on_finished) o_.on_finished(r);
                out_.results.push_back(r);
                tally_.Add(d_, r);
            } catch (...) {
                for (size_t j = k + 1; j < ended.size(); ++j)
                    Forget(ended[j].first);
                Stop(0);
                throw;
            }
        }
    }

    // A case's folder, gone unless kept.
    void Forget(const Worker &w)
    {
        std::error_code ec;
        if (!o_.keep) fs::remove_all(sweep_dir_ / w.label, ec);
    }

    // The case's row: its status, message and outputs.
    CaseResult Finish(const Worker &w, int wstatus)
    {
        CaseResult r;
        r.index = cases_[w.slot].index;
        r.values = cases_[w.slot].values;
        r.outputs.assign(d_.outputs.size(), "");
        const fs::path dir = sweep_dir_ / w.label;
        const std::string log = cli::ReadFile(dir / "log.txt");
        if (w.timed_out) {
            r.status = "timeout";
            r.message = "no result within " + cli::Format(d_.time_limit_s) + " s";
        } else if (WIFSIGNALED(wstatus)) {
            r.status = "signal " + std::to_string(WTERMSIG(wstatus));
            r.message = std::string("killed by signal ") + std::to_string(WTERMSIG(wstatus)) + " (" +
                        strsignal(WTERMSIG(wstatus)) + ")";
            const std::string said = Message(log, sweep_dir_, o_.tree);
            if (!said.empty()) r.message += ": " + said;
        } else if (WEXITSTATUS(wstatus) != 0) {
            r.status = "exit " + std::to_string(WEXITSTATUS(wstatus));
            r.message = Message(log, sweep_dir_, o_.tree);
        } else {
            // Each output on its own: one that cannot be read leaves the others.
            const Extracted x = ExtractOutputs(d_, dir, w.label);
            r.outputs = x.values;
            r.status = x.errors.empty() ? "ok" : "error";
            for (const std::string &e : x.errors)
                r.message += (r.message.empty() ? "" : "; ") + e;
        }
        Forget(w);
        return r;
    }

    void KillOverdue()
    {
        const double t = Now();
        for (auto &[pid, w] : running_)
            if (!w.timed_out && t >= w.deadline) {
                w.timed_out = true;
                kill(pid, SIGKILL);
            }
    }

    void ShowProgress()
    {
        const size_t flown = out_.results.size();
        if (!bar_.Due() || flown == 0) return;
        const size_t total = cases_.size() + o_.done_before.size();
        const double left =
            (Now() - start_) / static_cast<double>(flown) * static_cast<double>(cases_.size() - flown);
        bar_.Update(static_cast<double>(tally_.done) / static_cast<double>(total),
                    tally_.Text(d_, total) + ", " + Clock(left) + " left");
    }

    // Every flight ended and its folder removed; `sig` is what stopped the sweep (0: a failure).
    // A flight still running the grace period after SIGTERM (stopped, or deaf to it) is killed.
    void Stop(int sig)
    {
        for (auto &[pid, w] : running_)
            kill(pid, SIGTERM);
        const double until = Now() + o_.grace_s;
        while (!running_.empty()) {
            int st = 0;
            const pid_t pid = waitpid(-1, &st, WNOHANG);
            if (pid > 0) {
                if (auto it = running_.find(pid); it != running_.end()) {
                    Forget(it->second);
                    running_.erase(it);
                }
                continue;
            }
            if (pid < 0 && errno != EINTR) break;
            if (Now() >= until) {
                for (auto &[p, w] : running_) {
                    kill(p, SIGKILL);
                    while (waitpid(p, &st, 0) < 0 && errno == EINTR) {
                    }
                    Forget(w);
                }
                running_.clear();
                break;
            }
            usleep(10000);
        }
        running_.clear();
        bar_.Clear();
        out_.signal = sig;
    }

    RunnerOutcome Sorted()
    {
        std::sort(out_.results.begin(), out_.results.end(),
                  [](const CaseResult &a, const CaseResult &b) { return a.index < b.index; });
        return out_;
    }

    const Definition &d_;
    const std::vector<Case> &cases_;
    const int case_count_;
    const fs::path &sweep_dir_;
    const RunnerOptions &o_;
    const SignalScope signals_;
    cli::ProgressBar bar_;
    const int jobs_;
    const double start_;
    RunnerOutcome out_;
    Tally tally_;
    std::map<pid_t, Worker> running_;
    size_t next_ = 0;
};

} // namespace

int AvailableCores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
}

void Tally::Add(const Definition &d, const CaseResult &r)
{
    ++done;
    if (r.status != "ok") {
        ++without;
        return;
    }
    for (size_t k = 0; k < d.outputs.size(); ++k)
        if (d.outputs[k].name == d.boundary) {
            const std::optional<double> v = cli::Number(r.outputs[k]);
            failed += v && *v != 0;
        }
}

std::string Tally::Text(const Definition &d, size_t total) const
{
    const size_t n = total ? total : done;
    std::string t = std::to_string(done) + (total ? "/" + std::to_string(total) : std::string()) + " case" +
                    (n == 1 ? "" : "s") + ", " + std::to_string(without) + " without a result";
    if (!d.boundary.empty()) t += ", " + d.boundary + ": " + std::to_string(failed);
    return t;
}

RunnerOutcome RunCases(const Definition &d, const std::vector<Case> &cases, int case_count,
                       const fs::path &sweep_dir, const RunnerOptions &o)
{
    // No empty cases/ stays behind, whichever way the cases end.
    struct Tidy {
        fs::path dir;
        ~Tidy()
        {
            std::error_code ec;
            fs::remove(dir, ec); // only when empty
        }
    } tidy{sweep_dir / "cases"};
    return WorkerPool(d, cases, case_count, sweep_dir, o).Run();
}

} // namespace vantor::sweep
