// Scale: loading fleets of probes into a fresh simulator, and the heap each probe takes.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>

#include "fixtures.h"

namespace vantor::bench {
namespace {

using sim::Simulation;

// A scenario of n cruising probes read into a fresh simulator: the first vessel parses its
// mesh file once for the process, the others share it.
void LoadFleet(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const std::string text = ScenarioText(kProbeClass, n, ProbeLoad::Cruise);
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<Simulation>(Root());
        state.ResumeTiming();
        s->LoadScenarioText(text, "bench.scn");
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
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
