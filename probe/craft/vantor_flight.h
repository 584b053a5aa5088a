// The solar probe: the probe core with two solar wings, a two-hinge magnetometer boom,
// four electric-field antennas and an instrument cover.
#pragma once

#include "Orbitersdk.h"
#include "core/probe_core.h"

// The probe's vessel definition.
struct ProbeBody {
    double size;               // [m]    mean radius
    double empty_mass;         // [kg]
    VECTOR3 pmi;               // [m^2]  principal moments of inertia per unit mass
    VECTOR3 cross_sections;    // [m^2]  x, y, z
    double cw_z_pos, cw_z_neg; // [-]    drag coefficients along +z and -z
    double cw_x, cw_y;         // [-]
    VECTOR3 rot_drag;          // [-]
    VECTOR3 touchdown[3];      // [m]
    VECTOR3 camera_offset;     // [m]
    WORD mesh_visibility;      // 1: visible from outside only
    double propellant_max;     // [kg]   the single tank, full and initial
    double rcs_thrust;         // [N]    each attitude thruster
    double rcs_isp;            // [m/s]  vacuum specific impulse
    double p_ref;              // [Pa]   reference pressure (no pressure dependence)
    VECTOR3 dump_pos;          // [m]
    VECTOR3 dump_dir;          // [-]
    double dump_thrust;        // [N]
    double dump_isp;           // [m/s]
    double flame_length;       // [m]    exhaust flame of each attitude thruster
    double flame_width;        // [m]
    VECTOR3 airfoil_ref;       // [m]
    double airfoil_chord;      // [m]
    double airfoil_area;       // [m^2]
    double airfoil_aspect;     // [-]
};

inline constexpr ProbeBody kProbeBody{
    .size = 2.0,
    .empty_mass = 557.0,
    .pmi = {2.0, 2.0, 0.75},
    .cross_sections = {6.2, 6.2, 6.2},
    .cw_z_pos = 1.0,
    .cw_z_neg = 1.0,
    .cw_x = 1.0,
    .cw_y = 1.0,
    .rot_drag = {2.0, 2.0, 1.0},
    .touchdown = {{0.0, -1.0, 5.0}, {-2.0, -1.0, -5.0}, {2.0, -1.0, -5.0}},
    .camera_offset = {0.0, 1.5, -1.0},
    .mesh_visibility = 1,
    .propellant_max = 53.0,
    .rcs_thrust = 25.0,
    .rcs_isp = 2150.0,
    .p_ref = 101400.0,
    .dump_pos = {0.557, 0.3, -0.429},
    .dump_dir = {0.577, 0.577, 0.577},
    .dump_thrust = 1000.0,
    .dump_isp = 100.0,
    .flame_length = 0.5,
    .flame_width = 0.05,
    .airfoil_ref = {0.0, 0.0, 1.0},
    .airfoil_chord = 1.0,
    .airfoil_area = 2.0,
    .airfoil_aspect = 1.0,
};

inline constexpr int kProbeRcsCount = 8;

struct RcsThruster {
    VECTOR3 pos; // [m]
    VECTOR3 dir; // [-]
};

inline constexpr RcsThruster kProbeRcs[kProbeRcsCount] = {
    {{0.65, 0.65, -0.582}, {0, -1, 0}},  {{-0.65, 0.65, -0.582}, {0, -1, 0}},
    {{0.65, -0.65, -0.582}, {0, 1, 0}},  {{-0.65, -0.65, -0.582}, {0, 1, 0}},
    {{0.652, -0.629, -1.57}, {0, 0, 1}}, {{-0.652, -0.629, -1.57}, {0, 0, 1}},
    {{0.652, 0.629, -1.57}, {0, 0, 1}},  {{-0.652, 0.629, -1.57}, {0, 0, 1}},
};

// Thruster groups in creation order, members as th_rcs indices. The main engine fires the
// same four aft thrusters as forward translation.
struct ThrusterGroupDef {
    THGROUP_TYPE type;
    int count;
    int members[4];
};

inline constexpr ThrusterGroupDef kProbeGroups[] = {
    {THGROUP_ATT_PITCHUP, 2, {0, 1}},       {THGROUP_ATT_PITCHDOWN, 2, {2, 3}},
    {THGROUP_ATT_YAWRIGHT, 2, {5, 7}},      {THGROUP_ATT_YAWLEFT, 2, {4, 6}},
    {THGROUP_ATT_BANKRIGHT, 2, {0, 3}},     {THGROUP_ATT_BANKLEFT, 2, {1, 2}},
    {THGROUP_ATT_FORWARD, 4, {4, 5, 6, 7}}, {THGROUP_MAIN, 4, {4, 5, 6, 7}},
};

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
    void DefineVessel();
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
