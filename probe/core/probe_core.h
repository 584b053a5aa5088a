// The probe core: the state, callbacks and per-step models that the solar probe and its
// early design share. A design derives from ProbeCore, supplies its parameter record, its
// definition, deployables, deployment keys and scenario lines, and sequences the models in
// its clbkPreStep.
#pragma once

#include "Orbitersdk.h"
#include "probe/core/glow_failure.h"
#include "probe/core/scenario_lines.h"
#include "probe/core/thermal.h"
#include "probe/core/vessel_definition.h"

namespace vantor::probe {

inline constexpr int kMaxRcsThrusters = 12;

// A HUD command prompt, shown while the design's deployable in `slot` is in `state`.
// Slot 0 is drawn on the G row, 1 on the K row, 2 on the V row.
struct HudPrompt {
    int slot;
    int state;
    const char *text; // Windows-1252
};

// Everything the shared models need to know about one design.
struct ProbeDesign {
    const ThermalParams &thermal;
    const OverheatParams &overheat;
    int rcs_count; // attitude thrusters in th_rcs; the failure deletes them all
    HudPrompt prompts[4];
    int prompt_count;
};

class ProbeCore : public VESSEL3, protected ThermalState {
public:
    ProbeCore(OBJHANDLE hVessel, int flightmodel, const ProbeDesign &design);

    void clbkPostCreation() override;
    void clbkPostStep(double simt, double simdt, double mjd) override;
    void clbkVisualCreated(VISHANDLE vis, int refcount) override;
    void clbkVisualDestroyed(VISHANDLE vis, int refcount) override;
    int clbkConsumeDirectKey(char *kstate) override;
    int clbkConsumeBufferedKey(DWORD key, bool down, char *kstate) override;
    bool clbkDrawHUD(int mode, const HUDPAINTSPEC *hps, oapi::Sketchpad *skp) override;

protected:
    // Defaults of the shared fields; the design calls this first in clbkSetClassCaps.
    void SetCoreDefaults();
    // Body, mesh, tank, thrusters, groups, flames, vent stream and airfoils, in that order
    // (the animations come before it, on mesh index 0, which the mesh then takes).
    void DefineVessel(const VesselDefinition &definition);

    // Per-step models (each in its own unit).
    void KillRotationStep();
    void ThermalStep();
    void SunPointingStep();
    void UpdateTpsGlow();
    void UpdateBusGlow();
    void ApplyOverheatFailure();

    // The mode line (ModeLine, scenario_lines.h) under the design's key. LoadModeLine returns
    // false when the line has another key.
    bool LoadModeLine(const char *line, const char *key);
    void SaveModeLine(FILEHANDLE scn, const char *key);
    ModeLine Mode() const;

    // G, K and V: the design's deployables. Returns 1 when consumed.
    virtual int DeploymentKey(DWORD key) = 0;
    // State of the deployable behind a HUD prompt slot.
    virtual int PromptState(int slot) const = 0;

    const ProbeDesign &design;

    THRUSTER_HANDLE th_rcs[kMaxRcsThrusters]; // the first design.rcs_count are used
    THRUSTER_HANDLE th_group[4];              // member list of the group being created
    THRUSTER_HANDLE th_dump;                  // propellant dump, carries the vent stream
    PROPELLANT_HANDLE ph_main;                // the single tank
    double last_simdt;                        // [s] step length of the current step
    int killrot_active;                       // 0/1
    int sunpoint_active;                      // 0/1
    int failure_status;                       // FailureStatus (scenario_lines.h)
    MESHHANDLE mesh_template;                 // the mesh as loaded; template of the glow colours
    DEVMESHHANDLE dev_mesh;                   // device mesh of the current visual, or null
};

} // namespace vantor::probe
