#include "probe/core/probe_core.h"

namespace vantor::probe {

// The state record is filled by SetCoreDefaults at the start of clbkSetClassCaps.
ProbeCore::ProbeCore(OBJHANDLE hVessel, int flightmodel, const ProbeDesign &design)
    : VESSEL3(hVessel, flightmodel), design(design)
{
}

void ProbeCore::SetCoreDefaults()
{
    for (THRUSTER_HANDLE &th : th_rcs)
        th = nullptr;
    for (THRUSTER_HANDLE &th : th_group)
        th = nullptr;
    th_dump = nullptr;
    ph_main = nullptr;
    last_simdt = 0.0;
    killrot_active = 0;
    sunpoint_active = 0;
    failure_status = 0;
    SetThermalDefaults();
    mesh_template = nullptr;
    dev_mesh = nullptr;
}

void ProbeCore::clbkPostCreation()
{
    // The first rate sample is taken against the starting temperatures.
    bus_temp_prev = bus_temp;
    tps_temp_prev = tps_temp;
    // A failure read from the scenario is applied again, without venting, in the first step.
    if (failure_status == 1) failure_status = 2;
}

void ProbeCore::clbkPostStep(double simt, double simdt, double mjd)
{
    (void)simt, (void)simdt, (void)mjd;
    const OverheatParams &p = design.overheat;
    if (tps_temp > p.glow_onset) UpdateTpsGlow();
    if (bus_temp > p.glow_onset) UpdateBusGlow();
    if (bus_temp > p.bus_limit && failure_status == 0) ApplyOverheatFailure();
    if (failure_status == 2) ApplyOverheatFailure();
}

void ProbeCore::clbkVisualCreated(VISHANDLE vis, int refcount)
{
    (void)refcount;
    dev_mesh = GetDevMesh(vis, 0);
    UpdateTpsGlow(); // a new visual shows the current TPS glow, black when cool
}

// The device mesh dies with the visual; later glow updates change only the loaded mesh.
void ProbeCore::clbkVisualDestroyed(VISHANDLE vis, int refcount)
{
    (void)vis, (void)refcount;
    dev_mesh = nullptr;
}

} // namespace vantor::probe
