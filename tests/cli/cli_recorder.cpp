// A vessel module of the command tests' own: it records what reaches it (frames with
// their held keys, buffered key events with the keyboard state) in the log file named by
// VANTOR_CLI_LOG, and on N releases a second vessel "Child/1" the way the kick stage does;
// on X its spin becomes not a number in the next frame (a module gone wrong).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "Orbitersdk.h"

namespace {

void Log(const std::string &line)
{
    const char *path = std::getenv("VANTOR_CLI_LOG");
    if (path == nullptr) return;
    if (std::FILE *f = std::fopen(path, "a")) {
        std::fputs((line + "\n").c_str(), f);
        std::fclose(f);
    }
}

std::string HeldCodes(const char *kstate)
{
    std::string codes;
    char buf[8];
    for (int k = 0; k < 256; ++k)
        if (KEYDOWN(kstate, k)) {
            std::snprintf(buf, sizeof buf, "%s0x%02X", codes.empty() ? "" : "+", k);
            codes += buf;
        }
    return codes;
}

std::string Time(const char *what, double t) // [s]
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %.3f", what, t);
    return buf;
}

struct RecorderParams {
    double empty_mass; // [kg]
    double tank_mass;  // [kg]
    double thrust;     // [N]
    double isp;        // [m/s]
};
constexpr RecorderParams kRecorder{1000.0, 100.0, 2000.0, 4000.0};

class cli_recorder : public VESSEL3 {
public:
    cli_recorder(OBJHANDLE hvessel, int flightmodel) : VESSEL3(hvessel, flightmodel) {}

    void clbkSetClassCaps(FILEHANDLE cfg) override
    {
        (void)cfg;
        frames = 0;
        keys = 0;
        SetSize(1.0);
        SetEmptyMass(kRecorder.empty_mass);
        SetPMI(_V(1.0, 1.0, 1.0));
        PROPELLANT_HANDLE tank = CreatePropellantResource(kRecorder.tank_mass);
        THRUSTER_HANDLE main =
            CreateThruster(_V(0, 0, 0), _V(0, 0, 1), kRecorder.thrust, tank, kRecorder.isp);
        CreateThrusterGroup(&main, 1, THGROUP_MAIN);
    }

    void clbkSaveState(FILEHANDLE scn) override
    {
        VESSEL2::clbkSaveState(scn);
        char key_frames[] = "FRMS", key_keys[] = "KEYS", value[64];
        std::snprintf(value, sizeof value, "%d", frames);
        oapiWriteScenario_string(scn, key_frames, value);
        std::snprintf(value, sizeof value, "%d %0.4f", keys, keys * 0.5);
        oapiWriteScenario_string(scn, key_keys, value);
    }

    int clbkConsumeDirectKey(char *kstate) override
    {
        held = HeldCodes(kstate);
        return 0;
    }

    void clbkPreStep(double simt, double simdt, double mjd) override
    {
        (void)mjd;
        char dt[32];
        std::snprintf(dt, sizeof dt, " dt=%.3f", simdt);
        Log(Time("frame", simt) + dt + " " + GetName() + " held=" + held);
        held.clear();
        ++frames;
        if (poisoned) SetAngularVel(_V(std::nan(""), 0, 0));
    }

    int clbkConsumeBufferedKey(DWORD key, bool down, char *kstate) override
    {
        char code[16];
        std::snprintf(code, sizeof code, " 0x%02X", static_cast<unsigned>(key));
        Log(Time("key", oapiGetSimTime()) + code + (down ? " down" : " up") + " state=" + HeldCodes(kstate));
        if (!down) return 0;
        ++keys;
        if (key == OAPI_KEY_N) {
            VESSELSTATUS vs{};
            GetStatus(vs);
            oapiCreateVessel("Child/1", "CliRecorder", vs);
        }
        if (key == OAPI_KEY_X) poisoned = true;
        return 1;
    }

private:
    int frames = 0, keys = 0;
    bool poisoned = false;
    std::string held; // keys held in this frame's keyboard state
};

} // namespace

DLLCLBK VESSEL *ovcInit(OBJHANDLE hvessel, int flightmodel)
{
    return new (std::nothrow) cli_recorder(hvessel, flightmodel);
}

DLLCLBK void ovcExit(VESSEL *vessel)
{
    delete static_cast<cli_recorder *>(vessel);
}
