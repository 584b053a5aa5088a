// vantor-sim sweep: what a case costs beyond its flight (worker start, scenario load, the
// telemetry and final scenario written and read back), and the throughput on 1 to 8 workers.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "bench/fixtures.h"
#include "run/run.h"

extern char **environ;

namespace vantor::bench {
namespace {

namespace fs = std::filesystem;

// The pointing-loss flight turned 30 deg away for 1800 s, of `until_s` seconds at 2 s steps.
constexpr double kOverheadFlight_s = 3600;     // 1800 frames
constexpr double kThroughputFlight_s = 180000; // 90000 frames

fs::path Scratch()
{
    const fs::path d = fs::temp_directory_path() / ("vantor-bench-sweep-" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
}

fs::path Base(const char *ext)
{
    return Root() / "Sweeps" / "Vantor" / (std::string("PointingLoss") + ext);
}

// A sweep of `n` cases of the same flight (a dummy parameter makes them distinct cases).
fs::path SweepFile(int n, double until_s)
{
    const fs::path f =
        Scratch() / ("bench-" + std::to_string(n) + "-" + std::to_string(int(until_s)) + ".toml");
    std::ofstream(f) << "[base]\nscenario = \"" << Base(".scn").string() << "\"\nscript = \""
                     << Base(".script").string() << "\"\n[run]\nwarp = 100\nevery = 60\nuntil = " << until_s
                     << "\n"
                     << "[[parameter]]\nname = \"n\"\nrange = { from = 1, to = " << n << ", step = 1 }\n"
                     << "[[set]]\nvessel = \"VantorCraft\"\nline = \"AROT\"\nvalue = \"30 0 0\"\n"
                     << "[[output]]\nname = \"bus_peak_K\"\nvessel = \"VantorCraft\"\npeak = \"KROT_4\"\n"
                     << "[[output]]\nname = \"failed\"\nvessel = \"VantorCraft\"\nsaved = \"KROT\"\n";
    return f;
}

bool RunSweep(const fs::path &file, int jobs)
{
    const std::string exe = (Root().parent_path() / "bin" / "vantor-sim").string();
    const std::string out = (Scratch() / "out").string();
    std::vector<std::string> args{exe,     "sweep", file.string(), "--jobs", std::to_string(jobs),
                                  "--out", out,     "--quiet"};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    int st = 0;
    return rc == 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// The flight alone, in this process: frames and commands, no load, no files.
void SweepFlight(benchmark::State &state)
{
    const fs::path scn = Scratch() / "flight.scn";
    {
        std::ifstream in(Base(".scn"));
        std::stringstream s;
        s << in.rdbuf();
        std::string text = s.str();
        const std::string arot = "AROT 0.000000 0.000000 0.000000";
        text.replace(text.find(arot), arot.size(), "AROT 30 0 0");
        std::ofstream(scn) << text;
    }
    run::RunOptions o;
    o.scenario = scn.string();
    o.script = Base(".script");
    o.root = Root();
    o.warp = 100;
    o.until_s = kOverheadFlight_s;
    o.quiet = true;
    const run::RunPlan plan = run::Prepare(o);
    for (auto _ : state) {
        state.PauseTiming();
        auto sim = std::make_unique<sim::Simulation>(Root());
        sim->LoadScenario(plan.scenario);
        state.ResumeTiming();
        run::Execute(*sim, plan);
        state.PauseTiming();
        sim.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(SweepFlight)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);

// N cases of that flight on one worker. The difference of 64 and 16 cases is what one case
// costs, without what a sweep pays once (reading the file, the plots).
void SweepCases(benchmark::State &state)
{
    const int cases = static_cast<int>(state.range(0));
    const fs::path file = SweepFile(cases, kOverheadFlight_s);
    for (auto _ : state)
        if (!RunSweep(file, 1)) state.SkipWithError("vantor-sim sweep failed");
    state.counters["cases"] = cases;
}
BENCHMARK(SweepCases)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// 64 cases of a flight of two days and two hours on N workers.
void SweepThroughput(benchmark::State &state)
{
    const fs::path file = SweepFile(64, kThroughputFlight_s);
    for (auto _ : state)
        if (!RunSweep(file, static_cast<int>(state.range(0)))) state.SkipWithError("vantor-sim sweep failed");
    state.counters["workers"] = static_cast<double>(state.range(0));
}
// The worker and process counts the speed-ups are printed for, against 1.
void OneToEight(benchmark::internal::Benchmark *b)
{
    for (int n : {1, 2, 4, 8})
        b->Arg(n);
}

BENCHMARK(SweepThroughput)->Apply(OneToEight)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2);

// What the machine itself gives: N processes of a fixed arithmetic loop (sixteen independent
// chains, no memory traffic) at once, against one. On shared or virtual machines the cores
// slow down as more of them are busy; this is the ceiling any sweep's speed-up meets there.
void SweepMachineCeiling(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<pid_t> kids;
        for (int k = 0; k < n; ++k) {
            const pid_t pid = fork();
            if (pid == 0) {
                double a[16] = {};
                for (long i = 0; i < 120'000'000; ++i)
                    for (double &x : a)
                        x = x * 0.9999999 + 1.0;
                benchmark::DoNotOptimize(a);
                _exit(0);
            }
            if (pid > 0) kids.push_back(pid);
        }
        for (pid_t pid : kids)
            waitpid(pid, nullptr, 0);
    }
    state.counters["processes"] = n;
}
BENCHMARK(SweepMachineCeiling)
    ->Apply(OneToEight)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

} // namespace

void PrintSweepSummary()
{
    auto figure = [](const std::string &name) {
        for (const auto &[key, seconds] : Figures())
            if (key == name || key.rfind(name + "/", 0) == 0) return seconds;
        return -1.0;
    };
    const double flight = figure("SweepFlight");
    const double per_case = (figure("SweepCases/64") - figure("SweepCases/16")) / 48;
    const double t1 = figure("SweepThroughput/1");
    if (flight < 0 || per_case < 0 || t1 < 0) return;
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    std::printf("\nSweep (wall time, medians of this run; %ld cores, shared with whatever else runs)\n",
                cores);
    const double overhead = per_case - flight;
    std::printf("  %-52s %9.3f ms <= %6.3f ms  %s\n", "case beyond its flight (64 - 16 cases, 1 worker)",
                overhead * 1e3, 20.0, overhead <= 0.020 ? "yes" : "NO");
    std::printf("    per case %.3f ms, the flight alone %.3f ms (1800 frames in process)\n", per_case * 1e3,
                flight * 1e3);
    for (int n : {2, 4, 8}) {
        const double tn = figure("SweepThroughput/" + std::to_string(n));
        if (tn <= 0) continue;
        const double speedup = t1 / tn;
        char what[80];
        std::snprintf(what, sizeof what, "speed-up of 64 cases on %d workers", n);
        std::printf("  %-52s %9.3f x  >= %6.3f x   %s\n", what, speedup, 0.8 * n,
                    n > cores            ? "(not enough cores)"
                    : speedup >= 0.8 * n ? "yes"
                                         : "NO");
        const double c1 = figure("SweepMachineCeiling/1");
        const double cn = figure("SweepMachineCeiling/" + std::to_string(n));
        if (c1 > 0 && cn > 0)
            std::printf("    the machine's own on %d processes (arithmetic loop) %.3f x; the sweep reaches "
                        "%.0f %% of it\n",
                        n, n * c1 / cn, 100 * speedup / (n * c1 / cn));
    }
    std::printf("    64 cases on 1 worker %.3f s\n", t1);
    std::error_code ec;
    fs::remove_all(Scratch(), ec);
}

} // namespace vantor::bench
