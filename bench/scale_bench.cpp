// Scale: loading fleets of probes into a fresh simulator, the heap each probe takes, and the
// command's frame loop with many holds in force.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <memory>

#include "bench/fixtures.h"
#include "run/run.h"

namespace vantor::bench {
namespace {

using sim::Simulation;

// A scenario of n cruising probes read into a fresh simulator: the first vessel parses its
// mesh file once for the process, the others share it.
void LoadFleet(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const std::string text = ScenarioText(kProbeClass, n, ProbeLoad::Cruise);
    TimeScenarioLoads(state, text);
}
BENCHMARK(LoadFleet)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Bytes in use on the heap (small blocks and mapped ones).
double HeapInUse()
{
    const struct mallinfo2 mi = mallinfo2();
    return static_cast<double>(mi.uordblks + mi.hblkhd);
}

// The heap a probe without a visual holds once loaded: n probes against one, per probe.
// The figure goes to the summary as "MemoryPerVessel" (bytes, not seconds).
void MemoryPerVessel(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const std::string one = ScenarioText(kProbeClass, 1, ProbeLoad::Cruise);
    const std::string many = ScenarioText(kProbeClass, n, ProbeLoad::Cruise);
    double per_vessel = 0;
    for (auto _ : state) {
        auto a = std::make_unique<Simulation>(Root());
        const double before_one = HeapInUse();
        a->LoadScenarioText(one, "bench.scn");
        a->Step();
        const double with_one = HeapInUse() - before_one;
        a.reset();
        auto b = std::make_unique<Simulation>(Root());
        const double before_many = HeapInUse();
        b->LoadScenarioText(many, "bench.scn");
        b->Step();
        const double with_many = HeapInUse() - before_many;
        per_vessel = (with_many - with_one) / (n - 1);
    }
    state.counters["bytes_per_vessel"] = per_vessel;
    Figures()["MemoryPerVessel"] = per_vessel;
}
BENCHMARK(MemoryPerVessel)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vantor::bench

namespace vantor::bench {
namespace {

// Frames of the command's run loop with n overlapping holds in force (all from t = 0 to
// the end): the time between the first and the last frame, per frame, so that scheduling
// the holds at the start is left out ("run_s" has the whole run).
void RunFramesWithHolds(benchmark::State &state)
{
    constexpr std::int64_t kFrames = 2000;
    const int n = static_cast<int>(state.range(0));
    static const DWORD kKeys[] = {OAPI_KEY_A, OAPI_KEY_B, OAPI_KEY_G, OAPI_KEY_K, OAPI_KEY_NUMPAD8};
    run::RunPlan plan;
    plan.options.steps = kFrames;
    plan.options.quiet = true;
    plan.commands.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        run::Command c;
        c.kind = run::CommandKind::Hold;
        c.held = {kKeys[i % 5]};
        c.seconds = 1e6 + i;
        plan.commands.push_back(std::move(c));
    }
    const std::string text = ScenarioText(kNullClass, 1);
    double run_s = 0;
    for (auto _ : state) {
        Simulation sim(Root());
        sim.LoadScenarioText(text, "bench.scn");
        std::chrono::steady_clock::time_point first, last;
        std::int64_t seen = 0;
        run::RunHooks hooks;
        hooks.after_frame = [&](Simulation &) {
            last = std::chrono::steady_clock::now();
            if (seen++ == 0) first = last;
        };
        const auto start = std::chrono::steady_clock::now();
        run::Execute(sim, plan, hooks);
        run_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(std::chrono::duration<double>(last - first).count() / (kFrames - 1));
    }
    state.counters["run_s"] = run_s;
}
BENCHMARK(RunFramesWithHolds)
    ->Arg(1000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vantor::bench
