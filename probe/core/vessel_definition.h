// A vessel's definition as parameter records: the body every vessel module sets first, the
// thruster and group tables, and the probe designs' whole definition. The body and the
// group helper are header-only so that a module which does not link the probe core (the
// kick stage) defines its body the same way.
#pragma once

#include "Orbitersdk.h"

namespace vantor::probe {

// Size, mass, inertia, drag, touchdown points and camera, in the host's order of setting.
struct VesselBody {
    double size;               // [m]    mean radius
    double empty_mass;         // [kg]
    VECTOR3 pmi;               // [m^2]  principal moments of inertia per unit mass
    VECTOR3 cross_sections;    // [m^2]  x, y, z
    double cw_z_pos, cw_z_neg; // [-]    drag coefficients along +z and -z
    double cw_x, cw_y;         // [-]
    VECTOR3 rot_drag;          // [-]
    VECTOR3 touchdown[3];      // [m]
    VECTOR3 camera_offset;     // [m]
};

inline void DefineBody(const VESSEL &v, const VesselBody &b)
{
    v.SetSize(b.size);
    v.SetEmptyMass(b.empty_mass);
    v.SetPMI(b.pmi);
    v.SetCrossSections(b.cross_sections);
    v.SetCW(b.cw_z_pos, b.cw_z_neg, b.cw_x, b.cw_y);
    v.SetRotDrag(b.rot_drag);
    v.SetTouchdownPoints(b.touchdown[0], b.touchdown[1], b.touchdown[2]);
    v.SetCameraOffset(b.camera_offset);
}

// One attitude thruster's place in the vessel frame.
struct ThrusterPlace {
    VECTOR3 pos; // [m]
    VECTOR3 dir; // [-]
};

// A thruster group; members are indices into the design's attitude thrusters.
struct ThrusterGroupDef {
    THGROUP_TYPE type;
    int count;
    int members[4];
};

// Creates the groups in table order, each from the members written into `scratch` just before.
inline void CreateThrusterGroups(const VESSEL &v, const THRUSTER_HANDLE *thrusters, THRUSTER_HANDLE *scratch,
                                 const ThrusterGroupDef *groups, int group_count)
{
    for (int g = 0; g < group_count; ++g) {
        for (int k = 0; k < groups[g].count; ++k)
            scratch[k] = thrusters[groups[g].members[k]];
        v.CreateThrusterGroup(scratch, groups[g].count, groups[g].type);
    }
}

// Everything a probe design's definition differs in. The dump thruster, the vent stream and
// the airfoils' geometry are the same for every design (below).
struct VesselDefinition {
    VesselBody body;
    const char *mesh_name;
    WORD mesh_visibility;  // 1: visible from outside only
    double propellant_max; // [kg]   the single tank, full and initial
    double rcs_thrust;     // [N]    each attitude thruster
    double rcs_isp;        // [m/s]  vacuum specific impulse
    const ThrusterPlace *rcs;
    int rcs_count;
    const ThrusterGroupDef *groups;
    int group_count;
    double flame_length; // [m]    exhaust flame of each attitude thruster
    double flame_width;  // [m]
    // The module's own pair, each with its own module-wide lift table.
    AirfoilCoeffFuncEx vertical_coeff;
    AirfoilCoeffFuncEx horizontal_coeff;
};

inline constexpr double kThrusterRefPressure = 101400.0; // [Pa] no pressure dependence (reference isp 0)

// The propellant dump thruster: in no group, only the overheat failure fires it.
struct DumpThrusterParams {
    VECTOR3 pos;   // [m]
    VECTOR3 dir;   // [-]
    double thrust; // [N]
    double isp;    // [m/s]
};

inline constexpr DumpThrusterParams kDumpThruster{{0.557, 0.3, -0.429}, {0.577, 0.577, 0.577}, 1000.0, 100.0};

// The vent stream on the dump thruster: the host's default particle, opacity the square
// root of the level in 0..8.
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

struct AirfoilGeometry {
    VECTOR3 ref;   // [m]
    double chord;  // [m]
    double area;   // [m^2]
    double aspect; // [-]
};

inline constexpr AirfoilGeometry kAirfoil{{0.0, 0.0, 1.0}, 1.0, 2.0, 1.0};

} // namespace vantor::probe
