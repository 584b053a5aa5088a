// The per-step models as pure kernels, without the host: thermal (both designs), Sun
// pointing, kill-rotation damping and the probe's deployment sequences.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/fixtures.h"
#include "probe/core/sun_pointing.h"
#include "probe/core/thermal.h"
#include "probe/core/wheels.h"
#include "probe/craft/deployment.h"

namespace vantor::bench {
namespace {

// The Sun 0.2 AU away, 30 degrees off the +z axis: every absorption term is live.
constexpr VECTOR3 kSunLocal{0.0, 0.1 * kAu_m, 0.1732 * kAu_m};

void ThermalKernel(benchmark::State &state, const probe::ThermalParams &p)
{
    // One state is carried through all iterations, so each pass advances the temperatures the last
    // one left by another 0.02 s.
    probe::ThermalState st{};
    st.SetThermalDefaults();
    for (auto _ : state) {
        probe::AdvanceThermal(st, p, 0.02, kSunLocal, 1.0);
        benchmark::DoNotOptimize(st);
    }
}
BENCHMARK_CAPTURE(ThermalKernel, probe, probe::kProbeThermal);
BENCHMARK_CAPTURE(ThermalKernel, early, probe::kEarlyThermal);

void SunPointingKernel(benchmark::State &state)
{
    // s and e lie about 113 degrees apart, so the command is worked out from two clearly distinct
    // directions.
    const VECTOR3 s{0.3 * kAu_m, 0.1 * kAu_m, 0.9 * kAu_m}, e{0.2 * kAu_m, 0.5 * kAu_m, -0.4 * kAu_m};
    VECTOR3 omega{0.01, -0.02, 0.005};
    for (auto _ : state) {
        const probe::PointingCommand cmd = probe::SunPointingCommand(omega, 0.02, s, e, probe::kSunPointing);
        benchmark::DoNotOptimize(cmd);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(SunPointingKernel);

void KillRotationKernel(benchmark::State &state)
{
    for (auto _ : state) {
        // Set afresh in each pass, so that every pass times the same damping step and not what the
        // last one left.
        VECTOR3 omega{0.1, -0.05, 0.02};
        // Hides the constant rates from the compiler, which could otherwise work out the result
        // beforehand.
        benchmark::DoNotOptimize(omega);
        // The limit is 2 degrees in radians times the 0.02 s step, about 0.0007, well below the
        // smallest rate of 0.02.
        const bool done = probe::DampRotation(omega, 2 * 0.017453292519943295 * 0.02);
        benchmark::DoNotOptimize(done);
        benchmark::DoNotOptimize(omega);
    }
}
BENCHMARK(KillRotationKernel);

// The cruise state: wings deployed and tracking, boom, antennas and cover out.
void DeploymentKernel(benchmark::State &state)
{
    using namespace vantor::craft;
    // Same values as the SOLP and LDMA lines of a cruise scenario: state 2 with progress 1, and
    // the wing rotation at 0.25.
    int panel = 2, boom = 2, antenna = 2, cover = 2;
    double panel_proc = 1, boom_proc = 1, antenna_proc = 1, cover_proc = 1, rotate_proc = 0.25;
    VECTOR3 pos{0.3 * kAu_m, 0.0, 0.2 * kAu_m};
    for (auto _ : state) {
        // Makes the position opaque, so the distance (here about 0.36 AU) and the wing angle are
        // computed anew in every pass.
        benchmark::DoNotOptimize(pos);
        const double e = PanelExtension(std::sqrt(pos.x * pos.x + pos.y * pos.y + pos.z * pos.z));
        double shown = 0;
        StepPanels(panel, panel_proc, e, 0.02, shown);
        benchmark::DoNotOptimize(shown);
        StepOneWay(boom, boom_proc, kDeploy.boom_rate, 0.02, shown);
        StepOneWay(antenna, antenna_proc, kDeploy.antenna_rate, 0.02, shown);
        StepOneWay(cover, cover_proc, kDeploy.cover_rate, 0.02, shown);
        benchmark::DoNotOptimize(shown);
        // The position is negated to point back towards the origin it is measured from.
        // rotate_proc outlives the pass, so just the first one starts from 0.25.
        TrackWings(rotate_proc, SunWingAngle(VECTOR3{-pos.x, -pos.y, -pos.z}), 0.02);
        benchmark::DoNotOptimize(rotate_proc);
    }
}
BENCHMARK(DeploymentKernel);

} // namespace
} // namespace vantor::bench
