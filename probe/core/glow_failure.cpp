#include "probe/core/glow_failure.h"

#include <algorithm>

#include "probe/core/probe_core.h"

namespace vantor::probe {

namespace {

// x = 1 - (glow_full - T) / glow_span: 0 at the onset, 1 at full glow.
double GlowLevel(double temp_k, const OverheatParams &p)
{
    return 1 - (p.glow_full - temp_k) / p.glow_span;
}

} // namespace

GlowColour TpsGlow(double temp_k, const OverheatParams &p)
{
    const double x = GlowLevel(temp_k, p);
    if (x > 1) return {1.0, std::clamp(x - 1, 0.0, 1.0)};
    return {x < 0 ? 0.0 : x, 0.0};
}

GlowColour BusGlow(double temp_k, const OverheatParams &p)
{
    const double x = GlowLevel(temp_k, p);
    if (x > 1) {
        const double g = x - 1;
        return {1 - g < 0 ? 0.0 : 1 - g, std::clamp(g, 0.0, 1.0)};
    }
    return {x < 0 ? 0.0 : x, 0.0};
}

void SetGlowEmissive(MATERIAL &mat, GlowColour glow, const OverheatParams &p)
{
    mat.emissive.r = static_cast<float>(glow.red * p.red_scale);
    mat.emissive.g = static_cast<float>(glow.green * p.green_scale);
    mat.emissive.b = 0.0f;
    mat.emissive.a = 1.0f;
}

void DarkenMaterial(MATERIAL &mat)
{
    mat.ambient.r = mat.ambient.g = mat.ambient.b = 0.0f;
    mat.diffuse.r = mat.diffuse.g = mat.diffuse.b = 0.0f;
}

// The loaded mesh's material is changed in place, so every later visual starts from it,
// and copied to the current visual. An index the loaded mesh lacks is skipped.
void ProbeCore::UpdateTpsGlow()
{
    const OverheatParams &p = design.overheat;
    MATERIAL *mat = oapiMeshMaterial(mesh_template, p.tps_material);
    if (mat == nullptr) return;
    SetGlowEmissive(*mat, TpsGlow(tps_temp, p), p);
    if (dev_mesh != nullptr) oapiSetMaterial(dev_mesh, p.tps_material, mat);
}

void ProbeCore::UpdateBusGlow()
{
    const OverheatParams &p = design.overheat;
    const GlowColour glow = BusGlow(bus_temp, p);
    for (int i = 0; i <= p.bus_glow_last; ++i) {
        MATERIAL *mat = oapiMeshMaterial(mesh_template, i);
        if (mat == nullptr) continue;
        SetGlowEmissive(*mat, glow, p);
        DarkenMaterial(*mat);
        if (dev_mesh != nullptr) oapiSetMaterial(dev_mesh, i, mat);
    }
}

void ProbeCore::ApplyOverheatFailure()
{
    const OverheatParams &p = design.overheat;
    // A failure restored from a scenario has already vented.
    const bool healthy = failure_status == kHealthy;
    // Venting only ever takes propellant out: a tank below the vented mass keeps what it has.
    if (healthy && p.vents_propellant)
        SetPropellantMass(ph_main, std::min(GetPropellantMass(ph_main), p.vented_mass));
    if (healthy || p.dump_on_restore) SetThrusterLevel(th_dump, p.dump_level);

    // Out of every group first: a thruster deleted while a group still lists it is more than
    // some hosts survive.
    for (int g = THGROUP_MAIN; g <= THGROUP_ATT_BACK; ++g)
        DelThrusterGroup(static_cast<THGROUP_TYPE>(g));
    for (int i = 0; i < design.rcs_count; ++i)
        DelThruster(th_rcs[i]);

    failure_status = kFailed;
    sunpoint_active = 0;
    killrot_active = 0;

    for (int i = 0; i <= p.darkened_last; ++i) {
        MATERIAL *mat = oapiMeshMaterial(mesh_template, i);
        if (mat == nullptr) continue;
        DarkenMaterial(*mat);
        if (dev_mesh != nullptr) oapiSetMaterial(dev_mesh, i, mat);
    }
}

} // namespace vantor::probe
