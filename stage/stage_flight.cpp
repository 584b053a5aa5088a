// The motor latch and the release of the probe.
#include "stage/vantor_stage.h"

namespace {

using namespace vantor::stage;

constexpr UINT kProbeMesh = 1; // index of the mounted probe's mesh

} // namespace

void vantor_stage::clbkPreStep(double simt, double simdt, double mjd)
{
    (void)simt;
    (void)simdt;
    (void)mjd;
    // A solid motor cannot be throttled: once lit it burns at full thrust until empty.
    if (GetThrusterLevel(th_main) > 0.0 && motor_status == kMotorNotLit) motor_status = kMotorBurning;
    if (motor_status == kMotorBurning) {
        SetThrusterLevel(th_main, 1.0);
        if (GetPropellantMass(ph_solid) == 0.0) {
            motor_status = kMotorBurntOut;
            SetThrusterLevel(th_main, 0.0);
        }
    }
}

int vantor_stage::clbkConsumeBufferedKey(DWORD key, bool down, char *kstate)
{
    if (!down) return 0;
    if (KEYMOD_SHIFT(kstate) || KEYMOD_CONTROL(kstate)) return 0;
    if (key != OAPI_KEY_J) return 0;
    if (payload_released == 0) SeparatePayload();
    return 1;
}

void vantor_stage::SeparatePayload()
{
    VESSELSTATUS vs;
    GetStatus(vs);
    Local2Rel(payload_offset, vs.rpos);
    VECTOR3 push; // [m/s] global axes
    GlobalRot(_V(0.0, 0.0, kStage.separation_push), push);
    vs.rvel += push;
    vs.status = 0;
    vs.eng_main = 0.0;
    vs.eng_hovr = 0.0;
    // If the host cannot make the probe, it stays mounted (mesh, mass and flag as they
    // were) rather than vanishing; a later J tries again.
    if (oapiCreateVessel("VantorCraft", "VantorCraft/vantor_craft", vs) == nullptr) return;
    DelMesh(kProbeMesh, false);
    payload_released = 1;
    SetEmptyMass(kStage.released_mass);
}

void vantor_stage::clbkPostCreation()
{
    if (payload_released == 1) {
        SetEmptyMass(kStage.released_mass);
        DelMesh(kProbeMesh, false);
    }
}
