// The solid-motor kick stage that carries the probe until it releases it.
#pragma once

#include "Orbitersdk.h"
#include "probe/core/vessel_definition.h"
#include "stage/stage_lines.h"

// Stage-frame point where the probe is mounted: its mesh offset and where the released
// probe is placed.
inline constexpr VECTOR3 payload_offset{0.0, 0.0, 2.544}; // [m]

struct StageParams {
    vantor::probe::VesselBody body;
    double released_mass;     // [kg]     empty mass once the probe is gone (body.empty_mass carries it)
    double solid_max;         // [kg]     motor propellant, full and initial
    double rcs_max;           // [kg]     attitude propellant, full and initial
    double isp;               // [m/s]    vacuum specific impulse of every thruster
    double p_ref;             // [Pa]     reference pressure (no pressure dependence)
    VECTOR3 main_pos;         // [m]
    VECTOR3 main_dir;         // [-]
    double main_thrust;       // [N]
    double rcs_thrust;        // [N]      each attitude thruster
    double main_flame_length; // [m]
    double main_flame_width;  // [m]
    double rcs_flame_length;  // [m]
    double rcs_flame_width;   // [m]
    double separation_push;   // [m/s]    probe speed added along the stage's +z axis
    double hud_isp;           // [m/s]    the HUD's delta-v figure
};

inline constexpr StageParams kStage{
    .body =
        {
            .size = 5.0,
            .empty_mass = 816.7, // stage with the mounted probe
            .pmi = {0.28, 0.28, 0.19},
            .cross_sections = {30.0, 30.0, 7.0},
            .cw_z_pos = 0.5,
            .cw_z_neg = 0.5,
            .cw_x = 0.1,
            .cw_y = 0.3,
            .rot_drag = {2.0, 2.0, 1.0},
            .touchdown = {{0.0, -1.0, 5.0}, {-2.0, -1.0, -5.0}, {2.0, -1.0, -5.0}},
            .camera_offset = {0.0, 2.0, -4.0},
        },
    .released_mass = 144.7,
    .solid_max = 2011.8,
    .rcs_max = 20.0,
    .isp = 2865.5,
    .p_ref = 101400.0,
    .main_pos = {0.0, 0.0, -1.4},
    .main_dir = {0.0, 0.0, 1.0},
    .main_thrust = 68720.0,
    .rcs_thrust = 50.0,
    .main_flame_length = 5.0,
    .main_flame_width = 0.6,
    .rcs_flame_length = 0.6,
    .rcs_flame_width = 0.03,
    .separation_push = 0.3,
    .hud_isp = 2865.5,
};

// Attitude thrusters, numbered 0 to 5 in creation order.
inline constexpr vantor::probe::ThrusterPlace kStageRcs[6] = {
    {{0.06, -0.667, -0.655}, {-1.0, 0.0, 0.0}}, {{-0.06, 0.667, -0.655}, {1.0, 0.0, 0.0}},
    {{-0.06, -0.667, -0.655}, {1.0, 0.0, 0.0}}, {{0.06, 0.667, -0.655}, {-1.0, 0.0, 0.0}},
    {{0.0, 0.73, -0.655}, {0.0, -1.0, 0.0}},    {{0.0, -0.73, -0.655}, {0.0, 1.0, 0.0}},
};

// Attitude groups in creation order, members as th_rcs indices; the main group follows them.
inline constexpr vantor::probe::ThrusterGroupDef kStageGroups[] = {
    {THGROUP_ATT_PITCHUP, 1, {4}},      {THGROUP_ATT_PITCHDOWN, 1, {5}},  {THGROUP_ATT_BANKLEFT, 2, {2, 3}},
    {THGROUP_ATT_BANKRIGHT, 2, {0, 1}}, {THGROUP_ATT_YAWLEFT, 2, {1, 2}}, {THGROUP_ATT_YAWRIGHT, 2, {0, 3}},
};

// The motor and release states are the fields of its scenario line's record (stage_lines.h).
class vantor_stage final : public VESSEL3, protected vantor::stage::EnstLine {
public:
    vantor_stage(OBJHANDLE hVessel, int flightmodel);

    void clbkSetClassCaps(FILEHANDLE cfg) override;
    void clbkSaveState(FILEHANDLE scn) override;
    void clbkLoadStateEx(FILEHANDLE scn, void *status) override;
    void clbkPostCreation() override;
    void clbkPreStep(double simt, double simdt, double mjd) override;
    int clbkConsumeBufferedKey(DWORD key, bool down, char *kstate) override;
    bool clbkDrawHUD(int mode, const HUDPAINTSPEC *hps, oapi::Sketchpad *skp) override;

private:
    void SeparatePayload();

    THRUSTER_HANDLE th_main;
    THRUSTER_HANDLE th_rcs[6];
    THRUSTER_HANDLE th_group[2];
    PROPELLANT_HANDLE ph_solid;
    PROPELLANT_HANDLE ph_rcs;
};
