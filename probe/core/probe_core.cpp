#include "probe/core/probe_core.h"

#include <cmath>

#include "probe/core/scenario_lines.h"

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
    failure_status = kHealthy;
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
    if (failure_status == kFailed) failure_status = kFailurePending;
}

void ProbeCore::clbkPostStep(double simt, double simdt, double mjd)
{
    (void)simt, (void)simdt, (void)mjd;
    const OverheatParams &p = design.overheat;
    if (tps_temp > p.glow_onset) UpdateTpsGlow();
    if (bus_temp > p.glow_onset) UpdateBusGlow();
    if (bus_temp > p.bus_limit && failure_status == kHealthy) ApplyOverheatFailure();
    if (failure_status == kFailurePending) ApplyOverheatFailure();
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

bool ProbeCore::LoadModeLine(const char *line, const char *key)
{
    if (!ScenarioKeyIs(line, key)) return false;
    ModeLine mode = Mode();
    const int read = ReadFields(line + 4, mode);
    failure_status = mode.failure_status;
    killrot_active = mode.killrot_active;
    sunpoint_active = mode.sunpoint_active;
    // Keep an edited temperature inside the model's range, as a step would.
    const ThermalParams &p = design.thermal;
    bus_temp = read >= 4 ? std::fmin(std::fmax(mode.bus_temp, p.min_temp), p.max_temp) : bus_temp;
    tps_temp = read >= 5 ? std::fmin(std::fmax(mode.tps_temp, p.min_temp), p.max_temp) : tps_temp;
    return true;
}

void ProbeCore::SaveModeLine(FILEHANDLE scn, const char *key)
{
    WriteLine(scn, key, Mode());
}

ModeLine ProbeCore::Mode() const
{
    return {.failure_status = failure_status,
            .killrot_active = killrot_active,
            .sunpoint_active = sunpoint_active,
            .bus_temp = bus_temp,
            .tps_temp = tps_temp};
}

} // namespace vantor::probe
