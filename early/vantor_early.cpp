// Module entry points, the design record and the per-step order of the early design.
#include "early/vantor_early.h"

#include <new>

#include "early/animations.h"
#include "early/definition.h"
#include "early/deployables.h"
#include "early/design_keys.h"
#include "probe/core/constants.h"

namespace {

using vantor::probe::ProbeDesign;

// Stops the build if this design has more thrusters than the core's limit.
static_assert(vantor::early::kEarlyRcsCount <= vantor::probe::kMaxRcsThrusters);

// The HUD prompt slots: G row, K row, V row.
enum PromptSlot { kHgaSlot = 0, kBoomSlot = 1, kPeriscopeSlot = 2 };

// Each prompt pairs a slot with the resting status of its deployable, in the numbering PromptState
// returns for that slot. prompt_count must match the list.
const ProbeDesign kEarlyDesign{
    .thermal = vantor::probe::kEarlyThermal,
    .overheat = vantor::probe::kEarlyOverheat,
    .rcs_count = vantor::early::kEarlyRcsCount,
    .prompts = {{kHgaSlot, vantor::early::kTrackStowed, "G = Deploy HGA"},
                {kBoomSlot, vantor::early::kBoomStowed, "K = Deploy Mag.Boom FPI EF Ant."},
                {kPeriscopeSlot, vantor::early::kPeriscopeDown, "V = Deploy Periscope"}},
    .prompt_count = 3,
};

} // namespace

// The state record is filled at the start of clbkSetClassCaps.
vantor_early::vantor_early(OBJHANDLE hVessel, int flightmodel) : ProbeCore(hVessel, flightmodel, kEarlyDesign)
{
}

// Defaults come first because EarlyState has no initialisers, and the animation step then fills in
// the ids and handles that SetEarlyDefaults leaves alone.
void vantor_early::clbkSetClassCaps(FILEHANDLE cfg)
{
    (void)cfg;
    SetCoreDefaults();
    SetEarlyDefaults();
    DefineAnimations();
    DefineVessel(vantor::early::kEarlyDefinition);
}

void vantor_early::DefineAnimations()
{
    // The same object is passed twice, as the host vessel and as the state record.
    vantor::early::DefineEarlyAnimations(*this, *this);
}

void vantor_early::clbkPreStep(double simt, double simdt, double mjd)
{
    (void)simt, (void)mjd;
    last_simdt = simdt;
    if (killrot_active == 1) KillRotationStep();
    vantor::early::EarlyDeploymentStep(*this, *this, simdt);
    // At or above the warp limit only the thermal step is skipped; the deployables and the
    // attitude steps still run.
    if (oapiGetTimeAcceleration() < vantor::probe::kThermalWarpLimit) ThermalStep();
    if (sunpoint_active == 1) SunPointingStep();
}

int vantor_early::DeploymentKey(DWORD key)
{
    return vantor::early::ApplyDesignKey(*this, key);
}

int vantor_early::PromptState(int slot) const
{
    switch (slot) {
    case kHgaSlot:
        return hga_status;
    case kBoomSlot:
        return boom_status;
    case kPeriscopeSlot:
        return periscope_status;
    default:
        // An unknown slot gives -1, which is none of the named statuses, as those start at 0.
        return -1;
    }
}

DLLCLBK VESSEL *ovcInit(OBJHANDLE hvessel, int flightmodel)
{
    // When memory runs out the host gets a null pointer instead of an exception.
    return new (std::nothrow) vantor_early(hvessel, flightmodel);
}

DLLCLBK void ovcExit(VESSEL *vessel)
{
    // The cast restores the type ovcInit created, so the full destructor runs.
    if (vessel != nullptr) delete static_cast<vantor_early *>(vessel);
}

DLLCLBK const char *ModuleDate()
{
    // A fixed text, so rebuilding the module does not change the date it reports.
    return "Jul  5 2018";
}
