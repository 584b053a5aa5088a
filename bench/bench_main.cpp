// vantor-bench: runs every benchmark, then prints the targets as ratios of figures measured
// in this same run.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench/fixtures.h"

namespace vantor::bench {
namespace {

// Console output as usual, and every run's wall time per iteration kept for the summary
// (the median of repeated runs).
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    explicit SummaryReporter(OutputOptions options) : ConsoleReporter(options) {}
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

using Fig = std::optional<double>;

// Seconds per iteration of the benchmark `name` (or `name/...`, with its run options), or none
// when this run did not measure it.
Fig Figure(const std::string &name)
{
    for (const auto &[key, seconds] : Figures())
        if (key == name || key.rfind(name + "/", 0) == 0) return seconds;
    return std::nullopt;
}

// a / b, a * k, a - b: none when a figure is missing.
Fig Div(Fig a, Fig b)
{
    return a && b && *b != 0 ? Fig(*a / *b) : std::nullopt;
}
Fig Mul(Fig a, double k)
{
    return a ? Fig(*a * k) : std::nullopt;
}

struct Target {
    const char *what;
    Fig value;       // in the row's unit; none: not measured, the row is left out
    const char *cmp; // "<=", "<", ">="
    double limit;
    const char *unit;
    double low = -1; // a floor below which the row does not hold either (a flat ratio), or -1
};

bool Holds(const Target &t)
{
    const double v = *t.value;
    const bool within = std::string(t.cmp) == "<="  ? v <= t.limit
                        : std::string(t.cmp) == "<" ? v < t.limit
                                                    : v >= t.limit;
    return within && (t.low < 0 || v >= t.low);
}

void PrintSummary()
{
    const Fig null_frame = Figure("Frame/null_vessel");
    const Fig probe_idle = Figure("Frame/probe_idle");
    const Fig probe_cruise = Figure("Frame/probe_cruise");
    const Fig f1 = Figure("Frames/probes/1"), f10 = Figure("Frames/probes/10");
    const Fig f100 = Figure("Frames/probes/100"), f1000 = Figure("Frames/probes/1000");
    const Fig f10000 = Figure("Frames/probes/10000");
    const Fig n10 = Figure("Frames/null_vessels/10"), n1000 = Figure("Frames/null_vessels/1000");
    // Each vessel after the first: a fleet's load less one probe's, per added vessel.
    const Fig load1 = Figure("LoadFleet/1");
    auto load_after_first = [&](int n) -> Fig {
        const Fig t = Figure("LoadFleet/" + std::to_string(n));
        return t && load1 ? Fig((*t - *load1) / (n - 1)) : std::nullopt;
    };
    const Fig la10 = load_after_first(10), la100 = load_after_first(100);
    const Fig la1000 = load_after_first(1000), la10000 = load_after_first(10000);
    const auto memory = Figures().find("MemoryPerVessel");
    const Fig heap = memory != Figures().end() ? Fig(memory->second) : std::nullopt;
    const Fig pv10 = Mul(f10, 0.1), pv100 = Mul(f100, 0.01), pv1000 = Mul(f1000, 0.001);
    const Fig pv10000 = Mul(f10000, 1e-4);
    const Target rows[] = {
        {"probe frame (cruise) / null vessel frame", Div(probe_cruise, null_frame), "<=", 3.0, "x"},
        {"probe frame (idle) / null vessel frame", Div(probe_idle, null_frame), "<=", 3.0, "x"},
        {"probe pre + post step (cruise)", Mul(Figure("ProbeCallbacks/cruise"), 1e6), "<=", 1.0, "us"},
        {"probe pre + post step (idle)", Mul(Figure("ProbeCallbacks/idle"), 1e6), "<=", 1.0, "us"},
        {"per-vessel frame, 100 probes / 10 probes", Div(pv100, pv10), "<=", 1.2, "x", 0.8},
        {"per-vessel frame, 1000 probes / 10 probes", Div(pv1000, pv10), "<=", 1.2, "x", 0.8},
        {"per-vessel frame, 10000 probes / 10 probes", Div(pv10000, pv10), "<=", 1.2, "x", 0.8},
        {"load, each probe after the first, 10000 probes", Mul(la10000, 1e6), "<=", 50.0, "us"},
        {"load per probe after the first, 10000 / 10 probes", Div(la10000, la10), "<=", 1.2, "x", 0.8},
        {"heap per probe without a visual, 10000 probes", Mul(heap, 1.0 / 1024), "<=", 20.0, "KB"},
        {"run-loop frame, 1000000 holds / 1000 holds in force",
         Div(Figure("RunFramesWithHolds/1000000"), Figure("RunFramesWithHolds/1000")), "<=", 1.2, "x"},
        {"HUD page into the recorder", Mul(Figure("HudPageRecorder"), 1e6), "<", 20.0, "us"},
        {"Perihelion pass, 86400 frames of 2 s", Figure("PerihelionPass"), "<", 2.0, "s"},
        {"connected mission, burn to first perihelion", Figure("ConnectedMission"), "<", 10.0, "s"},
        {"serve: one frame's state + HUD, one probe", Mul(Figure("ServeEncodeFrame"), 1e6), "<=", 50.0, "us"},
        {"serve: one probe at 60 states/s, server core share",
         Figure("Serve/one_probe_60_states/iterations:1.server_core_share_pct"), "<", 5.0, "%"},
        // 0.02 s frames: real time is 50 frames, so 50 states, a second to every client.
        {"serve: 16 clients, states/s to each (50 = real time)",
         Figure("Serve/sixteen_clients/iterations:1.states_per_s_per_client"), ">=", 47.5, ""},
    };
    size_t measured = 0;
    for (const Target &t : rows)
        measured += t.value.has_value();
    if (measured == 0) {
        std::printf("\n(no figure of the summary was measured in this run; run without a filter)\n");
        return;
    }
    std::printf("\nSummary (wall time, medians of this run; rows not measured are left out)\n");
    std::printf("  %-52s %12s %12s  %s\n", "figure", "measured", "target", "holds");
    for (const Target &t : rows)
        if (t.value)
            std::printf("  %-52s %9.3f %-2s %2s %6.3f %-2s  %s\n", t.what, *t.value, t.unit, t.cmp, t.limit,
                        t.unit, Holds(t) ? "yes" : "NO");

    std::printf("\n");
    if (f1 && pv10 && pv100 && pv1000)
        std::printf("  per vessel-frame: 1 probe %.3f us, 10: %.3f us, 100: %.3f us, 1000: %.3f us\n",
                    *f1 * 1e6, *pv10 * 1e6, *pv100 * 1e6, *pv1000 * 1e6);
    if (pv10000) std::printf("  10000 probes: %.3f us per vessel-frame\n", *pv10000 * 1e6);
    if (la10 && la100 && la1000 && la10000)
        std::printf(
            "  load per probe after the first: 10: %.1f us, 100: %.1f us, 1000: %.1f us, 10000: %.1f us"
            " (one probe alone %.3f ms)\n",
            *la10 * 1e6, *la100 * 1e6, *la1000 * 1e6, *la10000 * 1e6, *load1 * 1e3);
    if (n10 && n1000)
        std::printf("  null vessels per vessel-frame: 10: %.3f us, 1000: %.3f us\n", *n10 / 10 * 1e6,
                    *n1000 / 1000 * 1e6);
    if (null_frame && probe_idle && probe_cruise)
        std::printf("  one frame: null vessel %.3f us, probe idle %.3f us, probe cruise %.3f us\n",
                    *null_frame * 1e6, *probe_idle * 1e6, *probe_cruise * 1e6);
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

// Colour only on a terminal, and never when NO_COLOR asks for none (https://no-color.org).
bool Colour()
{
    const char *no = std::getenv("NO_COLOR");
    return ::isatty(STDOUT_FILENO) && (no == nullptr || *no == '\0');
}

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    vantor::bench::KeepModulesResident();
    using Reporter = vantor::bench::SummaryReporter;
    Reporter reporter(Colour() ? Reporter::OO_ColorTabular : Reporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    vantor::bench::PrintSummary();
    vantor::bench::PrintSweepSummary();
    return 0;
}
