// The probe's scenario block and line look-ups, on top of the shared test helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/common/module_lines.h"
#include "tests/common/vantor_test_util.h"

namespace probe_test {

using vantor_test::kAU;
using vantor_test::kDegree;
using vantor_test::kFrame;
using vantor_test::MakeSim;
using vantor_test::Vec;

// One probe in its own block, its tank full (a vessel read without PRPLEVEL starts empty);
// the default has the Sun on local +z.
struct ProbeBlock : vantor_test::ShipBlock {
    ProbeBlock() : ShipBlock("Probe", "VantorCraft/vantor_craft", {0.0, 0.0, -kAU}, "  PRPLEVEL 0:1.000000\n")
    {
    }
};

inline std::string Scenario(const std::vector<ProbeBlock> &blocks, double mjd = 58340.0)
{
    char date[64];
    std::snprintf(date, sizeof date, "%.10f", mjd);
    return vantor_test::ScenarioText(std::vector<vantor_test::ShipBlock>(blocks.begin(), blocks.end()), date);
}

inline std::string Scenario(const ProbeBlock &b)
{
    return Scenario(std::vector<ProbeBlock>{b});
}

// One probe at rpos [m] with these module lines (each ending in '\n'), on a tree of choice.
inline std::unique_ptr<vantor::sim::Simulation>
ProbeWith(const std::string &lines, VECTOR3 rpos = {0, 0, -kAU},
          const std::filesystem::path &root = VANTOR_TEST_ROOT)
{
    auto sim = std::make_unique<vantor::sim::Simulation>(root);
    sim->SetFrameLength(kFrame);
    ProbeBlock b;
    b.rpos = rpos;
    b.extra = lines;
    sim->LoadScenarioText(Scenario(b));
    return sim;
}

// The modifier keys a key event or the held keys carry.
inline constexpr DWORD kLShift = OAPI_KEY_LSHIFT, kRShift = OAPI_KEY_RSHIFT, kLCtrl = OAPI_KEY_LCONTROL,
                       kRCtrl = OAPI_KEY_RCONTROL;

// The probe's three module lines, by field name.
struct Lines {
    vantor::craft::SolpLine solp;
    vantor::craft::LdmaLine ldma;
    vantor::probe::ModeLine krot;
};

inline Lines Read(vantor::sim::Simulation &sim, std::string_view vessel = "Probe")
{
    using vantor_test::ModuleRecord;
    return {ModuleRecord<vantor::craft::SolpLine>(sim, vessel),
            ModuleRecord<vantor::craft::LdmaLine>(sim, vessel),
            ModuleRecord<vantor::probe::ModeLine>(sim, vessel, "KROT")};
}

// The text of the first HUD call that starts with prefix, or null.
inline const vantor::sim::TextCall *FindText(const vantor::sim::HudRecording &hud, std::string_view prefix)
{
    for (const vantor::sim::TextCall &c : hud.calls)
        if (c.text.compare(0, prefix.size(), prefix) == 0) return &c;
    return nullptr;
}

} // namespace probe_test
