// The scenario loader of each module through the simulator. The first byte picks the
// module and whether the rest is a whole scenario file or the lines of one vessel block
// (after the host's own lines, so both host and module lines are reached); the second
// byte gives a number of frames to run after loading.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/harness.h"

using namespace vantor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Bytes in(data, size);
    const uint8_t pick = in.U8();
    const fuzz::ModuleCase &module = fuzz::kModules[pick % fuzz::kModuleCount];
    const bool whole_file = (pick / fuzz::kModuleCount) % 2 == 1;
    const int frames = in.U8() % 32;
    const std::string_view rest = in.Rest();
    const std::string text = whole_file ? std::string(rest) : fuzz::VesselScenario(module, rest);

    std::string loaded, stepped;
    {
        sim::Simulation &sim = fuzz::FreshSimulation();
        if (!fuzz::Accepts([&] { sim.LoadScenarioText(text, "fuzz.scn"); }, "loading")) return 0;
        loaded = sim.SaveScenarioText();
        fuzz::CheckFinite(sim, loaded, "after loading");
        if (frames == 0) {
            stepped = loaded;
        } else {
            for (int i = 0; i < frames; ++i)
                sim.Step();
            stepped = sim.SaveScenarioText();
            fuzz::CheckFinite(sim, stepped, "after stepping");
        }
    }
    fuzz::CheckRoundTrip(loaded, "after loading");
    if (frames > 0) fuzz::CheckRoundTrip(stepped, "after stepping");
    return 0;
}
