/*
 * Steps a two-node heat balance, bus and TPS, forward in time. ThermalStep finds the Sun in the
 * vessel frame and hands it to AdvanceThermal, which adds up absorbed and radiated energy, works
 * out the control power each node needs to reach the target, and has LimitAndExchange trade
 * surplus heat between the nodes before heaters or radiators are used. Powers are positive when
 * they heat a node. The results stay in ThermalState, which the next step starts from.
 */
#include "probe/core/thermal.h"

#include <algorithm>
#include <cmath>

#include "probe/core/constants.h"
#include "probe/core/probe_core.h"

namespace vantor::probe {

namespace {

double FourthPower(double x)
{
    const double x2 = x * x;
    return x2 * x2;
}

} // namespace

void ThermalState::SetThermalDefaults()
{
    *this = ThermalState{};
    bus_temp = 293.0;
    tps_temp = 293.0;
    // Starting at one second instead of zero brings the first rate sample in AdvanceThermal
    // forward.
    rate_timer = 1.0;
}

// A step of one second makes the energy in joules equal to the power in watts.
AbsorbedPower SolarAbsorption(double uz, double flux, const ThermalParams &p)
{
    return AbsorbedEnergy(uz, flux, 1.0, p);
}

// uz is the cosine between the vessel's +z axis and the Sun direction and must lie in [-1, 1], or
// acos gives NaN. For uz = -0.6 the Sun is behind, c = 0.6 scales the faces square to z and s =
// 0.8 scales the sides.
AbsorbedPower AbsorbedEnergy(double uz, double flux, double dt_s, const ThermalParams &p)
{
    const double dt = dt_s;
    const double F = flux;
    const bool behind = uz < 0; // the Sun on the -z side; uz = 0 counts as +z
    const double c = std::fabs(uz);
    const double s = std::sin(std::acos(c));
    const double a = p.absorption;
    const double k = behind ? p.tps_face_behind_coeff : p.tps_face_front_coeff;
    const bool shaded = !behind && c > p.bus_shadow_cos; // the bus in the shield's shadow
    AbsorbedPower out{};
    // This form returns early, so the floor, offset and constant powers below do not apply to it.
    if (p.absorption_form == AbsorptionForm::kPerTerm) {
        out.tps = dt * (a * p.tps_side_coeff * s * F + a * k * c * F);
        out.bus = dt * (a * p.bus_side_coeff * s * F + (behind ? a * p.bus_back_coeff * c * F : 0.0));
        if (shaded) out.bus = 0.0;
        return out;
    }
    const double offset = behind ? p.tps_behind_offset : 0.0;
    // With the Sun straight along z, s is 0 and the floor term takes over from the side term.
    out.tps = dt * a * F * (std::max(p.tps_side_coeff * s, p.tps_floor_coeff * c) + k * c - offset) +
              p.tps_constant_power * dt;
    out.bus = dt * a * F * (p.bus_side_coeff * s + (behind ? p.bus_back_coeff * c : 0.0));
    if (shaded) out.bus = 0.0;
    // Added after the shadow test, so a shaded bus still receives its constant power.
    out.bus += p.bus_constant_power * dt;
    return out;
}

// Splits the demands pb and pt [W] into limited control powers and a transfer, positive from TPS
// to bus. With pb = 500 and pt = -200, 200 W moves to the bus and its heater supplies min(300,
// heater_limit). The transfer itself has no limit.
ControlSplit LimitAndExchange(double pb, double pt, const ThermalParams &p)
{
    const double s = pb + pt;
    ControlSplit out{pb, pt, 0.0};
    if (pb > 0 && pt > 0) {
        // Both heat: share the heater limit in proportion.
        if (s > p.heater_limit) out = {pb * p.heater_limit / s, pt * p.heater_limit / s, 0.0};
    } else if (pb > 0 && pt < 0) {
        // The TPS's surplus heats the bus; the remainder goes to one node's control.
        if (s > 0)
            out = {std::min(s, p.heater_limit), 0.0, -pt};
        else if (s < 0)
            out = {0.0, std::max(s, p.tps_radiator_limit), pb};
        else
            out = {0.0, 0.0, pb};
    } else if (pb < 0 && pt < 0) {
        // Radiator limits are negative powers, so max keeps the cooling from exceeding them.
        out = {std::max(pb, p.bus_radiator_limit), std::max(pt, p.tps_radiator_limit), 0.0};
    } else if (pb < 0 && pt > 0) {
        // The bus's surplus heats the TPS.
        if (s < 0)
            out = {std::max(s, p.bus_radiator_limit), 0.0, -pt};
        else if (s > 0)
            out = {0.0, std::min(s, p.heater_limit), pb};
        else
            out = {0.0, 0.0, pb};
    }
    // A zero demand leaves both demands as they are, without limits.
    if (p.tps_never_cools && out.tps < 0) out.tps = 0.0;
    return out;
}

// Returns false, with st untouched, when the step, distance or flux is unusable; the checks all
// come before the first write.
bool AdvanceThermal(ThermalState &st, const ThermalParams &p, double dt_s, const VECTOR3 &sun_local,
                    double time_accel)
{
    const double dt = dt_s;
    // The negated comparison also rejects NaN, and a zero step would divide by zero below.
    if (!(dt > 0.0) || !std::isfinite(dt)) return false;
    const VECTOR3 &L = sun_local;
    const double r = std::sqrt(L.y * L.y + L.x * L.x + L.z * L.z); // [m] vessel to Sun
    if (!(r > 0.0) || !std::isfinite(r)) return false;
    // F = (AU / r)^2 * solar constant
    const double flux = (kAU / r) * (kAU / r) * p.solar_constant; // [W/m^2]
    if (!std::isfinite(flux)) return false;

    // Both nodes are computed from these starting temperatures, so neither sees the other's new
    // value.
    const double tb = st.bus_temp;
    const double tt = st.tps_temp;
    st.solar_flux = flux;

    const AbsorbedPower absorbed = AbsorbedEnergy(L.z / r, flux, dt, p);
    st.tps_solar_energy = absorbed.tps;
    st.bus_solar_energy = absorbed.bus;

    // E = factor * (T - background)^4 * dt
    st.bus_radiated_energy = p.bus_radiation * FourthPower(tb - p.background_temp) * dt;
    // Radiated energy is added to the balance like solar energy, so the sign of the radiation
    // factor decides whether it is a loss.
    st.tps_radiated_energy = p.tps_radiation * FourthPower(tt - p.background_temp) * dt;

    st.bus_total_heating = st.bus_solar_energy / dt;
    st.bus_total_heating += st.bus_radiated_energy / dt;
    // Keeps the flow before control and transfer, which are added to the total further down.
    st.bus_passive_flow = st.bus_total_heating;
    st.tps_total_heating = st.tps_solar_energy / dt;
    st.tps_total_heating += st.tps_radiated_energy / dt;
    st.tps_passive_flow = st.tps_total_heating;

    // Demand: cancel the passive flow and close gain * g of the error per second.
    const double g = time_accel > p.warp_threshold ? p.warp_gain_scale / time_accel : 1.0;
    // Above the warp threshold g falls as 1 / time_accel, so the longer steps of time warp do not
    // enlarge the correction made per step. At the target temperature the first term is zero and
    // the demand just offsets the passive flow.
    const double pb = (p.target_temp - tb) * p.capacity_unit * p.bus_capacity_units * p.control_gain * g -
                      (st.bus_radiated_energy + st.bus_solar_energy) / dt;
    const double pt = (p.target_temp - tt) * p.capacity_unit * p.tps_capacity_units * p.control_gain * g -
                      (st.tps_radiated_energy + st.tps_solar_energy) / dt;
    st.bus_ctrl_power = pb;
    st.tps_ctrl_power = pt;

    const ControlSplit split = LimitAndExchange(pb, pt, p);
    st.bus_ctrl_power = split.bus;
    st.tps_ctrl_power = split.tps;
    const double x = split.transfer;

    // The same power enters one node and leaves the other, but each temperature change depends on
    // that node's own heat capacity.
    st.bus_transfer_dtemp = dt * x / p.bus_heat_capacity;
    st.tps_transfer_dtemp = dt * (-x) / p.tps_heat_capacity;
    st.transfer_power = x;
    st.bus_total_heating = x + st.bus_total_heating + st.bus_ctrl_power;
    st.tps_total_heating = -x + st.tps_ctrl_power + st.tps_total_heating;
    // Energies are already per step, while control power still has to be multiplied by dt.
    st.bus_temp = tb + (st.bus_radiated_energy + st.bus_solar_energy) / p.bus_heat_capacity +
                  dt * st.bus_ctrl_power / p.bus_heat_capacity + st.bus_transfer_dtemp;
    st.tps_temp = tt + (st.tps_radiated_energy + st.tps_solar_energy) / p.tps_heat_capacity +
                  dt * st.tps_ctrl_power / p.tps_heat_capacity + st.tps_transfer_dtemp;

    // Clamping comes before the rate sample, so the rate describes the temperatures actually
    // stored.
    if (st.bus_temp > p.max_temp) st.bus_temp = p.max_temp;
    if (st.tps_temp > p.max_temp) st.tps_temp = p.max_temp;
    if (st.bus_temp < p.min_temp) st.bus_temp = p.min_temp;
    if (st.tps_temp < p.min_temp) st.tps_temp = p.min_temp;

    st.rate_timer += dt;
    // The rate is a mean over the time gathered since the last sample, not over one step, and both
    // nodes share the timer, so it is cleared only after both are done.
    if (st.rate_timer > p.rate_interval) {
        st.bus_temp_rate = (st.bus_temp - st.bus_temp_prev) / st.rate_timer;
        st.bus_temp_prev = st.bus_temp;
        st.tps_temp_rate = (st.tps_temp - st.tps_temp_prev) / st.rate_timer;
        st.tps_temp_prev = st.tps_temp;
        st.rate_timer = 0.0;
    }
    return true;
}

void ProbeCore::ThermalStep()
{
    char sun_name[] = "Sun"; // the host takes a writable name
    const OBJHANDLE sun = oapiGetGbodyByName(sun_name);
    if (sun == nullptr) return; // no Sun: this step changes nothing
    VECTOR3 sun_global{0.0, 0.0, 0.0};
    oapiGetGlobalPos(sun, &sun_global);
    VECTOR3 sun_local{0.0, 0.0, 0.0};
    // In the vessel frame the z component divided by the distance is directly the cosine
    // AbsorbedEnergy needs.
    Global2Local(sun_global, sun_local);
    // The result is ignored because a refused step leaves the state as it was, as happens while
    // last_simdt is still 0.
    AdvanceThermal(*this, design.thermal, last_simdt, sun_local, oapiGetTimeAcceleration());
}

} // namespace vantor::probe
