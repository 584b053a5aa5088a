// The early design's vessel definition record and its airfoil coefficient functions.
#include "early/definition.h"

#include <iterator>

#include "probe/core/airfoils.h"

namespace vantor::early {

namespace {

// Both airfoils give drag only; each function has its own module-wide converted table.
probe::LiftCurve g_vertical_curve{probe::kVerticalLift};
probe::LiftCurve g_horizontal_curve{probe::kHorizontalLift};

// The host fixes this signature, so the unused parameters must stay. The table comes from the
// module-wide curve rather than from context, which means all vessels of this design share it.
void vertical_lift_coeff(VESSEL *v, double aoa, double M, double Re, void *context, double *cl, double *cm,
                         double *cd)
{
    (void)v, (void)Re, (void)context;
    probe::VerticalCoefficients(g_vertical_curve, aoa, M, cl, cm, cd);
}

// Same arrangement as the vertical function, but the angle handed on is the sideslip beta, and the
// curve is the horizontal one.
void horizontal_lift_coeff(VESSEL *v, double beta, double M, double Re, void *context, double *cl, double *cm,
                           double *cd)
{
    (void)v, (void)Re, (void)context;
    probe::HorizontalCoefficients(g_horizontal_curve, beta, M, cl, cm, cd);
}

// Numbered 0 to 11 in creation order.
constexpr probe::ThrusterPlace kEarlyRcs[kEarlyRcsCount] = {
    {{0.265, -0.561, -1.347}, {0.7071, 0.7071, 0.0}}, {{-0.265, -0.561, -1.347}, {-0.7071, 0.7071, 0.0}},
    {{0.265, 0.561, -1.347}, {0.7071, -0.7071, 0.0}}, {{-0.265, 0.561, -1.347}, {-0.7071, -0.7071, 0.0}},
    {{0.352, -0.509, -1.347}, {-0.966, -0.259, 0.0}}, {{-0.352, -0.509, -1.347}, {0.966, -0.259, 0.0}},
    {{0.352, 0.509, -1.347}, {-0.966, 0.259, 0.0}},   {{-0.352, 0.509, -1.347}, {0.966, 0.259, 0.0}},
    {{0.0, -0.557, -1.429}, {0.0, 0.0, 1.0}},         {{0.0, 0.557, -1.429}, {0.0, 0.0, 1.0}},
    {{-0.557, 0.0, -1.429}, {0.0, 0.0, 1.0}},         {{0.557, 0.0, -1.429}, {0.0, 0.0, 1.0}},
};

// In creation order.
constexpr probe::ThrusterGroupDef kEarlyGroups[] = {
    {THGROUP_ATT_PITCHUP, 2, {2, 3}},         {THGROUP_ATT_PITCHDOWN, 2, {0, 1}},
    {THGROUP_ATT_YAWRIGHT, 2, {4, 6}},        {THGROUP_ATT_YAWLEFT, 2, {5, 7}},
    {THGROUP_ATT_BANKRIGHT, 2, {1, 2}},       {THGROUP_ATT_BANKLEFT, 2, {0, 3}},
    {THGROUP_ATT_FORWARD, 4, {8, 9, 10, 11}}, {THGROUP_MAIN, 4, {8, 9, 10, 11}},
};

} // namespace

// Ties the tables and airfoil functions above into one record, which clbkSetClassCaps passes to
// DefineVessel. Members must be named in the order they are declared. The numbers in the group
// table index kEarlyRcs, so reordering thrusters changes what each group does. Pitch up, for
// example, fires 2 and 3: their sideways parts cancel and both push toward -y at z = -1.347, which
// drives the tail down and the nose up. Main and forward use the same four thrusters, 8 to 11,
// which all push along +z.
const probe::VesselDefinition kEarlyDefinition{
    .body =
        {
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
        },
    .mesh_name = "VantorEarly/vantor_early",
    .mesh_visibility = 1,
    .propellant_max = 60.0,
    .rcs_thrust = 25.0,
    .rcs_isp = 2150.0,
    .rcs = kEarlyRcs,
    .rcs_count = kEarlyRcsCount,
    .groups = kEarlyGroups,
    .group_count = static_cast<int>(std::size(kEarlyGroups)),
    .flame_length = 0.5,
    .flame_width = 0.05,
    .vertical_coeff = vertical_lift_coeff,
    .horizontal_coeff = horizontal_lift_coeff,
};

} // namespace vantor::early
