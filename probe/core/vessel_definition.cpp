// The probe designs' one vessel definition routine; each design passes its record.
#include "probe/core/vessel_definition.h"

#include "probe/core/probe_core.h"

namespace vantor::probe {

void ProbeCore::DefineVessel(const VesselDefinition &d)
{
    DefineBody(*this, d.body);

    // Mesh index 0, which the animations already refer to.
    mesh_template = oapiLoadMesh(d.mesh_name);
    const UINT mesh = AddMesh(mesh_template);
    SetMeshVisibilityMode(mesh, d.mesh_visibility);

    ph_main = CreatePropellantResource(d.propellant_max, d.propellant_max, 1.0);

    for (int i = 0; i < d.rcs_count; ++i)
        th_rcs[i] = CreateThruster(d.rcs[i].pos, d.rcs[i].dir, d.rcs_thrust, ph_main, d.rcs_isp, 0.0,
                                   kThrusterRefPressure);
    const DumpThrusterParams &dump = kDumpThruster;
    th_dump = CreateThruster(dump.pos, dump.dir, dump.thrust, ph_main, dump.isp, 0.0, kThrusterRefPressure);

    CreateThrusterGroups(*this, th_rcs, th_group, d.groups, d.group_count);

    char rcs_texture[] = "exhaust_atrcs";
    const SURFHANDLE tex = oapiRegisterExhaustTexture(rcs_texture);
    for (int i = 0; i < d.rcs_count; ++i)
        AddExhaust(th_rcs[i], d.flame_length, d.flame_width, tex);

    PARTICLESTREAMSPEC vent = kVentStream; // the host takes a non-const record and copies it
    AddExhaustStream(th_dump, &vent);

    const AirfoilGeometry &a = kAirfoil;
    CreateAirfoil3(LIFT_VERTICAL, a.ref, d.vertical_coeff, nullptr, a.chord, a.area, a.aspect);
    CreateAirfoil3(LIFT_HORIZONTAL, a.ref, d.horizontal_coeff, nullptr, a.chord, a.area, a.aspect);
}

} // namespace vantor::probe
