// What the benchmarks share: the staged tree, scenario texts of probes and null vessels, a
// probe core bound to a simulator vessel so its member steps can be called one by one, and
// the figures the summary reads back.
#pragma once

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>

#include "Orbitersdk.h"
#include "probe/core/probe_core.h"
#include "sim/simulation.h"

namespace vantor::bench {

inline constexpr const char *kProbeClass = "VantorCraft/vantor_craft";
inline constexpr const char *kEarlyClass = "VantorEarly/vantor_early";
inline constexpr const char *kNullClass = "VantorTest/probe"; // the host tests' vessel
inline constexpr double kAu_m = 149597870700.0;

// The installation tree: $VANTOR_ROOT, else the build's staged tree.
std::filesystem::path Root();

// How busy a probe is in its scenario.
enum class ProbeLoad {
    Idle,     // everything stowed, no mode: thermal model and the Sun-distance query only
    Deployed, // wings out and tracking the Sun, boom, antennas and cover out, no mode
    Cruise,   // deployed, and Sun pointing on
};

// n vessels of a class at about 0.5 AU on circular orbits, 1 km apart; the first has the
// focus. Probe-class vessels get the scenario lines of `load`.
std::string ScenarioText(const char *class_name, int n, ProbeLoad load = ProbeLoad::Cruise);

// The Perihelion pass: the bundled scenario of the tree flown.
std::filesystem::path PerihelionScenario();

// The shared probe core on a vessel the simulator already has, with every member step
// reachable. The design decides the thermal coefficients (probe or early design).
class CoreProbe : public probe::ProbeCore {
public:
    CoreProbe(OBJHANDLE vessel, const probe::ProbeDesign &design);

    void Thermal() { ThermalStep(); }
    void SunPointing() { SunPointingStep(); }
    // Kill-rotation with a step so short that the rates never reach zero in a run.
    void KillRotation()
    {
        last_simdt = 1e-9;
        killrot_active = 1;
        KillRotationStep();
    }
    const probe::ThermalState &Thermals() const { return *this; }

protected:
    int DeploymentKey(DWORD) override { return 0; }
    int PromptState(int) const override { return -1; }
};

const probe::ProbeDesign &ProbeDesignRecord();
const probe::ProbeDesign &EarlyDesignRecord();

// Seconds of wall time per iteration of each finished benchmark, by name.
std::map<std::string, double> &Figures();

// Times loading `text` into a fresh simulator per iteration; making and dropping the
// simulator is not timed.
void TimeScenarioLoads(benchmark::State &state, const std::string &text);

} // namespace vantor::bench
