// Module entry points and the stage's vessel definition.
#include "stage/vantor_stage.h"

#include <iterator>
#include <new>

// The handles are filled by clbkSetClassCaps, which the host calls before anything else.
vantor_stage::vantor_stage(OBJHANDLE hVessel, int flightmodel) : VESSEL3(hVessel, flightmodel) {}

void vantor_stage::clbkSetClassCaps(FILEHANDLE cfg)
{
    (void)cfg;
    // These are the defaults for a stage whose scenario has no ENST line; clbkLoadStateEx
    // overwrites them when there is one.
    payload_released = 0;
    motor_status = vantor::stage::kMotorNotLit;

    const StageParams &p = kStage;
    vantor::probe::DefineBody(*this, p.body);

    // Visible from outside and from the cockpit.
    const WORD visible_always = 3;
    // The order of the two AddMesh calls is fixed: the probe must get index 1, the one that
    // kProbeMesh in stage_flight.cpp deletes at release.
    const UINT stage_mesh = AddMesh("VantorCraft/vantor_stage");
    SetMeshVisibilityMode(stage_mesh, visible_always);
    const UINT probe_mesh = AddMesh("VantorCraft/vantor_craft", &payload_offset);
    SetMeshVisibilityMode(probe_mesh, visible_always);

    ph_solid = CreatePropellantResource(p.solid_max, p.solid_max, 1.0);
    ph_rcs = CreatePropellantResource(p.rcs_max, p.rcs_max, 1.0);

    th_main = CreateThruster(p.main_pos, p.main_dir, p.main_thrust, ph_solid, p.isp, 0.0, p.p_ref);
    // kStageGroups names thrusters by these indices, so creation must follow the table. Bank left,
    // for example, fires 2 and 3, which push +x at y = -0.667 and -x at y = 0.667: a turn about z
    // with no net push.
    for (int i = 0; i < 6; ++i)
        th_rcs[i] =
            CreateThruster(kStageRcs[i].pos, kStageRcs[i].dir, p.rcs_thrust, ph_rcs, p.isp, 0.0, p.p_ref);

    vantor::probe::CreateThrusterGroups(*this, th_rcs, th_group, kStageGroups,
                                        static_cast<int>(std::size(kStageGroups)));
    CreateThrusterGroup(&th_main, 1, THGROUP_MAIN);

    // The texture names are arrays because the host's function takes a non-const char pointer,
    // which a string literal does not convert to.
    char main_texture[] = "Exhaust2";
    AddExhaust(th_main, p.main_flame_length, p.main_flame_width, oapiRegisterExhaustTexture(main_texture));
    char rcs_texture[] = "exhaust_atrcs";
    const SURFHANDLE rcs_tex = oapiRegisterExhaustTexture(rcs_texture);
    for (THRUSTER_HANDLE th : th_rcs)
        AddExhaust(th, p.rcs_flame_length, p.rcs_flame_width, rcs_tex);
}

DLLCLBK VESSEL *ovcInit(OBJHANDLE hvessel, int flightmodel)
{
    // When memory runs out the host gets a null pointer, not an exception thrown across the module
    // boundary.
    return new (std::nothrow) vantor_stage(hvessel, flightmodel);
}

DLLCLBK void ovcExit(VESSEL *vessel)
{
    if (vessel != nullptr) delete static_cast<vantor_stage *>(vessel);
}

DLLCLBK const char *ModuleDate()
{
    return "Jul  6 2018";
}
