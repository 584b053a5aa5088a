// vantor-bench: runs every benchmark, then prints the targets as ratios of figures measured
// in this same run.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/fixtures.h"

namespace vantor::bench {
namespace {

// Console output as usual, and every run's wall time per iteration kept for the summary
// (the median of repeated runs).
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
            samples_[run.run_name.str()].push_back(run.real_accumulated_time /
                                                   static_cast<double>(run.iterations));
            // Counters as figures of their own: "NAME.counter".
            for (const auto &[counter, value] : run.counters)
                samples_[run.run_name.str() + "." + counter].push_back(value.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        for (auto &[name, values] : samples_) {
            std::sort(values.begin(), values.end());
            Figures()[name] = values[values.size() / 2];
        }
        ConsoleReporter::Finalize();
    }

private:
    std::map<std::string, std::vector<double>> samples_;
};

// Seconds per iteration of the benchmark `name` (or `name/...`, with its run options), or -1.
double Figure(const std::string &name)
{
    for (const auto &[key, seconds] : Figures())
        if (key == name || key.rfind(name + "/", 0) == 0) return seconds;
    return -1;
}

void PrintSummary()
{
    const double null_frame = Figure("Frame/null_vessel");
    const double probe_idle = Figure("Frame/probe_idle");
    const double probe_cruise = Figure("Frame/probe_cruise");
    const double cb_idle = Figure("ProbeCallbacks/idle");
    const double cb_cruise = Figure("ProbeCallbacks/cruise");
    const double f1 = Figure("Frames/probes/1"), f10 = Figure("Frames/probes/10");
    const double f100 = Figure("Frames/probes/100"), f1000 = Figure("Frames/probes/1000");
    const double f10000 = Figure("Frames/probes/10000");
    const double n10 = Figure("Frames/null_vessels/10"), n1000 = Figure("Frames/null_vessels/1000");
    // Each vessel after the first: a fleet's load less one probe's, per added vessel.
    const double load1 = Figure("LoadFleet/1");
    auto load_after_first = [&](int n) {
        const double t = Figure("LoadFleet/" + std::to_string(n));
        return t >= 0 && load1 >= 0 ? (t - load1) / (n - 1) : -1;
    };
    const double la10 = load_after_first(10), la100 = load_after_first(100);
    const double la1000 = load_after_first(1000), la10000 = load_after_first(10000);
    const auto memory = Figures().find("MemoryPerVessel");
    const double holds1000 = Figure("RunFramesWithHolds/1000"),
                 holds1m = Figure("RunFramesWithHolds/1000000");
    const double hud = Figure("HudPageRecorder");
    const double pass = Figure("PerihelionPass");
    const double mission = Figure("ConnectedMission");
    if (f1 < 0 || null_frame < 0) {
        std::printf("\n(summary needs the Frame and Frames benchmarks; run without a filter)\n");
        return;
    }
    const double pv10 = f10 / 10, pv100 = f100 / 100, pv1000 = f1000 / 1000;

    std::printf("\nSummary (wall time, medians of this run)\n");
    std::printf("  %-52s %12s %12s  %s\n", "figure", "measured", "target", "holds");
    auto row = [](const char *what, double value, const char *cmp, double limit, bool holds,
                  const char *unit) {
        std::printf("  %-52s %9.3f %-2s %2s %6.3f %-2s  %s\n", what, value, unit, cmp, limit, unit,
                    holds ? "yes" : "NO");
    };
    row("probe frame (cruise) / null vessel frame", probe_cruise / null_frame, "<=", 3.0,
        probe_cruise <= 3.0 * null_frame, "x");
    row("probe frame (idle) / null vessel frame", probe_idle / null_frame, "<=", 3.0,
        probe_idle <= 3.0 * null_frame, "x");
    row("probe pre + post step (cruise)", cb_cruise * 1e6, "<=", 1.0, cb_cruise <= 1e-6, "us");
    row("probe pre + post step (idle)", cb_idle * 1e6, "<=", 1.0, cb_idle <= 1e-6, "us");
    row("per-vessel frame, 100 probes / 10 probes", pv100 / pv10, "<=", 1.2,
        pv100 / pv10 <= 1.2 && pv100 / pv10 >= 0.8, "x");
    row("per-vessel frame, 1000 probes / 10 probes", pv1000 / pv10, "<=", 1.2,
        pv1000 / pv10 <= 1.2 && pv1000 / pv10 >= 0.8, "x");
    if (f10000 >= 0) {
        const double pv10000 = f10000 / 10000;
        row("per-vessel frame, 10000 probes / 10 probes", pv10000 / pv10, "<=", 1.2,
            pv10000 / pv10 <= 1.2 && pv10000 / pv10 >= 0.8, "x");
    }
    if (la10000 >= 0) {
        row("load, each probe after the first, 10000 probes", la10000 * 1e6, "<=", 50.0, la10000 <= 50e-6,
            "us");
        row("load per probe after the first, 10000 / 10 probes", la10000 / la10, "<=", 1.2,
            la10000 / la10 <= 1.2 && la10000 / la10 >= 0.8, "x");
    }
    if (memory != Figures().end())
        row("heap per probe without a visual, 10000 probes", memory->second / 1024, "<=", 20.0,
            memory->second <= 20 * 1024, "KB");
    if (holds1000 > 0 && holds1m > 0)
        row("run-loop frame, 1000000 holds / 1000 holds in force", holds1m / holds1000, "<=", 1.2,
            holds1m / holds1000 <= 1.2, "x");
    row("HUD page into the recorder", hud * 1e6, "<", 20.0, hud < 20e-6, "us");
    if (pass >= 0) row("Perihelion pass, 86400 frames of 2 s", pass, "<", 2.0, pass < 2.0, "s");
    if (mission >= 0)
        row("connected mission, burn to first perihelion", mission, "<", 10.0, mission < 10.0, "s");
    const double encode = Figure("ServeEncodeFrame");
    const double share = Figure("Serve/one_probe_60_states/iterations:1.server_core_share_pct");
    const double rate16 = Figure("Serve/sixteen_clients/iterations:1.states_per_s_per_client");
    if (encode >= 0)
        row("serve: one frame's state + HUD, one probe", encode * 1e6, "<=", 50.0, encode <= 50e-6, "us");
    if (share >= 0)
        row("serve: one probe at 60 states/s, server core share", share, "<", 5.0, share < 5.0, "%");
    // 0.02 s frames: real time is 50 frames, so 50 states, a second to every client.
    if (rate16 >= 0)
        row("serve: 16 clients, states/s to each (50 = real time)", rate16, ">=", 47.5, rate16 >= 47.5, "");

    std::printf("\n  per vessel-frame: 1 probe %.3f us, 10: %.3f us, 100: %.3f us, 1000: %.3f us\n", f1 * 1e6,
                pv10 * 1e6, pv100 * 1e6, pv1000 * 1e6);
    if (f10000 >= 0) std::printf("  10000 probes: %.3f us per vessel-frame\n", f10000 / 10000 * 1e6);
    if (la10000 >= 0)
        std::printf(
            "  load per probe after the first: 10: %.1f us, 100: %.1f us, 1000: %.1f us, 10000: %.1f us"
            " (one probe alone %.3f ms)\n",
            la10 * 1e6, la100 * 1e6, la1000 * 1e6, la10000 * 1e6, load1 * 1e3);
    if (n10 >= 0 && n1000 >= 0)
        std::printf("  null vessels per vessel-frame: 10: %.3f us, 1000: %.3f us\n", n10 / 10 * 1e6,
                    n1000 / 1000 * 1e6);
    std::printf("  one frame: null vessel %.3f us, probe idle %.3f us, probe cruise %.3f us\n",
                null_frame * 1e6, probe_idle * 1e6, probe_cruise * 1e6);
}

// The simulator opens and closes modules with each simulation; holding them open here keeps
// the load of a scenario from measuring the dynamic loader.
void KeepModulesResident()
{
    for (const char *m : {"vantor_craft", "vantor_early", "vantor_stage", "vantor_test_vessel"}) {
        const std::string path = (Root() / "Modules" / (std::string(m) + ".so")).string();
        if (dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr)
            std::fprintf(stderr, "vantor-bench: %s\n", dlerror());
    }
}

} // namespace

void PrintSweepSummary(); // sweep_bench.cpp
} // namespace vantor::bench

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    vantor::bench::KeepModulesResident();
    vantor::bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    vantor::bench::PrintSummary();
    vantor::bench::PrintSweepSummary();
    return 0;
}
