// The per-step models through the real host (member paths), the probe's own callbacks, the
// HUD page and the scenario round trip of one vessel.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/fixtures.h"

namespace vantor::bench {
namespace {

using sim::Simulation;

// One probe (module loaded, creation sequence done) and one frame run, so the host's step
// length is set.
std::unique_ptr<Simulation> OneProbe(ProbeLoad load)
{
    auto s = std::make_unique<Simulation>(Root());
    s->LoadScenarioText(ScenarioText(kProbeClass, 1, load), "bench.scn");
    s->Step();
    return s;
}

void ThermalStepMember(benchmark::State &state, const probe::ProbeDesign &(*design)())
{
    auto s = OneProbe(ProbeLoad::Idle);
    CoreProbe core(s->Handle("V0"), design());
    for (auto _ : state) {
        core.Thermal();
        benchmark::DoNotOptimize(core.Thermals().bus_temp);
    }
}
BENCHMARK_CAPTURE(ThermalStepMember, probe, &ProbeDesignRecord);
BENCHMARK_CAPTURE(ThermalStepMember, early, &EarlyDesignRecord);

// Held attitude: every step turns by a rate step, then aligns (the longest path).
void SunPointingStepMember(benchmark::State &state)
{
    auto s = OneProbe(ProbeLoad::Idle);
    CoreProbe core(s->Handle("V0"), ProbeDesignRecord());
    for (int i = 0; i < 2000; ++i)
        core.SunPointing();
    for (auto _ : state)
        core.SunPointing();
}
BENCHMARK(SunPointingStepMember);

void KillRotationStepMember(benchmark::State &state)
{
    auto s = OneProbe(ProbeLoad::Idle);
    CoreProbe core(s->Handle("V0"), ProbeDesignRecord());
    for (auto _ : state)
        core.KillRotation();
}
BENCHMARK(KillRotationStepMember);

// The module's clbkPreStep at time acceleration 10001 with no mode on: storing the step,
// the deployment sequences (wings tracking, three deployables shown) and the warp query.
void DeploymentStepModule(benchmark::State &state)
{
    auto s = OneProbe(ProbeLoad::Deployed);
    s->SetTimeAcceleration(10001);
    auto *v = static_cast<VESSEL2 *>(s->Vessel("V0"));
    for (auto _ : state)
        v->clbkPreStep(0.0, 0.02, 60000.0);
}
BENCHMARK(DeploymentStepModule);

// clbkPreStep + clbkPostStep of one probe without the host's advance.
void ProbeCallbacks(benchmark::State &state, ProbeLoad load)
{
    auto s = OneProbe(load);
    auto *v = static_cast<VESSEL2 *>(s->Vessel("V0"));
    for (auto _ : state) {
        v->clbkPreStep(0.0, 0.02, 60000.0);
        v->clbkPostStep(0.02, 0.02, 60000.0);
    }
}
BENCHMARK_CAPTURE(ProbeCallbacks, idle, ProbeLoad::Idle);
BENCHMARK_CAPTURE(ProbeCallbacks, cruise, ProbeLoad::Cruise);

// The page as the simulator draws it: into the call recorder, 1024 x 768.
void HudPageRecorder(benchmark::State &state)
{
    auto s = OneProbe(ProbeLoad::Cruise);
    for (auto _ : state) {
        sim::HudRecording rec = s->DrawHud(1024, 768);
        benchmark::DoNotOptimize(rec.calls.data());
    }
}
BENCHMARK(HudPageRecorder);

// The module's page alone, onto a surface that draws nothing.
void HudPageModule(benchmark::State &state)
{
    auto s = OneProbe(ProbeLoad::Cruise);
    auto *v = static_cast<VESSEL3 *>(s->Vessel("V0"));
    oapi::Sketchpad skp;
    const HUDPAINTSPEC hps{1024, 768, 512, 384, 768 / 40.0, 15};
    for (auto _ : state)
        benchmark::DoNotOptimize(v->clbkDrawHUD(1, &hps, &skp));
}
BENCHMARK(HudPageModule);

void ScenarioSaveOne(benchmark::State &state)
{
    auto s = OneProbe(ProbeLoad::Cruise);
    for (auto _ : state) {
        std::string text = s->SaveScenarioText();
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(ScenarioSaveOne);

// Reading one saved probe into an empty simulator (the module stays resident): parsing, the
// creation sequence and the module's scenario lines.
void ScenarioLoadOne(benchmark::State &state)
{
    const std::string text = OneProbe(ProbeLoad::Cruise)->SaveScenarioText();
    TimeScenarioLoads(state, text);
}
BENCHMARK(ScenarioLoadOne);

} // namespace
} // namespace vantor::bench
