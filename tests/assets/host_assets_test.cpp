// The meshes and HUD backends as the simulator uses them for a real probe.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "sim/simulation.h"
#include "tests/common/vantor_test_util.h"

namespace vantor::sim {
namespace {

// The distance is three astronomical units, 3 * 149597870700 m, along one axis, with the ship at
// rest relative to the Sun.
const char *kProbeScenario =
    "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 58340.0\nEND_ENVIRONMENT\n"
    "BEGIN_FOCUS\n  Ship Probe\nEND_FOCUS\nBEGIN_SHIPS\nProbe:VantorCraft/vantor_craft\n"
    "  STATUS Orbiting Sun\n  RPOS 448793612100.0 0.0 0.0\n  RVEL 0.0 0.0 0.0\nEND\nEND_SHIPS\n";

TEST(HostAssets, ProbeMeshAndHudPageThroughTheSimulator)
{
    Simulation sim(VANTOR_TEST_ROOT);
    sim.LoadScenarioText(kProbeScenario, "probe.scn");
    const Mesh *mesh = sim.MeshTemplate("Probe", 0);
    // Stops the test here on null, as the next lines dereference the pointer.
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->groups.size(), 25u);
    EXPECT_EQ(mesh->materials.size(), 12u);

    const HudRecording rec = sim.DrawHud(1024, 768);
    const std::string listing = rec.Listing();
    // 26 letters of 9.63 px give 250 px, so cw = 9 and the value column ends at 10 + 32 * 9.
    EXPECT_EQ(listing.rfind("10\t151\t0x66FFFF\tleft\tSolar Flux ", 0), 0u) << listing;
    EXPECT_NE(listing.find(" W/m\u00B2\n"), std::string::npos) << listing;
    // The leading newline ties 298 to the start of an entry, so it must be the whole x field; it
    // is the column end worked out above, 10 + 288.
    EXPECT_NE(listing.find("\n298\t279\t"), std::string::npos) << listing;
    EXPECT_NE(listing.find("\tright\t"), std::string::npos) << listing;
    EXPECT_NE(listing.find(" \u00B0C\n"), std::string::npos) << listing;

    const auto dir = std::filesystem::temp_directory_path();
    // The process id keeps test processes running at the same time from overwriting each other's
    // images.
    const auto a = dir / ("vantor_host_hud_a_" + std::to_string(::getpid()) + ".png");
    const auto b = dir / ("vantor_host_hud_b_" + std::to_string(::getpid()) + ".png");
    sim.DrawHudPng(a, 1024, 768);
    sim.DrawHudPng(b, 1024, 768);
    const std::string png = vantor_test::ReadFile(a);
    // Two drawings of the same unadvanced simulation must agree byte for byte, so anything that
    // varies between calls, such as a timestamp in the image, would fail here.
    EXPECT_EQ(png, vantor_test::ReadFile(b));
    EXPECT_EQ(vantor_test::PngSize(a), std::make_pair(1024u, 768u));
    std::filesystem::remove(a);
    std::filesystem::remove(b);
}

} // namespace
} // namespace vantor::sim
