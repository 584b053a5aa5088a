// A small vessel module of the host's tests: counts its callbacks, has one main
// engine, pitch and yaw thrusters, a tank, a mesh with three animations (one a child
// of another), creates vessels from its key handler and draws one HUD line.
#include <cstdio>
#include <cstring>
#include <new>

#include "Orbitersdk.h"
#include "sim/units.h"

namespace {

using vantor::sim::kDegree;

// Gives the host a vessel whose behaviour can be read back as text. ovcInit builds a TestVessel,
// clbkSetClassCaps sets up its animations, mesh, tank and thrusters, and later callbacks bump
// counters. clbkSaveState writes those counters and the loaded test values as scenario lines,
// which is how the tests see what the host called. Key presses either spawn a copy at once or
// leave a flag that the next pre-step takes up; ovcExit deletes the vessel.
UINT grp_a[] = {0};
UINT grp_b[] = {1};
UINT grp_c[] = {2};
// Module-wide, handed to the host by pointer for every vessel.
MGROUP_ROTATE rot_a(0, grp_a, 1, _V(1, 0, 0), _V(0, 1, 0), static_cast<float>(90 * kDegree));
// The pivot (2,0,0) and the axis are given for the rest pose; as a child of rot_a's component this
// rotation is carried along when the parent turns.
MGROUP_ROTATE rot_b(0, grp_b, 1, _V(2, 0, 0), _V(0, 0, 1), static_cast<float>(90 * kDegree));
MGROUP_TRANSLATE shift_c(0, grp_c, 1, _V(0, 0, 3));

class TestVessel : public VESSEL3 {
public:
    TestVessel(OBJHANDLE h, int fmodel) : VESSEL3(h, fmodel) {}

    void clbkSetClassCaps(FILEHANDLE) override
    {
        ++caps;
        // Animation numbers follow creation order, and tests address them as 0, 1 and 2, so a new
        // animation belongs after these three.
        anim_a = CreateAnimation(0);
        comp_a = AddAnimationComponent(anim_a, 0, 1, &rot_a);
        anim_b = CreateAnimation(0);
        // Needs comp_a from the lines above as its parent. It moves over states 0.5 to 1: at state
        // 0.75 it is halfway, at 45 of its 90 degrees.
        AddAnimationComponent(anim_b, 0.5, 1, &rot_b, comp_a);
        anim_c = CreateAnimation(0);
        AddAnimationComponent(anim_c, 0, 0.5, &shift_c);

        SetSize(2);
        SetEmptyMass(1000);
        SetPMI(_V(2, 3, 4));
        // One module serves several classes; under this class name it asks for a mesh that does
        // not exist, so that the load error can be tested.
        const bool no_mesh = std::strcmp(GetClassName(), "VantorTest/nomesh") == 0;
        mesh = oapiLoadMesh(no_mesh ? "VantorTest/missing" : "VantorTest/test");
        AddMesh(mesh);
        SetMeshVisibilityMode(0, 1);
        tank = CreatePropellantResource(500);
        th_main = CreateThruster(_V(0, 0, 0), _V(0, 0, 1), 2000, tank, 3000);
        th_pitch_up = CreateThruster(_V(0, 0, 2), _V(0, 1, 0), 10, tank, 3000);
        th_yaw = CreateThruster(_V(1, 0, 0), _V(0, 0, 1), 10, tank, 3000);
        CreateThrusterGroup(&th_main, 1, THGROUP_MAIN);
        CreateThrusterGroup(&th_pitch_up, 1, THGROUP_ATT_PITCHUP);
        THRUSTER_HANDLE both[2] = {th_pitch_up, th_yaw};
        CreateThrusterGroup(both, 2, THGROUP_ATT_FORWARD);
        char tex[] = "exhaust_test";
        AddExhaust(th_main, 2, 0.5, oapiRegisterExhaustTexture(tex));
    }

    // Takes the TEST and ANIM lines itself and hands the rest to ParseScenarioLineEx. The
    // animation states are applied after the loop, so without an ANIM line they are set to their
    // initial 0.
    void clbkLoadStateEx(FILEHANDLE scn, void *status) override
    {
        ++loads;
        char *line = nullptr;
        while (oapiReadScenario_nextline(scn, line)) {
            if (std::strncmp(line, "TEST", 4) == 0) {
                std::sscanf(line + 4, "%d%lf", &test_int, &test_double);
            } else if (std::strncmp(line, "ANIM", 4) == 0) {
                std::sscanf(line + 4, "%lf%lf%lf", &state_a, &state_b, &state_c);
            } else {
                ParseScenarioLineEx(line, status);
            }
        }
        SetAnimation(anim_a, state_a);
        SetAnimation(anim_b, state_b);
        SetAnimation(anim_c, state_c);
    }

    void clbkSaveState(FILEHANDLE scn) override
    {
        // The base class goes first so that the host's lines precede the module's in the saved
        // block.
        VESSEL2::clbkSaveState(scn);
        char key[8], value[256];
        std::snprintf(value, sizeof value, "%d %0.4f", test_int, test_double);
        std::strcpy(key, "TEST");
        oapiWriteScenario_string(scn, key, value);
        // The order of these seven counts is a contract with the Counts helper, which reads them
        // back by position.
        std::snprintf(value, sizeof value, "%d %d %d %d %d %d %d", caps, loads, post_creations, pre_steps,
                      post_steps, direct_keys, visuals);
        std::strcpy(key, "CNTS");
        oapiWriteScenario_string(scn, key, value);
    }

    void clbkPostCreation() override { ++post_creations; }

    void clbkPreStep(double, double, double) override
    {
        ++pre_steps;
        if (spawn_in_prestep) {
            // Cleared before the spawn, so one press of K makes one vessel and not one per frame.
            spawn_in_prestep = 0;
            Spawn("Child2");
        }
    }

    void clbkPostStep(double, double, double) override { ++post_steps; }

    void clbkVisualCreated(VISHANDLE vis, int) override
    {
        ++visuals;
        dev_mesh = GetDevMesh(vis, 0);
    }

    void clbkVisualDestroyed(VISHANDLE, int) override { dev_mesh = nullptr; }

    int clbkConsumeDirectKey(char *kstate) override
    {
        ++direct_keys;
        if (KEYDOWN(kstate, OAPI_KEY_NUMPAD1)) test_int = 77;
        return 0;
    }

    int clbkConsumeBufferedKey(DWORD key, bool down, char *kstate) override
    {
        if (!down || KEYMOD_SHIFT(kstate)) return 0;
        if (key == OAPI_KEY_J) {
            Spawn("Child");
            return 1;
        }
        if (key == OAPI_KEY_K) {
            spawn_in_prestep = 1;
            return 1;
        }
        if (key == OAPI_KEY_G) {
            // Glow the loaded mesh's first material and copy it to the visual.
            MATERIAL *m = oapiMeshMaterial(mesh, 0);
            if (m != nullptr) {
                m->emissive = {1, 0.5f, 0, 1};
                if (dev_mesh != nullptr) oapiSetMaterial(dev_mesh, 0, m);
            }
            return 1;
        }
        return 0;
    }

    bool clbkDrawHUD(int mode, const HUDPAINTSPEC *hps, oapi::Sketchpad *skp) override
    {
        VESSEL3::clbkDrawHUD(mode, hps, skp);
        skp->SetTextColor(0x00FF00);
        char text[64];
        std::snprintf(text, sizeof text, "TEST %d", hps->H);
        skp->Text(10, 20, text, static_cast<int>(std::strlen(text)));
        return true;
    }

private:
    // Release a copy of this vessel 10 m ahead, 1 m/s faster along +z.
    void Spawn(const char *name)
    {
        VESSELSTATUS vs;
        GetStatus(vs);
        // A point goes through Local2Rel, which takes in the vessel's position; the push below is
        // a direction, so GlobalRot just turns it and its length stays 1.
        Local2Rel(_V(0, 0, 10), vs.rpos);
        VECTOR3 push;
        GlobalRot(_V(0, 0, 1), push);
        vs.rvel += push;
        vs.eng_main = 0;
        vs.eng_hovr = 0;
        vs.status = 0;
        oapiCreateVessel(name, GetClassName(), vs);
    }

    int caps = 0, loads = 0, post_creations = 0, pre_steps = 0, post_steps = 0, direct_keys = 0, visuals = 0;
    int spawn_in_prestep = 0;
    int test_int = 0;
    double test_double = 0;
    double state_a = 0, state_b = 0, state_c = 0;
    UINT anim_a = 0, anim_b = 0, anim_c = 0;
    ANIMATIONCOMPONENT_HANDLE comp_a = nullptr;
    MESHHANDLE mesh = nullptr;
    DEVMESHHANDLE dev_mesh = nullptr;
    PROPELLANT_HANDLE tank = nullptr;
    THRUSTER_HANDLE th_main = nullptr, th_pitch_up = nullptr, th_yaw = nullptr;
};

} // namespace

DLLCLBK VESSEL *ovcInit(OBJHANDLE hvessel, int flightmodel)
{
    // A failed allocation of the object yields null here rather than an exception crossing the
    // module boundary.
    return new (std::nothrow) TestVessel(hvessel, flightmodel);
}

DLLCLBK void ovcExit(VESSEL *vessel)
{
    delete static_cast<TestVessel *>(vessel);
}

DLLCLBK const char *ModuleDate()
{
    return "Jan  1 2024";
}
