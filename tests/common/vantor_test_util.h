// Scenario text, simulator look-ups and vantor-sim runs shared by the modules' tests.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "probe/core/constants.h"
#include "sim/simulation.h"
#include "sim/units.h"

namespace vantor_test {

// Vessels are placed in the modules' own astronomical unit, so that a probe put at 1 AU reads
// 1 AU in its Sun distance; the host's (IAU) unit is vantor::sim::kAu.
using vantor::probe::kAU;
using vantor::sim::kDegree;
inline constexpr double kFrame = 0.02; // [s]

inline std::string Vec(const VECTOR3 &v)
{
    char buf[200];
    std::snprintf(buf, sizeof buf, "%.6f %.6f %.6f", v.x, v.y, v.z);
    return buf;
}

// One vessel in its own block: the host's lines, then `host_lines` (e.g. PRPLEVEL), then
// the module's `extra` lines, each ending in '\n'.
struct ShipBlock {
    ShipBlock(std::string name, std::string class_name, const VECTOR3 &rpos, std::string host_lines = "")
        : name(std::move(name)), class_name(std::move(class_name)), rpos(rpos),
          host_lines(std::move(host_lines))
    {
    }

    std::string name;
    std::string class_name;
    VECTOR3 rpos;                // [m] from the Sun
    VECTOR3 rvel{0.0, 0.0, 0.0}; // [m/s]
    VECTOR3 arot{0.0, 0.0, 0.0}; // [deg]
    VECTOR3 vrot{0.0, 0.0, 0.0}; // [deg/s]
    std::string host_lines;
    std::string extra;
};

// A scenario of the blocks, the focus on the first.
inline std::string ScenarioText(const std::vector<ShipBlock> &ships, std::string_view mjd = "58340.0")
{
    std::string s = "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD " + std::string(mjd) +
                    "\nEND_ENVIRONMENT\nBEGIN_FOCUS\n  Ship " + ships.front().name +
                    "\nEND_FOCUS\nBEGIN_SHIPS\n";
    for (const ShipBlock &b : ships)
        s += b.name + ":" + b.class_name + "\n  STATUS Orbiting Sun\n  RPOS " + Vec(b.rpos) + "\n  RVEL " +
             Vec(b.rvel) + "\n  AROT " + Vec(b.arot) + "\n  VROT " + Vec(b.vrot) + "\n" + b.host_lines +
             b.extra + "END\n";
    return s + "END_SHIPS\n";
}

// A simulation on the staged tree with 0.02 s frames.
inline std::unique_ptr<vantor::sim::Simulation> MakeSim()
{
    auto sim = std::make_unique<vantor::sim::Simulation>(VANTOR_TEST_ROOT);
    sim->SetFrameLength(kFrame);
    return sim;
}

// The same with a scenario loaded.
inline std::unique_ptr<vantor::sim::Simulation> LoadSim(const std::string &scenario)
{
    auto sim = MakeSim();
    sim->LoadScenarioText(scenario);
    return sim;
}

// The value text of a vessel's module line, or "<none>".
inline std::string ModuleValue(vantor::sim::Simulation &sim, std::string_view vessel, std::string_view key)
{
    for (const auto &[k, v] : sim.ModuleLines(vessel))
        if (k == key) return v;
    return "<none>";
}

// The text drawn at row y of the focus vessel's HUD, or "<none>".
inline std::string HudTextAt(vantor::sim::Simulation &sim, int y, int width = 1024, int height = 768)
{
    for (const auto &c : sim.DrawHud(width, height).calls)
        if (c.y == y) return c.text;
    return "<none>";
}

// A vessel's propellant in all its tanks [kg], from the host's sample.
inline double Propellant(vantor::sim::Simulation &sim, std::string_view vessel)
{
    return sim.Sample(vessel).propellant;
}

inline bool SameColour(const COLOUR4 &a, const COLOUR4 &b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

inline std::string ReadFile(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Width and height from a PNG's IHDR chunk, or (0, 0) when the file is no PNG.
inline std::pair<unsigned, unsigned> PngSize(const std::filesystem::path &file)
{
    const std::string d = ReadFile(file);
    if (d.size() < 33 || d.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || d.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto be = [&](size_t i) {
        return (static_cast<unsigned>(static_cast<unsigned char>(d[i])) << 24) |
               (static_cast<unsigned>(static_cast<unsigned char>(d[i + 1])) << 16) |
               (static_cast<unsigned>(static_cast<unsigned char>(d[i + 2])) << 8) |
               static_cast<unsigned>(static_cast<unsigned char>(d[i + 3]));
    };
    // The file must end with the IEND chunk: a truncated image is no image.
    if (d.compare(d.size() - 8, 4, "IEND") != 0) return {0, 0};
    return {be(16), be(20)};
}

inline void WriteFile(const std::filesystem::path &file, const std::string &text)
{
    std::ofstream(file, std::ios::binary) << text;
}

inline std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// An empty folder of the running test's own under the test temp folder:
// <prefix><suite>_<name>_<pid>. The pid keeps apart the same test run at once from two
// builds on one machine.
inline std::filesystem::path FreshTestDir(const std::string &prefix)
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name =
        std::string(info->test_suite_name()) + "_" + info->name() + "_" + std::to_string(::getpid());
    for (char &c : name)
        if (c == '/') c = '_';
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / (prefix + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace vantor_test
