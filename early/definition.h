// The early design's body: a bigger, heavier probe with twelve attitude thrusters.
#pragma once

#include "Orbitersdk.h"

namespace vantor::early {

struct EarlyBodyParams {
    double size;               // [m]    mean radius
    double empty_mass;         // [kg]
    VECTOR3 pmi;               // [m^2]  principal moments of inertia per unit mass
    VECTOR3 cross_sections;    // [m^2]  x, y, z
    double cw_z_pos, cw_z_neg; // [-]   drag coefficients along +z and -z
    double cw_x, cw_y;         // [-]
    VECTOR3 rot_drag;          // [-]
    VECTOR3 touchdown[3];      // [m]
    VECTOR3 camera_offset;     // [m]
    WORD mesh_visibility;      // 1: outside views only
    double propellant_max;     // [kg]   full and initial
    double rcs_thrust;         // [N]    each attitude thruster
    double rcs_isp;            // [m/s]  vacuum specific impulse
    double p_ref;              // [Pa]   reference pressure (no pressure dependence)
    double flame_length;       // [m]    attitude exhaust flames
    double flame_width;        // [m]
};

inline constexpr EarlyBodyParams kEarlyBody{
    .size = 6.0,
    .empty_mass = 612.0,
    .pmi = {5.9, 5.9, 0.66},
    .cross_sections = {11.2, 11.9, 6.6},
    .cw_z_pos = 1.0,
    .cw_z_neg = 1.0,
    .cw_x = 1.0,
    .cw_y = 1.0,
    .rot_drag = {2.0, 2.0, 1.0},
    .touchdown = {{0.0, -1.0, 5.0}, {-2.0, -1.0, -5.0}, {2.0, -1.0, -5.0}},
    .camera_offset = {0.0, 2.0, -2.0},
    .mesh_visibility = 1,
    .propellant_max = 60.0,
    .rcs_thrust = 25.0,
    .rcs_isp = 2150.0,
    .p_ref = 101400.0,
    .flame_length = 0.5,
    .flame_width = 0.05,
};

inline constexpr char kEarlyMeshName[] = "VantorEarly/vantor_early";

// Attitude thrusters, numbered 0 to 11 in creation order.
struct RcsThruster {
    VECTOR3 pos; // [m]
    VECTOR3 dir; // [-]
};

inline constexpr int kEarlyRcsCount = 12;
inline constexpr RcsThruster kEarlyRcs[kEarlyRcsCount] = {
    {{0.265, -0.561, -1.347}, {0.7071, 0.7071, 0.0}}, {{-0.265, -0.561, -1.347}, {-0.7071, 0.7071, 0.0}},
    {{0.265, 0.561, -1.347}, {0.7071, -0.7071, 0.0}}, {{-0.265, 0.561, -1.347}, {-0.7071, -0.7071, 0.0}},
    {{0.352, -0.509, -1.347}, {-0.966, -0.259, 0.0}}, {{-0.352, -0.509, -1.347}, {0.966, -0.259, 0.0}},
    {{0.352, 0.509, -1.347}, {-0.966, 0.259, 0.0}},   {{-0.352, 0.509, -1.347}, {0.966, 0.259, 0.0}},
    {{0.0, -0.557, -1.429}, {0.0, 0.0, 1.0}},         {{0.0, 0.557, -1.429}, {0.0, 0.0, 1.0}},
    {{-0.557, 0.0, -1.429}, {0.0, 0.0, 1.0}},         {{0.557, 0.0, -1.429}, {0.0, 0.0, 1.0}},
};

// Thruster groups, in creation order; members are th_rcs indices.
struct ThrusterGroupDef {
    THGROUP_TYPE type;
    int count;
    int members[4];
};

inline constexpr ThrusterGroupDef kEarlyGroups[8] = {
    {THGROUP_ATT_PITCHUP, 2, {2, 3}},         {THGROUP_ATT_PITCHDOWN, 2, {0, 1}},
    {THGROUP_ATT_YAWRIGHT, 2, {4, 6}},        {THGROUP_ATT_YAWLEFT, 2, {5, 7}},
    {THGROUP_ATT_BANKRIGHT, 2, {1, 2}},       {THGROUP_ATT_BANKLEFT, 2, {0, 3}},
    {THGROUP_ATT_FORWARD, 4, {8, 9, 10, 11}}, {THGROUP_MAIN, 4, {8, 9, 10, 11}},
};

// The propellant dump thruster, the same as the probe's; it belongs to no group and only
// the overheat failure fires it.
struct DumpThrusterParams {
    VECTOR3 pos;   // [m]
    VECTOR3 dir;   // [-]
    double thrust; // [N]
    double isp;    // [m/s]
};

inline constexpr DumpThrusterParams kDumpThruster{{0.557, 0.3, -0.429}, {0.577, 0.577, 0.577}, 1000.0, 100.0};

// The vent particle stream on the dump thruster.
inline constexpr PARTICLESTREAMSPEC kVentStream{
    .flags = 0,
    .srcsize = 2.0,
    .srcrate = 5.0,
    .v0 = 10.0,
    .srcspread = 0.7,
    .lifetime = 15.0,
    .growthrate = 20.0,
    .atmslowdown = 1.0,
    .ltype = PARTICLESTREAMSPEC::EMISSIVE,
    .levelmap = PARTICLESTREAMSPEC::LVL_PSQRT,
    .lmin = 0.0,
    .lmax = 8.0,
    .atmsmap = PARTICLESTREAMSPEC::ATM_FLAT,
    .amin = 1.0,
    .amax = 1.0,
    .tex = nullptr,
};

} // namespace vantor::early
