// Heat glow of the mesh materials, and the overheat failure that ends the probe's active
// life when its bus grows too hot.
#pragma once

#include "Orbitersdk.h"

namespace vantor::probe {

struct OverheatParams {
    double glow_onset;     // [K] a node glows above this
    double glow_full;      // [K] glow level 1 (full red)
    double glow_span;      // [K] level = 1 - (glow_full - T) / glow_span
    double red_scale;      // [-] emissive red at level 1
    double green_scale;    // [-] emissive green at level 2 and above
    int tps_material;      // TPS glow material index
    int bus_glow_last;     // bus glow on materials 0 .. this
    int darkened_last;     // the failure darkens materials 0 .. this
    double bus_limit;      // [K] the bus fails above this
    bool vents_propellant; // a healthy probe's tank is lowered to vented_mass on failure
    double vented_mass;    // [kg]   never raised to it: venting adds no propellant
    bool dump_on_restore;  // the dump thruster also fires when a saved failure is reapplied
    double dump_level;     // [-]
};

inline constexpr OverheatParams kProbeOverheat{
    .glow_onset = 800.0,
    .glow_full = 1800.0,
    .glow_span = 1000.0,
    .red_scale = 0.5,
    .green_scale = 0.05,
    .tps_material = 11,
    .bus_glow_last = 10,
    .darkened_last = 9,
    .bus_limit = 573.0,
    .vents_propellant = true,
    .vented_mass = 20.0,
    .dump_on_restore = false,
    .dump_level = 1.0,
};

inline constexpr OverheatParams kEarlyOverheat{
    .glow_onset = 800.0,
    .glow_full = 1800.0,
    .glow_span = 1000.0,
    .red_scale = 0.5,
    .green_scale = 0.05,
    .tps_material = 8,
    .bus_glow_last = 7,
    .darkened_last = 7,
    .bus_limit = 573.0,
    .vents_propellant = false,
    .vented_mass = 20.0,
    .dump_on_restore = true,
    .dump_level = 1.0,
};

// Glow levels of the two channels, each 0..1.
struct GlowColour {
    double red;   // [-]
    double green; // [-]
};

// The TPS stays red above full glow while its green rises.
GlowColour TpsGlow(double temp_k, const OverheatParams &p);
// The bus's red fades out again while its green rises.
GlowColour BusGlow(double temp_k, const OverheatParams &p);

// Emissive colour of a glowing material: red and green scaled, no blue, opaque.
void SetGlowEmissive(MATERIAL &mat, GlowColour glow, const OverheatParams &p);
// Black diffuse and ambient red, green and blue; alphas, specular and emissive kept.
void DarkenMaterial(MATERIAL &mat);

} // namespace vantor::probe
