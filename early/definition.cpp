// The early design's vessel definition, in the host-call order the probe uses.
#include "definition.h"

#include "airfoils.h"
#include "vantor_early.h"

namespace vantor::early {

namespace {

// Both airfoils give drag only; each function has its own module-wide converted table.
probe::LiftCurve g_vertical_curve{probe::kVerticalLift};
probe::LiftCurve g_horizontal_curve{probe::kHorizontalLift};

void vertical_lift_coeff(VESSEL *v, double aoa, double M, double Re, void *context, double *cl, double *cm,
                         double *cd)
{
    (void)v, (void)Re, (void)context;
    probe::VerticalCoefficients(g_vertical_curve, aoa, M, cl, cm, cd);
}

void horizontal_lift_coeff(VESSEL *v, double beta, double M, double Re, void *context, double *cl, double *cm,
                           double *cd)
{
    (void)v, (void)Re, (void)context;
    probe::HorizontalCoefficients(g_horizontal_curve, beta, M, cl, cm, cd);
}

} // namespace

} // namespace vantor::early

void vantor_early::DefineVessel()
{
    using namespace vantor::early;
    const EarlyBodyParams &p = kEarlyBody;

    SetSize(p.size);
    SetEmptyMass(p.empty_mass);
    SetPMI(p.pmi);
    SetCrossSections(p.cross_sections);
    SetCW(p.cw_z_pos, p.cw_z_neg, p.cw_x, p.cw_y);
    SetRotDrag(p.rot_drag);
    SetTouchdownPoints(p.touchdown[0], p.touchdown[1], p.touchdown[2]);
    SetCameraOffset(p.camera_offset);

    mesh_template = oapiLoadMesh(kEarlyMeshName);
    const UINT mesh = AddMesh(mesh_template);
    SetMeshVisibilityMode(mesh, p.mesh_visibility);

    ph_main = CreatePropellantResource(p.propellant_max, p.propellant_max, 1.0);

    for (int i = 0; i < kEarlyRcsCount; ++i)
        th_rcs[i] = CreateThruster(kEarlyRcs[i].pos, kEarlyRcs[i].dir, p.rcs_thrust, ph_main, p.rcs_isp, 0.0,
                                   p.p_ref);
    const DumpThrusterParams &d = kDumpThruster;
    th_dump = CreateThruster(d.pos, d.dir, d.thrust, ph_main, d.isp, 0.0, p.p_ref);

    for (const ThrusterGroupDef &g : kEarlyGroups) {
        for (int i = 0; i < g.count; ++i)
            th_group[i] = th_rcs[g.members[i]];
        CreateThrusterGroup(th_group, g.count, g.type);
    }

    char texture[] = "exhaust_atrcs";
    const SURFHANDLE tex = oapiRegisterExhaustTexture(texture);
    for (int i = 0; i < kEarlyRcsCount; ++i)
        AddExhaust(th_rcs[i], p.flame_length, p.flame_width, tex);

    PARTICLESTREAMSPEC vent = kVentStream;
    AddExhaustStream(th_dump, &vent);

    const VECTOR3 ref{0.0, 0.0, 1.0}; // [m]
    CreateAirfoil3(LIFT_VERTICAL, ref, vertical_lift_coeff, nullptr, 1.0, 2.0, 1.0);
    CreateAirfoil3(LIFT_HORIZONTAL, ref, horizontal_lift_coeff, nullptr, 1.0, 2.0, 1.0);
}
