// The solar probe: the probe core with two solar wings, a two-hinge magnetometer boom,
// four electric-field antennas and an instrument cover.
#pragma once

#include "Orbitersdk.h"
#include "probe/core/probe_core.h"

inline constexpr int kProbeRcsCount = 8;

// The probe's body, mesh, tank, thrusters and airfoils (probe/craft/definition.cpp).
extern const vantor::probe::VesselDefinition kProbeDefinition;

class vantor_flight : public vantor::probe::ProbeCore {
public:
    vantor_flight(OBJHANDLE hVessel, int flightmodel);

    void clbkSetClassCaps(FILEHANDLE cfg) override;
    void clbkSaveState(FILEHANDLE scn) override;
    void clbkLoadStateEx(FILEHANDLE scn, void *status) override;
    void clbkPreStep(double simt, double simdt, double mjd) override;

protected:
    int DeploymentKey(DWORD key) override;
    int PromptState(int slot) const override;

private:
    void SetFlightDefaults();
    void DefineAnimations();
    void DeploymentStep(double dt_s);

    ANIMATIONCOMPONENT_HANDLE boom_root_comp; // boom root hinge, parent of the second hinge
    ANIMATIONCOMPONENT_HANDLE wing1_comp;     // wing 1 deploy, parent of wing 1's rotation
    ANIMATIONCOMPONENT_HANDLE wing2_comp;     // wing 2 deploy, parent of wing 2's rotation
    int panel_status;   // 0 stowed, 1 deploying, 2 deployed, 3 retracting, 4 wings turning back
    int boom_status;    // 0 stowed, 1 moving, 2 out
    int cover_status;   // 0 closed, 1 opening, 2 open
    int antenna_status; // 0 stowed, 1 moving, 2 out
    int spare_status;   // only saved and read back
    UINT anim_panels;
    UINT anim_boom;
    UINT anim_cover;
    UINT anim_antennas;
    UINT anim_panel_rotate;
    double panel_proc;   // [-] 0..1 state of anim_panels
    double boom_proc;    // [-]
    double cover_proc;   // [-]
    double antenna_proc; // [-]
    double rotate_proc;  // [-] 0..1, one full turn of the wings
};

// The module's airfoil coefficient functions (the host's form).
void vertical_lift_coeff(VESSEL *v, double aoa, double M, double Re, void *context, double *cl, double *cm,
                         double *cd);
void horizontal_lift_coeff(VESSEL *v, double beta, double M, double Re, void *context, double *cl, double *cm,
                           double *cd);
