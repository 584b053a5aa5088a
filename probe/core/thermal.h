// Two-node thermal model (heat shield "TPS" and spacecraft "Bus"): solar heating from the
// Sun's distance and direction, radiation to space, and thermal control that pulls both
// nodes towards the target temperature within heater and radiator limits.
#pragma once

#include "Orbitersdk.h"

namespace vantor::probe {

// How a design's absorbed energies are evaluated. The two forms are equal in algebra but not
// in rounding, and each design keeps its own order of operations (c = |cos|, s = sin of the
// Sun's angle from the z axis, k the face coefficient for the Sun's side):
// kPerTerm:  E_tps = dt * (a * side * s * F + a * k * c * F)
//            E_bus = dt * (a * side * s * F + a * back * c * F while behind)
// kFactored: E_tps = dt * a * F * (max(side * s, floor * c) + k * c - offset while behind) + P * dt
//            E_bus = dt * a * F * (side * s + back * c while behind) + P * dt
// The shadow rule sets the bus's sunlight to 0 before its constant power is added.
enum class AbsorptionForm { kPerTerm, kFactored };

// The constants of one design's thermal model.
struct ThermalParams {
    double solar_constant; // [W/m^2] flux at one astronomical unit
    double absorption;     // [-]     multiplies every absorbed power
    AbsorptionForm absorption_form;

    // TPS absorbed power = absorption * F * (max(side * s, floor * c) + face * c - offset) + constant
    // (floor, offset and constant only in the factored form).
    double tps_side_coeff;        // [-]
    double tps_floor_coeff;       // [-]  lower bound of the side term, times c
    double tps_face_front_coeff;  // [-]  Sun on the +z side
    double tps_face_behind_coeff; // [-]  Sun on the -z side
    double tps_behind_offset;     // [-]  subtracted in the bracket while the Sun is behind
    double tps_constant_power;    // [W]  added every step

    // Bus absorbed power = absorption * F * (side * s + back * c while behind), zero in the
    // shield's shadow, then + constant.
    double bus_side_coeff;     // [-]
    double bus_back_coeff;     // [-]  only with the Sun on the -z side
    double bus_shadow_cos;     // [-]  c above which the bus is shaded (Sun on +z)
    double bus_constant_power; // [W]  added every step, after the shadow rule

    double background_temp;   // [K]       reference of the radiation law
    double bus_radiation;     // [W/K^4]   negative: P = factor * (T - background)^4
    double tps_radiation;     // [W/K^4]
    double target_temp;       // [K]
    double bus_heat_capacity; // [J/K]     = capacity_unit * bus_capacity_units
    double tps_heat_capacity; // [J/K]     = capacity_unit * tps_capacity_units
    // The control gain multiplies the error by the two factors in turn:
    // (target - T) * capacity_unit * units * control_gain * g.
    double capacity_unit;      // [J/K]
    double bus_capacity_units; // [-]
    double tps_capacity_units; // [-]
    double control_gain;       // [1/s]     fraction of the temperature error closed per second
    double warp_threshold;     // [-]       above it the gain is scaled by warp_gain_scale / warp
    double warp_gain_scale;    // [-]
    double heater_limit;       // [W]       single heater and the sum of both
    double bus_radiator_limit; // [W]       most negative bus control power
    double tps_radiator_limit; // [W]       most negative TPS control power
    bool tps_never_cools;      // the TPS control power is never negative, in every case
    double min_temp;           // [K]
    double max_temp;           // [K]
    double rate_interval;      // [s]       rates are sampled once more than this has gathered
};

inline constexpr ThermalParams kProbeThermal{
    .solar_constant = 1380.0,
    .absorption = 0.075,
    .absorption_form = AbsorptionForm::kPerTerm,
    .tps_side_coeff = 2.64,
    .tps_floor_coeff = 0.0,
    .tps_face_front_coeff = 6.16,
    .tps_face_behind_coeff = 4.83,
    .tps_behind_offset = 0.0,
    .tps_constant_power = 0.0,
    .bus_side_coeff = 2.6,
    .bus_back_coeff = 1.33,
    .bus_shadow_cos = 0.9962,
    .bus_constant_power = 0.0,
    .background_temp = 3.0,
    .bus_radiation = -5.67e-8 * 0.5415,
    .tps_radiation = -3.497709600000001e-8,
    .target_temp = 293.0,
    .bus_heat_capacity = 750.0 * 487.0,
    .tps_heat_capacity = 750.0 * 70.0,
    .capacity_unit = 750.0,
    .bus_capacity_units = 487.0,
    .tps_capacity_units = 70.0,
    .control_gain = 0.01,
    .warp_threshold = 999.0,
    .warp_gain_scale = 10.0,
    .heater_limit = 200.0,
    .bus_radiator_limit = -1000.0,
    .tps_radiator_limit = -10000.0,
    .tps_never_cools = false,
    .min_temp = 0.0,
    .max_temp = 1000000.0,
    .rate_interval = 1.0,
};

// The early design: a hotter, larger TPS face, a constant 90 W into each node, and a TPS
// whose thermal control only ever heats.
inline constexpr ThermalParams kEarlyThermal{
    .solar_constant = 1380.0,
    .absorption = 0.075,
    .absorption_form = AbsorptionForm::kFactored,
    .tps_side_coeff = 8.99,
    .tps_floor_coeff = 3.08,
    .tps_face_front_coeff = 3.08,
    .tps_face_behind_coeff = 3.08,
    .tps_behind_offset = 1.0,
    .tps_constant_power = 90.0,
    .bus_side_coeff = 1.68,
    .bus_back_coeff = 1.13,
    .bus_shadow_cos = 0.9962,
    .bus_constant_power = 90.0,
    .background_temp = 3.0,
    .bus_radiation = -1.817235e-8,
    .tps_radiation = -1.652805e-7,
    .target_temp = 293.0,
    .bus_heat_capacity = 750.0 * 478.0,
    .tps_heat_capacity = 750.0 * 134.0,
    .capacity_unit = 750.0,
    .bus_capacity_units = 478.0,
    .tps_capacity_units = 134.0,
    .control_gain = 0.01,
    .warp_threshold = 999.0,
    .warp_gain_scale = 10.0,
    .heater_limit = 300.0,
    .bus_radiator_limit = -500.0,
    .tps_radiator_limit = 0.0,
    .tps_never_cools = true,
    .min_temp = 0.0,
    .max_temp = 1000000.0,
    .rate_interval = 1.0,
};

// The thermal fields of a vessel's state record, in record order.
struct ThermalState {
    double bus_temp;            // [K]
    double tps_temp;            // [K]
    double bus_ctrl_power;      // [W] positive heaters, negative radiators
    double tps_ctrl_power;      // [W]
    double bus_total_heating;   // [W] passive + control + exchange in the last step
    double tps_total_heating;   // [W]
    double solar_flux;          // [W/m^2]
    double bus_solar_energy;    // [J] absorbed in the last step
    double bus_radiated_energy; // [J] radiated in the last step (never positive)
    double tps_solar_energy;    // [J]
    double tps_radiated_energy; // [J]
    double transfer_power;      // [W] moved into the bus from the TPS
    double bus_transfer_dtemp;  // [K] bus change due to the exchange in the last step
    double tps_transfer_dtemp;  // [K]
    double bus_temp_prev;       // [K] at the last rate sample
    double tps_temp_prev;       // [K]
    double bus_temp_rate;       // [K/s]
    double tps_temp_rate;       // [K/s]
    double bus_passive_flow;    // [W] absorbed plus radiated
    double tps_passive_flow;    // [W]
    double rate_timer;          // [s] gathered since the last rate sample

    // Both temperatures at the target, rate_timer 1 (so the first step samples), all else 0.
    void SetThermalDefaults();
};

// Solar power absorbed by each node [W] for the Sun direction's z component uz (of the unit
// vector from the vessel to the Sun, vessel frame) and the flux [W/m^2].
struct AbsorbedPower {
    double tps; // [W], or [J] from AbsorbedEnergy
    double bus; // [W], or [J]
};
AbsorbedPower SolarAbsorption(double uz, double flux, const ThermalParams &p);
// The energies [J] absorbed over a step of dt_s, in the design's order of operations;
// SolarAbsorption is this for one second.
AbsorbedPower AbsorbedEnergy(double uz, double flux, double dt_s, const ThermalParams &p);

// Final control powers and the exchange between the nodes.
struct ControlSplit {
    double bus;      // [W]
    double tps;      // [W]
    double transfer; // [W] into the bus; the TPS receives its negative
};

// Limits the two control demands pb, pt [W] and moves heat between the nodes when one
// needs heating and the other cooling, so that only the remainder is asked of the heaters
// or radiators.
ControlSplit LimitAndExchange(double pb, double pt, const ThermalParams &p);

// One step of the model, with sun_local the Sun's position in the vessel frame relative to
// the vessel [m] and time_accel the host's time acceleration. Returns false and changes
// nothing when the step length is not positive or the Sun direction is undefined (the
// vessel at the Sun's centre, or values that are not finite).
bool AdvanceThermal(ThermalState &st, const ThermalParams &p, double dt_s, const VECTOR3 &sun_local,
                    double time_accel);

} // namespace vantor::probe
