// vantor_driver: a plug-in of the real simulator that flies a vantor-sim script. At the
// scripted simulation times it presses keys for the focus vessel, holds keys in its keyboard
// state, fires thruster groups, moves the focus, sets the time acceleration and saves the
// state, so that a scenario flies in the platform as `vantor-sim run SCENARIO --script FILE`
// flies it in our host.
//
// Timing, as vantor-sim has it: a command due at T runs before the first frame that starts at
// t >= T - 1e-9 s. Keys, holds, thrust, focus and saves run in this plug-in's pre-step of that
// frame, which the platform calls before the vessels' pre-steps. A time acceleration runs in
// the post-step of the frame before (or at the simulation's start), because the platform
// fixes a frame's step before any pre-step.
//
// The script is read from the file VANTOR_DRIVER_SCRIPT names; what the driver did and any
// error go to Orbiter.log, each line starting "vantor_driver:".
// The SDK then gives the module its date (ModuleDate) from this file.
#define ORBITER_MODULE
#include "Orbitersdk.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run/script.h"
#include "sim/units.h"

namespace {

using vantor::run::Command;
using vantor::run::CommandKind;

// The headless platform delivers no immediate keys (oapiSimulateImmediateKey only marks them
// down), so held keys reach the focus vessel's own handler from here, once a frame, before the
// vessels' pre-steps, as the host does.
void SendHeldKeys(const std::vector<DWORD> &held)
{
    VESSEL *v = oapiGetFocusInterface();
    if (v == nullptr || v->Version() < 1) return;
    char kstate[256] = {};
    for (DWORD k : held)
        if (k < 256) kstate[k] = static_cast<char>(0x80);
    static_cast<VESSEL2 *>(v)->clbkConsumeDirectKey(kstate);
}

std::string Name(OBJHANDLE h)
{
    char name[256] = "-";
    if (h != nullptr) oapiGetObjectName(h, name, sizeof name);
    return name;
}

class Driver final : public oapi::Module {
public:
    explicit Driver(HINSTANCE h) : oapi::Module(h) {}

    void clbkSimulationStart(RenderMode) override
    {
        Load();
        // A time acceleration due at 0 is in place before the first frame's step is fixed.
        RunDue(0.0, true);
    }

    void clbkPreStep(double simt, double simdt, double mjd) override
    {
        (void)simdt, (void)mjd;
        ++frame_;
        RunDue(simt, false);
        EndHolds(simt);
        std::vector<DWORD> held = standing_;
        for (const Hold &h : holds_)
            held.insert(held.end(), h.keys.begin(), h.keys.end());
        SendHeldKeys(held);
    }

    // simt is the end of this frame: the start of the next one.
    void clbkPostStep(double simt, double simdt, double mjd) override
    {
        (void)simdt, (void)mjd;
        RunDue(simt, true);
    }

    void clbkSimulationEnd() override
    {
        int run = 0;
        for (bool done : done_)
            run += done;
        oapiWriteLogV("vantor_driver: %d frames, %d of %d commands run", static_cast<int>(frame_), run,
                      static_cast<int>(commands_.size()));
    }

private:
    struct Hold {
        double until_s; // [s] frames starting before it hold the keys
        std::vector<DWORD> keys;
    };

    void Load()
    {
        const char *path = std::getenv("VANTOR_DRIVER_SCRIPT");
        if (path == nullptr || *path == '\0') {
            oapiWriteLog(const_cast<char *>("vantor_driver: no script (VANTOR_DRIVER_SCRIPT is not set)"));
            return;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            oapiWriteLogV("vantor_driver: error: cannot read the script %s", path);
            return;
        }
        std::ostringstream text;
        text << in.rdbuf();
        try {
            commands_ = vantor::run::Schedule(vantor::run::ParseScript(text.str(), path), {});
        } catch (const std::exception &e) {
            oapiWriteLogV("vantor_driver: error: %s", e.what());
            commands_.clear();
        }
        done_.assign(commands_.size(), false);
        oapiWriteLogV("vantor_driver: %d commands from %s", static_cast<int>(commands_.size()), path);
    }

    // The commands due by a frame starting at t: the time accelerations (`warps`, called for
    // the frame before) or the others.
    void RunDue(double t, bool warps)
    {
        for (size_t i = 0; i < commands_.size(); ++i) {
            const Command &c = commands_[i];
            if (done_[i] || (c.kind == CommandKind::Warp) != warps) continue;
            if (c.t > t + vantor::sim::kTimeTolerance) break;
            done_[i] = true;
            Run(c);
        }
    }

    void EndHolds(double t)
    {
        std::erase_if(holds_, [t](const Hold &h) { return t >= h.until_s - vantor::sim::kTimeTolerance; });
    }

    void Run(const Command &c)
    {
        VESSEL *focus = oapiGetFocusInterface();
        std::string said;
        switch (c.kind) {
        case CommandKind::Key:
        case CommandKind::KeyDown: {
            std::vector<DWORD> mods = c.modifiers;
            const bool ok = oapiSimulateBufferedKey(c.key, mods.empty() ? nullptr : mods.data(),
                                                    static_cast<DWORD>(mods.size()), false);
            said = ok ? "sent" : "not sent";
            break;
        }
        case CommandKind::KeyUp:
            said = "nothing: the platform sends no key-up event";
            break;
        case CommandKind::Held:
            standing_ = c.held;
            said = "held";
            break;
        case CommandKind::Hold:
            holds_.push_back({c.t + c.seconds, c.held});
            said = "held";
            break;
        case CommandKind::Thrust:
            if (focus != nullptr) focus->SetThrusterGroupLevel(c.group, c.value);
            said = focus != nullptr ? "set on " + std::string(focus->GetName()) : "no focus vessel";
            break;
        case CommandKind::Focus: {
            std::string name = c.argument;
            const OBJHANDLE h = oapiGetVesselByName(name.data());
            if (h != nullptr) oapiSetFocusObject(h);
            said = h != nullptr ? "focus on " + Name(oapiGetFocusObject()) : "error: no vessel named " + name;
            break;
        }
        case CommandKind::Warp:
            oapiSetTimeAcceleration(c.value);
            said = "from the next frame";
            break;
        case CommandKind::Visual:
            said = "nothing: the headless platform has no visuals";
            break;
        case CommandKind::Save: {
            // The platform saves under Scenarios\NAME.scn, whatever folder the script names.
            std::string name = c.argument;
            if (const size_t slash = name.find_last_of("/\\"); slash != std::string::npos)
                name.erase(0, slash + 1);
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".scn") == 0)
                name.resize(name.size() - 4);
            said = oapiSaveScenario(name.c_str(), "Saved by vantor_driver")
                       ? "saved as Scenarios\\" + name + ".scn"
                       : "error: not saved";
            break;
        }
        case CommandKind::Hud:
            said = "nothing: the headless platform draws no HUD";
            break;
        }
        oapiWriteLogV("vantor_driver: frame %d t = %.9f: %s: %s", static_cast<int>(frame_), oapiGetSimTime(),
                      vantor::run::Describe(c).c_str(), said.c_str());
    }

    std::vector<Command> commands_;
    std::vector<bool> done_;
    std::vector<DWORD> standing_;
    std::vector<Hold> holds_;
    long frame_ = 0;
};

Driver *g_driver = nullptr; // the platform keeps a registered module until it unloads this one

} // namespace

DLLCLBK void InitModule(HINSTANCE module)
{
    g_driver = new Driver(module);
    oapiRegisterModule(g_driver);
}

DLLCLBK void ExitModule(HINSTANCE)
{
    delete g_driver;
    g_driver = nullptr;
}
