/*
 * Builds what the benchmarks run on: scenario text for fleets of one vessel class, the two probe
 * designs and a timed load loop, with paths taken from one root. The figures map is the shared
 * state. The reporter and the memory benchmark write to it by name, and the summary reads it once
 * the run has ended.
 */
#include "bench/fixtures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace vantor::bench {

namespace {

constexpr double kGmSun = 1.32712440018e20; // [m^3/s^2]

const probe::ProbeDesign kProbe{
    .thermal = probe::kProbeThermal,
    .overheat = probe::kProbeOverheat,
    .rcs_count = 8,
    .prompts = {},
    .prompt_count = 0,
};

const probe::ProbeDesign kEarly{
    .thermal = probe::kEarlyThermal,
    .overheat = probe::kEarlyOverheat,
    .rcs_count = 12,
    .prompts = {},
    .prompt_count = 0,
};

} // namespace

std::filesystem::path Root()
{
    // A variable that is set but empty counts as unset.
    if (const char *env = std::getenv("VANTOR_ROOT"); env != nullptr && *env != '\0') return env;
    return VANTOR_BENCH_ROOT;
}

std::string ScenarioText(const char *class_name, int n, ProbeLoad load)
{
    std::string text = "BEGIN_DESC\nBenchmark vessels\nEND_DESC\n"
                       "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 60000.0\nEND_ENVIRONMENT\n"
                       "BEGIN_FOCUS\n  Ship V0\nEND_FOCUS\nBEGIN_SHIPS\n";
    const double r = 0.5 * kAu_m;           // [m]
    // sqrt(GM / r) at 0.5 AU gives about 42.1 km/s.
    const double v = std::sqrt(kGmSun / r); // [m/s] circular
    const bool probe = std::string(class_name) == kProbeClass;
    for (int i = 0; i < n; ++i) {
        char block[512];
        // The offset runs along z, as the velocity does, so the fleet flies in file. V9999 sits
        // 9999 km from V0, little against r = 74.8 million km, so one speed serves all.
        std::snprintf(block, sizeof block,
                      "V%d:%s\n  STATUS Orbiting Sun\n  RPOS %.3f 0.000 %.3f\n  RVEL 0.0000 0.0000 %.4f\n"
                      "  AROT 10.000000 20.000000 30.000000\n  VROT 0.100000 0.200000 0.300000\n",
                      i, class_name, r, 1000.0 * i, v);
        text += block;
        // Other classes, the early one included, get no such lines whatever the load.
        if (probe && load != ProbeLoad::Idle)
            text += "  SOLP 2 1.0000 0 0.2500 2 1.0000\n  LDMA 2 1.0000 2 1.0000\n";
        if (probe && load == ProbeLoad::Cruise) text += "  KROT 0 0 1 293.0000 293.0000\n";
        text += "END\n";
    }
    text += "END_SHIPS\n";
    return text;
}

std::filesystem::path PerihelionScenario()
{
    return Root() / "Scenarios" / "Vantor" / "Perihelion.scn";
}

CoreProbe::CoreProbe(OBJHANDLE vessel, const probe::ProbeDesign &design) : ProbeCore(vessel, 1, design)
{
    SetCoreDefaults();
}

const probe::ProbeDesign &ProbeDesignRecord()
{
    return kProbe;
}
const probe::ProbeDesign &EarlyDesignRecord()
{
    return kEarly;
}

std::map<std::string, double> &Figures()
{
    static std::map<std::string, double> figures;
    return figures;
}

void TimeScenarioLoads(benchmark::State &state, const std::string &text)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<sim::Simulation>(Root());
        state.ResumeTiming();
        s->LoadScenarioText(text, "bench.scn");
        state.PauseTiming();
        // Dropped by hand while the clock is stopped; left to the end of the scope, the destructor
        // would run after ResumeTiming and be counted.
        s.reset();
        state.ResumeTiming();
    }
}

} // namespace vantor::bench
