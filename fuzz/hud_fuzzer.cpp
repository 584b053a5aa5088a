// The HUD page of each module at any surface size and in any state: the module's state
// lines and the vessel's distance from the Sun come from the input, a few frames fill the
// thermal values, then the page is drawn. Drawing only reads the state: twice gives the
// same listing and the saved scenario does not change; no text shows "nan" or "inf".
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/harness.h"

using namespace vantor;

namespace {

std::string Number(fuzz::Bytes &in)
{
    char buf[64];
    switch (in.U8() % 4) {
    case 0:
        return std::to_string(static_cast<int>(in.U8()) - 16);
    case 1:
        std::snprintf(buf, sizeof buf, "%.4f", in.U16() / 100.0);
        return buf;
    case 2:
        std::snprintf(buf, sizeof buf, "%.17g", in.F64()); // any double, read as written
        return buf;
    default:
        return std::to_string(static_cast<int>(in.U16()) - 0x8000);
    }
}

std::string StateLines(size_t module, fuzz::Bytes &in)
{
    auto n = [&](int count) {
        std::string s;
        for (int k = 0; k < count; ++k)
            s += " " + Number(in);
        return s;
    };
    switch (module) {
    case 0:
        return "  SOLP" + n(6) + "\n  LDMA" + n(4) + "\n  KROT" + n(5) + "\n";
    case 1:
        return "  ANTS" + n(6) + "\n  FPMA" + n(4) + "\n  KRTP" + n(5) + "\n";
    default:
        return "  ENST" + n(2) + "\n";
    }
}

bool ShowsNonNumber(const std::string &listing)
{
    for (const char *word : {"nan", "inf", "NAN", "INF"})
        if (listing.find(word) != std::string::npos) return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Bytes in(data, size);
    const size_t module = in.U8() % fuzz::kModuleCount;
    const int width = in.U16() % 8193, height = in.U16() % 8193; // [px]
    const int frames = in.U8() % 8;
    // Distance from the Sun: from just outside its surface to beyond the planets.
    const double r_m = 7.0e8 * std::pow(10.0, (in.U8() % 64) / 16.0); // [m]
    std::string block = StateLines(module, in);
    char rpos[96];
    std::snprintf(rpos, sizeof rpos, "  RPOS %.3f 0.0 %.3f\n", r_m * 0.6, r_m * 0.8);
    block += rpos;
    const std::string text = fuzz::VesselScenario(fuzz::kModules[module], block);

    sim::Simulation &sim = fuzz::FreshSimulation();
    if (!fuzz::Accepts([&] { sim.LoadScenarioText(text, "hud.scn"); }, "loading")) return 0;
    for (int i = 0; i < frames; ++i)
        sim.Step();
    const std::string before = sim.SaveScenarioText();
    sim::HudRecording first, second;
    if (!fuzz::Accepts([&] { first = sim.DrawHud(width, height); }, "drawing the HUD")) return 0;
    second = sim.DrawHud(width, height);
    const std::string listing = first.Listing();
    if (listing != second.Listing()) fuzz::Fail("the HUD differs between two draws", text);
    if (sim.SaveScenarioText() != before) fuzz::Fail("drawing the HUD changed the state", text);
    if (ShowsNonNumber(listing))
        fuzz::Fail("the HUD shows a value that is not a number", listing + "\n" + text);
    fuzz::CheckFinite(sim, before, "after drawing");
    return 0;
}
