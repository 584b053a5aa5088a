// The key handlers of each module: arbitrary key codes, down flags and keyboard states,
// interleaved with frames, held keys and thruster commands, from a state the input also
// sets (status and position values on the module's own lines).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/harness.h"

using namespace vantor;

namespace {

// Modifier keys a mask byte chooses from: LSHIFT, RSHIFT, LCTRL, RCTRL, LALT, RALT.
constexpr DWORD kModifierKeys[] = {0x2A, 0x36, 0x1D, 0x9D, 0x38, 0xB8};

// Keys with a meaning to one of the modules, so that short inputs reach them often.
constexpr DWORD kKnownKeys[] = {0x22, 0x25, 0x2F, 0x30, 0x4C, 0x24, 0x4F, 0x50, 0x51, 0x4B, 0x4D, 0x48};

DWORD KeyCode(fuzz::Bytes &in)
{
    const uint8_t b = in.U8();
    if (b < 0x80) return kKnownKeys[b % std::size(kKnownKeys)];
    return in.U8(); // any scan code
}

std::vector<DWORD> Modifiers(uint8_t mask)
{
    std::vector<DWORD> out;
    for (size_t i = 0; i < std::size(kModifierKeys); ++i)
        if (mask & (1u << i)) out.push_back(kModifierKeys[i]);
    return out;
}

// The module's state lines with small integers and fractions from the input, so keys
// meet every sequence state, the failed ones and those out of range.
std::string StateLines(size_t module, fuzz::Bytes &in)
{
    auto i = [&] { return std::to_string(static_cast<int>(in.U8() % 8) - 2); };
    auto f = [&] { return std::to_string(in.U8() / 200.0); };
    switch (module) {
    case 0:
        return "  SOLP " + i() + " " + f() + " " + i() + " " + f() + " " + i() + " " + f() + "\n  LDMA " +
               i() + " " + f() + " " + i() + " " + f() + "\n  KROT " + i() + " " + i() + " " + i() +
               " 293 293\n";
    case 1:
        return "  ANTS " + i() + " " + f() + " " + i() + " " + f() + " " + i() + " " + f() + "\n  FPMA " +
               i() + " " + f() + " " + i() + " " + f() + "\n  KRTP " + i() + " " + i() + " " + i() +
               " 293 293\n";
    default:
        return "  ENST " + i() + " " + i() + "\n";
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Bytes in(data, size);
    const size_t module = in.U8() % fuzz::kModuleCount;
    const std::string text = fuzz::VesselScenario(fuzz::kModules[module], StateLines(module, in));

    std::string saved;
    {
        sim::Simulation &sim = fuzz::FreshSimulation();
        if (!fuzz::Accepts([&] { sim.LoadScenarioText(text, "keys.scn"); }, "loading")) return 0;
        fuzz::CheckFinite(sim, sim.SaveScenarioText(), "after loading");
        std::array<char, 256> kstate{};
        for (int op = 0; op < 64 && !in.Empty(); ++op) {
            switch (in.U8() % 8) {
            case 0: { // down and up through the host, modifiers held
                const DWORD key = KeyCode(in);
                sim.PressKey(key, Modifiers(in.U8()));
                break;
            }
            case 1: { // an up event alone
                const DWORD key = KeyCode(in);
                sim.ReleaseKey(key, Modifiers(in.U8()));
                break;
            }
            case 2: { // one event straight to the handler, any flag and keyboard state
                const DWORD key = in.U8() % 2 ? KeyCode(in) : static_cast<DWORD>(in.U16());
                const bool down = in.U8() % 2 == 0;
                for (int n = in.U8() % 4; n > 0; --n)
                    kstate[in.U8()] = static_cast<char>(in.U8());
                VESSEL *v = sim.Vessel(sim.Focus());
                if (v != nullptr && v->Version() >= 1)
                    static_cast<VESSEL2 *>(v)->clbkConsumeBufferedKey(key, down, kstate.data());
                break;
            }
            case 3: { // held keys for the frames that follow
                std::vector<DWORD> held = Modifiers(in.U8());
                for (int n = in.U8() % 3; n > 0; --n)
                    held.push_back(KeyCode(in) & 0xFF);
                sim.SetHeldKeys(held);
                break;
            }
            case 4:
            case 5:
                for (int n = in.U8() % 16 + 1; n > 0; --n)
                    sim.Step();
                break;
            case 6: { // the next vessel takes the focus (the released probe, after J)
                const std::vector<std::string> names = sim.VesselNames();
                sim.SetFocus(names[in.U8() % names.size()]);
                break;
            }
            case 7: {
                const THGROUP_TYPE groups[] = {THGROUP_MAIN, THGROUP_RETRO, THGROUP_ATT_PITCHUP,
                                               THGROUP_ATT_YAWLEFT, THGROUP_ATT_BANKRIGHT};
                sim.SetThrusterGroupLevel(groups[in.U8() % std::size(groups)], in.U8() / 255.0);
                break;
            }
            }
        }
        saved = sim.SaveScenarioText();
        fuzz::CheckFinite(sim, saved, "after the keys");
    }
    fuzz::CheckRoundTrip(saved, "after the keys");
    return 0;
}
