// The probe's vessel definition and its airfoil coefficient functions.
#include "core/airfoils.h"
#include "vantor_flight.h"

void vantor_flight::DefineVessel()
{
    const ProbeBody &p = kProbeBody;
    SetSize(p.size);
    SetEmptyMass(p.empty_mass);
    SetPMI(p.pmi);
    SetCrossSections(p.cross_sections);
    SetCW(p.cw_z_pos, p.cw_z_neg, p.cw_x, p.cw_y);
    SetRotDrag(p.rot_drag);
    SetTouchdownPoints(p.touchdown[0], p.touchdown[1], p.touchdown[2]);
    SetCameraOffset(p.camera_offset);

    // Mesh index 0, which the animations already refer to.
    mesh_template = oapiLoadMesh("VantorCraft/vantor_craft");
    const UINT mesh = AddMesh(mesh_template);
    SetMeshVisibilityMode(mesh, p.mesh_visibility);

    ph_main = CreatePropellantResource(p.propellant_max, p.propellant_max, 1.0);

    for (int i = 0; i < kProbeRcsCount; ++i)
        th_rcs[i] = CreateThruster(kProbeRcs[i].pos, kProbeRcs[i].dir, p.rcs_thrust, ph_main, p.rcs_isp, 0.0,
                                   p.p_ref);
    // In no group: only the overheat failure fires it.
    th_dump = CreateThruster(p.dump_pos, p.dump_dir, p.dump_thrust, ph_main, p.dump_isp, 0.0, p.p_ref);

    for (const ThrusterGroupDef &g : kProbeGroups) {
        for (int k = 0; k < g.count; ++k)
            th_group[k] = th_rcs[g.members[k]];
        CreateThrusterGroup(th_group, g.count, g.type);
    }

    char rcs_texture[] = "exhaust_atrcs";
    const SURFHANDLE tex = oapiRegisterExhaustTexture(rcs_texture);
    for (int i = 0; i < kProbeRcsCount; ++i)
        AddExhaust(th_rcs[i], p.flame_length, p.flame_width, tex);

    // Vent stream: the host's default particle, opacity the square root of the level in 0..8.
    static PARTICLESTREAMSPEC vent{0,
                                   2.0,
                                   5.0,
                                   10.0,
                                   0.7,
                                   15.0,
                                   20.0,
                                   1.0,
                                   PARTICLESTREAMSPEC::EMISSIVE,
                                   PARTICLESTREAMSPEC::LVL_PSQRT,
                                   0.0,
                                   8.0,
                                   PARTICLESTREAMSPEC::ATM_FLAT,
                                   1.0,
                                   1.0,
                                   nullptr};
    AddExhaustStream(th_dump, &vent);

    CreateAirfoil3(LIFT_VERTICAL, p.airfoil_ref, vertical_lift_coeff, nullptr, p.airfoil_chord,
                   p.airfoil_area, p.airfoil_aspect);
    CreateAirfoil3(LIFT_HORIZONTAL, p.airfoil_ref, horizontal_lift_coeff, nullptr, p.airfoil_chord,
                   p.airfoil_area, p.airfoil_aspect);
}

void vertical_lift_coeff(VESSEL *v, double aoa, double M, double Re, void *context, double *cl, double *cm,
                         double *cd)
{
    (void)v, (void)Re, (void)context;
    static vantor::probe::LiftCurve curve{vantor::probe::kVerticalLift};
    vantor::probe::VerticalCoefficients(curve, aoa, M, cl, cm, cd);
}

void horizontal_lift_coeff(VESSEL *v, double beta, double M, double Re, void *context, double *cl, double *cm,
                           double *cd)
{
    (void)v, (void)Re, (void)context;
    static vantor::probe::LiftCurve curve{vantor::probe::kHorizontalLift};
    vantor::probe::HorizontalCoefficients(curve, beta, M, cl, cm, cd);
}
