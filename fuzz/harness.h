// Shared pieces of the fuzz targets: a quiet simulator on the staged tree, a reader that
// turns fuzz bytes into choices, and the invariants every target asserts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "sim/simulation.h"

namespace vantor::fuzz {

// The three vessel classes under test; a fuzz byte picks one.
struct ModuleCase {
    const char *class_name; // as in a scenario's "<name>:<class>" line
    const char *mode_key;   // key of the line holding failure_status first, empty if none
};
inline constexpr ModuleCase kModules[] = {
    {"VantorCraft/vantor_craft", "KROT"},
    {"VantorEarly/vantor_early", "KRTP"},
    {"VantorCraft/vantor_stage", ""},
};
inline constexpr std::size_t kModuleCount = sizeof kModules / sizeof kModules[0];

// Consumes fuzz bytes front to back; past the end every read gives zero.
class Bytes {
public:
    Bytes(const uint8_t *data, std::size_t size) : p_(data), end_(data + size) {}
    bool Empty() const { return p_ == end_; }
    uint8_t U8() { return p_ < end_ ? *p_++ : 0; }
    uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
    double F64();            // raw bits: any double, NaN and infinities included
    std::string_view Rest(); // every byte not read yet
    std::string_view Take(std::size_t n);

private:
    const uint8_t *p_, *end_;
};

// The tree the targets fly on: $VANTOR_ROOT, else the build's (thin-mesh) fuzz tree. Its
// modules stay mapped for the life of the process.
std::filesystem::path FuzzRoot();

// The simulator on the staged tree, emptied (as new, with warnings discarded: dropped
// lines are expected). One lives for the whole process, so that the modules stay loaded
// and the meshes parsed; each call invalidates what an earlier call's vessels were.
sim::Simulation &FreshSimulation();

// A scenario with one vessel "F" of the class, at 0.5 AU from the Sun, whose block holds
// the host's lines first and then `block` (any bytes, the fuzz input).
std::string VesselScenario(const ModuleCase &m, std::string_view block);

// Prints what broke, with the scenario text that shows it, and aborts: a finding.
[[noreturn]] void Fail(const std::string &what, const std::string &detail);

// Every vessel's host state (through Sample) and every number of the saved vessel blocks
// is finite; masses are not negative. `saved` is sim.SaveScenarioText().
void CheckFinite(sim::Simulation &sim, const std::string &saved, const char *when);

// The saved text reads back, and saving it again gives the same text. A probe whose
// failure was applied saves failure_status 1, which loads as the pending 2; that one
// field is the only difference allowed.
void CheckRoundTrip(const std::string &saved, const char *when);

// Runs f, treating vantor::sim::Error (bad input, reported to the person) as an expected
// outcome: returns false then. Any other exception is a finding.
template <class F> bool Accepts(F &&f, const char *what)
{
    try {
        f();
        return true;
    } catch (const sim::Error &) {
        return false;
    } catch (const std::exception &e) {
        Fail(std::string(what) + " threw a non-Error exception", e.what());
    }
}

} // namespace vantor::fuzz
