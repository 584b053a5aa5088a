// Module entry points, the per-step order (with the deployments' host calls) and the probe's own keys.
#include "probe/craft/vantor_flight.h"

#include <cmath>
#include <new>

#include "probe/core/constants.h"
#include "probe/craft/deployment.h"

namespace {

using namespace vantor::craft;
using vantor::probe::ProbeDesign;

// Slot numbers tie a prompt to a status: PromptState maps the same numbers to the fields.
constexpr int kPanelSlot = 0, kBoomSlot = 1, kCoverSlot = 2;

const ProbeDesign kProbeDesign{
    .thermal = vantor::probe::kProbeThermal,
    .overheat = vantor::probe::kProbeOverheat,
    .rcs_count = kProbeRcsCount,
    .prompts = {{kPanelSlot, kPanelStowed, "G = Deploy Solar Panels"},
                {kPanelSlot, kPanelDeployed, "G = Retract Solar Panels"},
                {kBoomSlot, kStowed, "K = Deploy Mag.Boom and EF Ant."},
                {kCoverSlot, kStowed, "V = Open HI cover"}},
    .prompt_count = 4,
};

// G: stowed deploys, deploying and retracting reverse each other, deployed starts stowing,
// turning back cancels it.
int NextPanelStatus(int status)
{
    switch (status) {
    case kPanelStowed:
        return kPanelDeploying;
    case kPanelDeploying:
        return kPanelRetracting;
    case kPanelDeployed:
        return kPanelTurningBack;
    case kPanelRetracting:
        return kPanelDeploying;
    case kPanelTurningBack:
        return kPanelDeployed;
    default:
        return status;
    }
}

} // namespace

// The state record is filled by clbkSetClassCaps, which the host calls before anything else.
vantor_flight::vantor_flight(OBJHANDLE hVessel, int flightmodel)
    : ProbeCore(hVessel, flightmodel, kProbeDesign)
{
}

// Clears handles, animation ids and progress values, so it must precede whatever assigns them; run
// later, it would wipe the ids that DeploymentStep passes to SetAnimation.
void vantor_flight::SetFlightDefaults()
{
    boom_root_comp = wing1_comp = wing2_comp = nullptr;
    panel_status = kPanelStowed;
    boom_status = cover_status = antenna_status = kStowed;
    spare_status = 0;
    anim_panels = anim_boom = anim_cover = anim_antennas = anim_panel_rotate = 0;
    panel_proc = boom_proc = cover_proc = antenna_proc = rotate_proc = 0.0;
}

void vantor_flight::clbkSetClassCaps(FILEHANDLE cfg)
{
    (void)cfg;
    SetCoreDefaults();
    SetFlightDefaults();
    DefineAnimations();
    DefineVessel(kProbeDefinition);
}

void vantor_flight::clbkPreStep(double simt, double simdt, double mjd)
{
    (void)simt, (void)mjd;
    last_simdt = simdt;
    if (killrot_active == 1) KillRotationStep();
    DeploymentStep(simdt);
    // The heat step is left out at or above the warp limit, while the deployments still advance.
    if (oapiGetTimeAcceleration() < vantor::probe::kThermalWarpLimit) ThermalStep();
    if (sunpoint_active == 1) SunPointingStep();
}

void vantor_flight::DeploymentStep(double dt_s)
{
    const DeployParams &p = kDeploy;
    VECTOR3 pos{0.0, 0.0, 0.0};
    GetGlobalPos(pos);
    // The Sun itself, not the origin of the global frame: a host may centre that frame on the
    // solar system's barycentre, over a solar radius from the Sun.
    VECTOR3 sun{0.0, 0.0, 0.0};
    char sun_name[] = "Sun"; // the host takes a writable name
    // With no body of that name, sun stays at zero and the distance is measured from the frame's
    // origin.
    if (const OBJHANDLE body = oapiGetGbodyByName(sun_name)) oapiGetGlobalPos(body, &sun);
    const VECTOR3 to_sun = sun - pos;
    const double extension =
        PanelExtension(std::sqrt(to_sun.x * to_sun.x + to_sun.y * to_sun.y + to_sun.z * to_sun.z));

    // One scratch value serves the four calls; it is read only where the step has returned true.
    double shown = 0.0;
    if (StepPanels(panel_status, panel_proc, extension, dt_s, shown)) SetAnimation(anim_panels, shown);
    if (StepOneWay(boom_status, boom_proc, p.boom_rate, dt_s, shown)) SetAnimation(anim_boom, shown);
    if (StepOneWay(antenna_status, antenna_proc, p.antenna_rate, dt_s, shown))
        SetAnimation(anim_antennas, shown);
    if (StepOneWay(cover_status, cover_proc, p.cover_rate, dt_s, shown)) SetAnimation(anim_cover, shown);

    // The status is read after StepPanels, so wings that become deployed there start tracking in
    // this same frame.
    if (panel_status == kPanelDeployed) {
        VECTOR3 sun_local{0.0, 0.0, 0.0};
        Global2Local(sun, sun_local);
        TrackWings(rotate_proc, SunWingAngle(sun_local), dt_s);
        SetAnimation(anim_panel_rotate, rotate_proc);
    }
    // At 0.04 turn/s a wing at 0.3 turn goes back to 0 in about 7.5 s, and one at 0.7 goes on
    // through 1 in the same time, as the split is at 0.5. Once TurnWingsBack sets the retracting
    // status, StepPanels acts on it in the next frame, having already run in this one.
    if (panel_status == kPanelTurningBack) {
        TurnWingsBack(panel_status, rotate_proc, dt_s);
        SetAnimation(anim_panel_rotate, rotate_proc);
        SetAnimation(anim_panels, panel_proc);
    }
}

// Returns 1 for a key handled here, even when the press changes nothing, and 0 for any other key.
int vantor_flight::DeploymentKey(DWORD key)
{
    switch (key) {
    case OAPI_KEY_G:
        panel_status = NextPanelStatus(panel_status);
        return 1;
    case OAPI_KEY_K:
        // One press starts two sequences with their own rates: the boom at 0.1 per second needs
        // about 10 s, the antennas at 0.5 about 2 s. A start is possible only from the stowed
        // state, so a repeated press doesn't restart them.
        if (boom_status == kStowed) boom_status = kMoving;
        if (antenna_status == kStowed) antenna_status = kMoving;
        return 1;
    case OAPI_KEY_V:
        if (cover_status == kStowed) cover_status = kMoving;
        return 1;
    default:
        return 0;
    }
}

int vantor_flight::PromptState(int slot) const
{
    switch (slot) {
    case kPanelSlot:
        return panel_status;
    case kBoomSlot:
        return boom_status;
    case kCoverSlot:
        return cover_status;
    default:
        return -1;
    }
}

DLLCLBK VESSEL *ovcInit(OBJHANDLE hvessel, int flightmodel)
{
    // If the object can't be allocated the host gets a null pointer instead of an exception.
    return new (std::nothrow) vantor_flight(hvessel, flightmodel);
}

DLLCLBK void ovcExit(VESSEL *vessel)
{
    // The cast goes back to the type that ovcInit created, so the destructor of the whole object
    // runs.
    if (vessel != nullptr) delete static_cast<vantor_flight *>(vessel);
}

DLLCLBK const char *ModuleDate()
{
    return "Aug 17 2018";
}
