#include "sweep/runner.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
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

struct Worker {
    size_t slot = 0; // index into the cases
    std::string label;
    double deadline = 0;
    bool timed_out = false;
};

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

} // namespace

int AvailableCores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
}

RunnerOutcome RunCases(const Definition &d, const std::vector<Case> &cases, int case_count,
                       const fs::path &sweep_dir, const RunnerOptions &o)
{
    RunnerOutcome out;
    out.results.resize(cases.size());
    const SignalScope signals;
    cli::ProgressBar bar(!o.quiet);
    std::map<pid_t, Worker> running;
    size_t next = 0, done = 0, failed = 0;
    const double start = Now();
    const int jobs = std::max(1, o.jobs);

    auto finish = [&](Worker &w, int wstatus) {
        CaseResult &r = out.results[w.slot];
        r.index = cases[w.slot].index;
        r.values = cases[w.slot].values;
        r.outputs.assign(d.outputs.size(), "");
        const fs::path dir = sweep_dir / w.label;
        const std::string log = cli::ReadFile(dir / "log.txt");
        if (w.timed_out) {
            r.status = "timeout";
            r.message = "no result within " + cli::Format(d.time_limit_s) + " s";
        } else if (WIFSIGNALED(wstatus)) {
            r.status = "signal " + std::to_string(WTERMSIG(wstatus));
            r.message = std::string("killed by signal ") + std::to_string(WTERMSIG(wstatus)) + " (" +
                        strsignal(WTERMSIG(wstatus)) + ")";
            const std::string said = Message(log, sweep_dir, o.tree);
            if (!said.empty()) r.message += ": " + said;
        } else if (WEXITSTATUS(wstatus) != 0) {
            r.status = "exit " + std::to_string(WEXITSTATUS(wstatus));
            r.message = Message(log, sweep_dir, o.tree);
        } else {
            try {
                r.outputs = ExtractOutputs(d, dir, w.label);
                r.status = "ok";
            } catch (const Error &e) {
                r.status = "error";
                r.message = e.what();
            }
        }
        if (r.status != "ok") ++failed;
        ++done;
        std::error_code ec;
        if (!o.keep) fs::remove_all(dir, ec);
    };

    auto launch = [&](size_t slot) {
        const Case &c = cases[slot];
        Worker w;
        w.slot = slot;
        w.label = "cases/" + CaseName(c.index, case_count);
        const fs::path dir = sweep_dir / w.label;
        std::error_code ec;
        fs::remove_all(dir, ec);
        cli::MakeDirs(dir);
        const CaseFiles files = MakeCaseFiles(d, c);
        cli::WriteFileAtomically(dir / "case.scn", files.scenario);
        std::vector<std::string> args{o.executable.string(), "run", w.label + "/case.scn"};
        if (!d.script.empty()) {
            cli::WriteFileAtomically(dir / "case.script", files.script);
            args.insert(args.end(), {"--script", w.label + "/case.script"});
        }
        args.insert(args.end(), {"--telemetry", w.label + "/" + kTelemetryDir, "--every", Exact(d.every_s),
                                 "--save", w.label + "/" + kFinalScenario, "--frame", Exact(d.frame_s),
                                 "--warp", Exact(d.warp), "--quiet"});
        if (d.until_s) args.insert(args.end(), {"--until", Exact(*d.until_s)});
        if (!o.root.empty()) args.insert(args.end(), {"--root", o.root.string()});
        w.deadline = Now() + d.time_limit_s;
        const pid_t pid = Spawn(args, sweep_dir, dir / "log.txt");
        running.emplace(pid, w);
    };

    auto stop = [&](int sig) {
        for (auto &[pid, w] : running)
            kill(pid, SIGTERM);
        for (auto &[pid, w] : running) {
            int st = 0;
            while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
            }
            std::error_code ec;
            if (!o.keep) fs::remove_all(sweep_dir / w.label, ec);
        }
        running.clear();
        bar.Clear();
        out.signal = sig;
    };

    auto fill = [&] {
        try {
            while (next < cases.size() && running.size() < static_cast<size_t>(jobs))
                launch(next++);
        } catch (...) {
            stop(0);
            throw;
        }
    };

    while (next < cases.size() || !running.empty()) {
        fill();
        double wait = 0.1; // [s] at least this often for the bar and the time limits
        const double now = Now();
        for (const auto &[pid, w] : running)
            wait = std::min(wait, std::max(0.0, w.deadline - now));
        timespec ts{static_cast<time_t>(wait), static_cast<long>((wait - std::floor(wait)) * 1e9)};
        siginfo_t info;
        const int sig = sigtimedwait(&signals.Set(), &info, &ts);
        if (sig == SIGINT || sig == SIGTERM || sig == SIGHUP) {
            stop(sig);
            return out;
        }
        std::vector<std::pair<Worker, int>> ended;
        for (;;) {
            int st = 0;
            const pid_t pid = waitpid(-1, &st, WNOHANG);
            if (pid <= 0) break;
            auto it = running.find(pid);
            if (it == running.end()) continue;
            ended.emplace_back(it->second, st);
            running.erase(it);
        }
        // The next cases start before the ended ones' outputs are read, so that no core
        // waits on this process.
        auto finish_ended = [&] {
            for (auto &[w, st] : ended)
                finish(w, st);
        };
        try {
            if (!ended.empty()) fill();
        } catch (...) {
            finish_ended(); // their folders go, as on any other way out
            throw;
        }
        finish_ended();
        const double t = Now();
        for (auto &[pid, w] : running)
            if (!w.timed_out && t >= w.deadline) {
                w.timed_out = true;
                kill(pid, SIGKILL);
            }
        if (bar.Due() && done > 0) {
            const double left =
                (t - start) / static_cast<double>(done) * static_cast<double>(cases.size() - done);
            bar.Update(static_cast<double>(done) / static_cast<double>(cases.size()),
                       std::to_string(done) + "/" + std::to_string(cases.size()) + " cases, " +
                           std::to_string(failed) + " failed, " + Clock(left) + " left");
        }
    }
    bar.Clear();
    return out;
}

} // namespace vantor::sweep
