// The probe's vessel definition record and its airfoil coefficient functions.
#include <iterator>

#include "probe/core/airfoils.h"
#include "probe/craft/vantor_flight.h"

namespace {

using vantor::probe::ThrusterGroupDef;
using vantor::probe::ThrusterPlace;

// The position in this table is the index used by kProbeGroups, so reordering entries changes
// which way the groups turn the vessel. Bank right, for example, pairs 0, pushing down at x =
// 0.65, with 3, pushing up at x = -0.65: the forces cancel and the torque remains.
constexpr ThrusterPlace kProbeRcs[kProbeRcsCount] = {
    {{0.65, 0.65, -0.582}, {0, -1, 0}},  {{-0.65, 0.65, -0.582}, {0, -1, 0}},
    {{0.65, -0.65, -0.582}, {0, 1, 0}},  {{-0.65, -0.65, -0.582}, {0, 1, 0}},
    {{0.652, -0.629, -1.57}, {0, 0, 1}}, {{-0.652, -0.629, -1.57}, {0, 0, 1}},
    {{0.652, 0.629, -1.57}, {0, 0, 1}},  {{-0.652, 0.629, -1.57}, {0, 0, 1}},
};

// In creation order. The main engine fires the same four aft thrusters as forward translation.
constexpr ThrusterGroupDef kProbeGroups[] = {
    {THGROUP_ATT_PITCHUP, 2, {0, 1}},       {THGROUP_ATT_PITCHDOWN, 2, {2, 3}},
    {THGROUP_ATT_YAWRIGHT, 2, {5, 7}},      {THGROUP_ATT_YAWLEFT, 2, {4, 6}},
    {THGROUP_ATT_BANKRIGHT, 2, {0, 3}},     {THGROUP_ATT_BANKLEFT, 2, {1, 2}},
    {THGROUP_ATT_FORWARD, 4, {4, 5, 6, 7}}, {THGROUP_MAIN, 4, {4, 5, 6, 7}},
};

} // namespace

// The rcs and groups pointers refer to the static tables above, which last as long as the module.
// With a full tank the mass is 557 + 53 = 610 kg, so the four aft thrusters at 25 N each give
// about 0.16 m/s^2.
const vantor::probe::VesselDefinition kProbeDefinition{
    .body =
        {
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
        },
    .mesh_name = "VantorCraft/vantor_craft",
    .mesh_visibility = 1,
    .propellant_max = 53.0,
    .rcs_thrust = 25.0,
    .rcs_isp = 2150.0,
    .rcs = kProbeRcs,
    .rcs_count = kProbeRcsCount,
    .groups = kProbeGroups,
    .group_count = static_cast<int>(std::size(kProbeGroups)),
    .flame_length = 0.5,
    .flame_width = 0.05,
    .vertical_coeff = vertical_lift_coeff,
    .horizontal_coeff = horizontal_lift_coeff,
};

void vertical_lift_coeff(VESSEL *v, double aoa, double M, double Re, void *context, double *cl, double *cm,
                         double *cd)
{
    (void)v, (void)Re, (void)context;
    // Built on the first call and then shared by every vessel using this function, so it must hold
    // nothing that belongs to one vessel.
    static vantor::probe::LiftCurve curve{vantor::probe::kVerticalLift};
    vantor::probe::VerticalCoefficients(curve, aoa, M, cl, cm, cd);
}

// Same signature as the vertical function because the host calls both through one pointer type;
// here the angle is the sideslip, and the curve is a separate one.
void horizontal_lift_coeff(VESSEL *v, double beta, double M, double Re, void *context, double *cl, double *cm,
                           double *cd)
{
    (void)v, (void)Re, (void)context;
    static vantor::probe::LiftCurve curve{vantor::probe::kHorizontalLift};
    vantor::probe::HorizontalCoefficients(curve, beta, M, cl, cm, cd);
}
