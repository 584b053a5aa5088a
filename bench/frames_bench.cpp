// Whole simulator frames: one probe against one null vessel, 1 to 10 000 probes, and the
// Perihelion pass.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/fixtures.h"

namespace vantor::bench {
namespace {

using sim::Simulation;

std::unique_ptr<Simulation> Fleet(const char *class_name, int n, ProbeLoad load)
{
    auto s = std::make_unique<Simulation>(Root());
    s->LoadScenarioText(ScenarioText(class_name, n, load), "bench.scn");
    s->Step();
    return s;
}

// One frame with one vessel: due held keys, pre-step, advance, post-step.
void Frame(benchmark::State &state, const char *class_name, ProbeLoad load)
{
    auto s = Fleet(class_name, 1, load);
    for (auto _ : state)
        s->Step();
}
BENCHMARK_CAPTURE(Frame, null_vessel, kNullClass, ProbeLoad::Idle);
BENCHMARK_CAPTURE(Frame, probe_idle, kProbeClass, ProbeLoad::Idle);
BENCHMARK_CAPTURE(Frame, probe_cruise, kProbeClass, ProbeLoad::Cruise);

// Frames of n vessels; the counter is the cost per vessel-frame.
void Frames(benchmark::State &state, const char *class_name)
{
    const int n = static_cast<int>(state.range(0));
    auto s = Fleet(class_name, n, ProbeLoad::Cruise);
    for (auto _ : state)
        s->Step();
    state.counters["per_vessel"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(Frames, probes, kProbeClass)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK_CAPTURE(Frames, null_vessels, kNullClass)->Arg(10)->Arg(1000);

// Two days at 2 s steps: 86400 frames of one probe near perihelion.
void PerihelionPass(benchmark::State &state)
{
    constexpr int kFrames = 86400;
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<Simulation>(Root());
        s->LoadScenario(PerihelionScenario());
        // 2 s steps the way the mission flies them: 0.02 s frames at time acceleration 100.
        s->SetFrameLength(0.02);
        s->SetTimeAcceleration(100.0);
        state.ResumeTiming();
        for (int i = 0; i < kFrames; ++i)
            s->Step();
        state.PauseTiming();
        state.counters["sim_days"] = s->SimTime() / 86400.0;
        s.reset();
        state.ResumeTiming();
    }
    state.SetLabel("Scenarios/Vantor/Perihelion.scn");
    state.counters["per_frame"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
}
BENCHMARK(PerihelionPass)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);

} // namespace
} // namespace vantor::bench
