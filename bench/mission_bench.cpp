// The bundled connected mission's first leg (about three months, from the kick stage's burn
// to the first perihelion) flown through the runner as the command flies it, no report.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/fixtures.h"
#include "run/run.h"
#include "sim/simulation.h"

namespace vantor::bench {
namespace {

void ConnectedMission(benchmark::State &state)
{
    run::RunOptions o;
    o.root = Root();
    o.scenario = "Vantor/Mission";
    o.quiet = true;
    const run::RunPlan plan = run::Prepare(o);
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<sim::Simulation>(plan.root);
        state.ResumeTiming();
        s->LoadScenario(plan.scenario);
        const run::RunSummary run = run::Execute(*s, plan);
        state.PauseTiming();
        state.counters["sim_days"] = run.end_t / 86400.0;
        state.counters["frames"] = static_cast<double>(run.frames);
        s.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(ConnectedMission)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace
} // namespace vantor::bench
