// The probe's HUD page: solar flux, remaining delta-v, the commands available now, the
// active mode and the thermal state of both nodes, each value coloured by its sign or band.
#pragma once

#include "Orbitersdk.h"
#include "probe/core/thermal.h"

namespace vantor::probe {

struct HudPageParams {
    double dv_isp;         // [m/s] specific impulse of the delta-v figure
    double bus_cold;       // [K] below: blue
    double bus_hot;        // [K] above: red
    double tps_cold;       // [K]
    double tps_hot;        // [K]
    double celsius_offset; // [K] shown temperatures are T minus this
};

inline constexpr HudPageParams kHudPage{2150.0, 283.0, 313.0, 273.0, 2313.0, 273.0};

// One line of text ready for Sketchpad::Text, Windows-1252.
struct HudText {
    DWORD colour;
    char text[256];
    int len;
};

// "%0.0f W" blue when negative; "+%0.0f W" red when positive, green when zero.
HudText PowerText(double power_w);
// The same rule for a temperature rate [K/s], shown in °C/s with three decimals.
HudText RateText(double rate_k_s);
// A node temperature in °C, blue below cold, red above hot, green in between.
HudText TempText(double temp_k, double cold_k, double hot_k);
// dv = isp * ln((m_empty + m_propellant) / m_empty) [m/s]
double RemainingDeltaV(double empty_kg, double propellant_kg, double isp);

// What the page shows, read from the vessel at drawing time.
struct HudView {
    double solar_flux; // [W/m^2]
    // The delta-v row asks the vessel for its two masses when it is drawn, after the layout's
    // text width and the flux row; without a vessel it shows delta_v.
    const VESSEL *vessel;
    PROPELLANT_HANDLE propellant;
    double delta_v; // [m/s]
    int killrot_active;
    int sunpoint_active;
    const char *prompts[3]; // G, K and V rows; null leaves the row empty
    const ThermalState *thermal;
};

void DrawProbePage(oapi::Sketchpad &skp, const HUDPAINTSPEC &hps, const HudView &view,
                   const HudPageParams &p = kHudPage);

} // namespace vantor::probe
