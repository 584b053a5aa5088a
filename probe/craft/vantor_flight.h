// The solar probe: the probe core with two solar wings, a two-hinge magnetometer boom,
// four electric-field antennas and an instrument cover.
#pragma once

#include "Orbitersdk.h"
#include "probe/core/probe_core.h"
#include "probe/craft/craft_lines.h"

inline constexpr int kProbeRcsCount = 8;

// The probe's body, mesh, tank, thrusters and airfoils (probe/craft/definition.cpp).
extern const vantor::probe::VesselDefinition kProbeDefinition;

// The wing, boom, cover and antenna states are the fields of its scenario lines' records
// (craft_lines.h), under the same names.
class vantor_flight final : public vantor::probe::ProbeCore,
                            protected vantor::craft::SolpLine,
                            protected vantor::craft::LdmaLine {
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
    UINT anim_panels;
    UINT anim_boom;
    UINT anim_cover;
    UINT anim_antennas;
    UINT anim_panel_rotate;
};

// The module's airfoil coefficient functions (the host's form).
void vertical_lift_coeff(VESSEL *v, double aoa, double M, double Re, void *context, double *cl, double *cm,
                         double *cd);
void horizontal_lift_coeff(VESSEL *v, double beta, double M, double Re, void *context, double *cl, double *cm,
                           double *cd);
