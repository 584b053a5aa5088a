#include "fuzz/harness.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

namespace vantor::fuzz {

namespace {

std::filesystem::path Root()
{
    if (const char *env = std::getenv("VANTOR_ROOT"); env != nullptr && *env != '\0') return env;
    return VANTOR_FUZZ_ROOT;
}

// The simulator opens the modules for each Simulation and closes them at its end; one
// extra reference held here keeps them mapped between inputs, which makes an input cheap
// and keeps a leak's stack readable.
void KeepModulesMapped(const std::filesystem::path &root)
{
    static bool done = false;
    if (done) return;
    done = true;
    for (const char *name : {"vantor_craft", "vantor_early", "vantor_stage"}) {
        const std::filesystem::path so = root / "Modules" / (std::string(name) + ".so");
        if (dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr)
            std::fprintf(stderr, "fuzz: cannot map %s: %s\n", so.c_str(), dlerror());
    }
}

bool FiniteNumber(std::string_view token)
{
    const std::string s(token);
    char *end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    return end != s.c_str() && *end == '\0' && std::isfinite(v);
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Failure field 1 (applied) loads as 2 (pending): the saved text after a reload. Only a
// vessel block of the ships section is touched, and only the key of that vessel's class:
// a description or an unknown section is free text kept as it stands, and may hold a
// "BEGIN_SHIPS" line or a line that looks like a probe's.
std::string PendingFailure(const std::string &saved)
{
    std::istringstream in(saved);
    std::string out, line;
    std::string end_kw;             // closes the section we are in; empty at the top level
    const char *mode_key = nullptr; // of the vessel block we are in, if any
    while (std::getline(in, line)) {
        const std::string_view t = Trim(line);
        if (end_kw.empty()) {
            if (t.substr(0, 6) == "BEGIN_") end_kw = "END_" + std::string(t.substr(6));
        } else if (t == end_kw) {
            end_kw.clear();
            mode_key = nullptr;
        } else if (end_kw == "END_SHIPS") {
            if (t == "END") {
                mode_key = nullptr;
            } else if (mode_key == nullptr && !t.empty()) {
                // A vessel line "<name>:<class>" opens its block.
                const std::string_view cls = Trim(t.substr(std::min(t.find(':'), t.size() - 1) + 1));
                mode_key = "";
                for (const ModuleCase &m : kModules)
                    if (cls == m.class_name) mode_key = m.mode_key;
            } else if (mode_key != nullptr && *mode_key != '\0') {
                const std::string head = std::string("  ") + mode_key + " 1 ";
                if (line.rfind(head, 0) == 0) line.replace(head.size() - 2, 1, "2");
            }
        }
        out += line + "\n";
    }
    return out;
}

} // namespace

std::filesystem::path FuzzRoot()
{
    // A target that makes simulations of its own needs the modules kept mapped too: libFuzzer
    // clears the counters of every module it has seen, unloaded or not.
    const std::filesystem::path root = Root();
    KeepModulesMapped(root);
    return root;
}

double Bytes::F64()
{
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<uint64_t>(U8()) << (8 * i);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

std::string_view Bytes::Rest()
{
    return Take(static_cast<std::size_t>(end_ - p_));
}

std::string_view Bytes::Take(std::size_t n)
{
    n = std::min(n, static_cast<std::size_t>(end_ - p_));
    const std::string_view out(reinterpret_cast<const char *>(p_), n);
    p_ += n;
    return out;
}

sim::Simulation &FreshSimulation()
{
    static std::unique_ptr<sim::Simulation> sim;
    if (sim == nullptr) {
        const std::filesystem::path root = Root();
        KeepModulesMapped(root);
        sim = std::make_unique<sim::Simulation>(root);
    } else {
        sim->Reset();
    }
    sim->SetWarningSink([](const std::string &) {});
    return *sim;
}

std::string VesselScenario(const ModuleCase &m, std::string_view block)
{
    std::string s = "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 60000.0\nEND_ENVIRONMENT\n"
                    "BEGIN_FOCUS\n  Ship F\nEND_FOCUS\nBEGIN_SHIPS\nF:";
    s += m.class_name;
    s += "\n  STATUS Orbiting Sun\n  RPOS 74798935345.0 0.0 0.0\n  RVEL 0.0 0.0 42122.0\n";
    s += block;
    s += "\nEND\nEND_SHIPS\n";
    return s;
}

void Fail(const std::string &what, const std::string &detail)
{
    // The detail may hold any byte, NUL included: written whole.
    std::fprintf(stderr, "\n=== fuzz finding: %s\n", what.c_str());
    std::fwrite(detail.data(), 1, detail.size(), stderr);
    std::fprintf(stderr, "\n===\n");
    std::fflush(stderr);
    std::abort();
}

void CheckFinite(sim::Simulation &sim, const std::string &saved, const char *when)
{
    for (const std::string &name : sim.VesselNames()) {
        const sim::VesselSample s = sim.Sample(name);
        const double v[] = {s.t,      s.mjd,    s.pos.x,  s.pos.y,     s.pos.z,  s.vel.x,
                            s.vel.y,  s.vel.z,  s.arot.x, s.arot.y,    s.arot.z, s.vrot.x,
                            s.vrot.y, s.vrot.z, s.mass,   s.propellant};
        for (double x : v)
            if (!std::isfinite(x)) Fail(std::string("host state of ") + name + " not finite " + when, saved);
        if (s.mass < 0 || s.propellant < 0) Fail(std::string("negative mass of ") + name + " " + when, saved);
    }
    for (const std::string &name : sim.VesselNames()) {
        for (const sim::ThrusterInfo &t : sim.Thrusters(name))
            if (!std::isfinite(t.level) || t.level < 0 || t.level > 1)
                Fail("thruster level of " + name + " out of 0..1 " + when, saved);
        // Every value of the module's own lines is a number.
        for (const auto &[key, value] : sim.ModuleLines(name)) {
            std::istringstream words(value);
            std::string word;
            while (words >> word)
                if (!FiniteNumber(word))
                    Fail("saved value \"" + word + "\" of " + key + " is not a finite number " + when, saved);
        }
    }
}

void CheckRoundTrip(const std::string &saved, const char *when)
{
    std::string again;
    {
        sim::Simulation &sim = FreshSimulation();
        try {
            sim.LoadScenarioText(saved, "saved.scn");
        } catch (const sim::Error &e) {
            Fail(std::string("a scenario saved ") + when + " does not load: " + e.what(), saved);
        }
        again = sim.SaveScenarioText();
    }
    if (again == saved || again == PendingFailure(saved)) return;
    Fail(std::string("save, load, save differs ") + when,
         "--- first save\n" + saved + "--- second save\n" + again);
}

} // namespace vantor::fuzz
