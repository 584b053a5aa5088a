// The thermal model as a kernel: flux, absorbed power, energies, control, limits and rates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "probe/core/constants.h"
#include "probe/core/thermal.h"

using namespace vantor::probe;

namespace {

// A design's parameter record and the name the failures give it.
struct Design {
    const char *name;
    const ThermalParams &params;
};
const Design kProbe{"probe", kProbeThermal}, kEarly{"early", kEarlyThermal};

ThermalState Fresh()
{
    ThermalState st{};
    st.SetThermalDefaults();
    st.bus_temp_prev = st.bus_temp;
    st.tps_temp_prev = st.tps_temp;
    return st;
}

TEST(ThermalKernel, FluxFallsWithTheSquareOfTheDistance)
{
    struct Case {
        double distance_m, flux;
    };
    const Case cases[] = {{kAU, 1380.0}, {kAU / 2, 5520.0}, {kAU * 2, 345.0}, {0.3 * kAU, 1380.0 / 0.09}};
    for (const Case &c : cases) {
        ThermalState st = Fresh();
        ASSERT_TRUE(AdvanceThermal(st, kProbeThermal, 1.0, {0, 0, c.distance_m}, 1.0));
        EXPECT_NEAR(st.solar_flux, c.flux, c.flux * 1e-12) << c.distance_m;
    }
}

TEST(ThermalKernel, AbsorbedPowerBySunDirection)
{
    // uz is the Sun direction's z component in the vessel frame; flux 1380 W/m^2. Early:
    // TPS 0.075 F (max(8.99 s, 3.08 c) + 3.08 c - b) + 90, bus 0.075 F (1.68 s + 1.13 c
    // behind) + 90 after the shadow rule.
    struct Case {
        const Design &design;
        const char *what;
        double uz, tps_w, bus_w;
    };
    const Case cases[] = {
        {kProbe, "Sun on +z", 1.0, 637.56, 0.0},
        {kProbe, "Sun on -z", -1.0, 499.905, 137.655},
        {kProbe, "Sun perpendicular (counts as +z)", 0.0, 273.24, 269.1},
        {kProbe, "c exactly at the shadow limit keeps the side term", 0.9962,
         0.075 * 1380 * (2.64 * std::sin(std::acos(0.9962)) + 6.16 * 0.9962),
         0.075 * 2.6 * std::sin(std::acos(0.9962)) * 1380},
        {kProbe, "just inside the shadow", 0.99621,
         0.075 * 1380 * (2.64 * std::sin(std::acos(0.99621)) + 6.16 * 0.99621), 0.0},
        {kProbe, "behind the shield there is no shadow", -0.9999,
         0.075 * 1380 * (2.64 * std::sin(std::acos(0.9999)) + 4.83 * 0.9999),
         0.075 * 1380 * (2.6 * std::sin(std::acos(0.9999)) + 1.33 * 0.9999)},
        {kEarly, "Sun on +z", 1.0, 103.5 * 6.16 + 90, 90.0},
        {kEarly, "Sun on -z", -1.0, 103.5 * 5.16 + 90, 103.5 * 1.13 + 90},
        {kEarly, "Sun perpendicular", 0.0, 103.5 * 8.99 + 90, 103.5 * 1.68 + 90},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.design.name) + ", " + c.what);
        const AbsorbedPower a = SolarAbsorption(c.uz, 1380.0, c.design.params);
        EXPECT_NEAR(a.tps, c.tps_w, 1e-9);
        EXPECT_NEAR(a.bus, c.bus_w, 1e-9);
        // A Sun on an axis is also flown through one 1 s step at 1 AU, where the flux is the
        // design's own and the step's energies are the powers.
        if (c.uz != 1.0 && c.uz != -1.0 && c.uz != 0.0) continue;
        ThermalState st = Fresh();
        const VECTOR3 sun = c.uz == 0.0 ? VECTOR3{kAU, 0, 0} : VECTOR3{0, 0, c.uz * kAU};
        ASSERT_TRUE(AdvanceThermal(st, c.design.params, 1.0, sun, 1.0));
        EXPECT_NEAR(st.solar_flux, 1380.0, 1e-9);
        EXPECT_NEAR(st.tps_solar_energy, c.tps_w, 1e-9);
        EXPECT_NEAR(st.bus_solar_energy, c.bus_w, 1e-9);
    }
}

TEST(ThermalKernel, StepEnergiesAndPassiveFlowAt293K)
{
    // 1 AU with the Sun on +z, both nodes at 293 K, a 0.5 s step.
    ThermalState st = Fresh();
    ASSERT_TRUE(AdvanceThermal(st, kProbeThermal, 0.5, {0, 0, kAU}, 1.0));
    EXPECT_NEAR(st.tps_solar_energy, 0.5 * 637.56, 1e-9);
    EXPECT_EQ(st.bus_solar_energy, 0.0);
    EXPECT_NEAR(st.bus_radiated_energy / 0.5, -217.157, 1e-3);
    EXPECT_NEAR(st.tps_radiated_energy / 0.5, -247.386, 1e-3);
    EXPECT_DOUBLE_EQ(st.bus_radiated_energy, -5.67e-8 * 0.5415 * std::pow(290.0, 4) * 0.5);
    EXPECT_NEAR(st.bus_passive_flow, -217.157, 1e-3);
    EXPECT_NEAR(st.tps_passive_flow, 637.56 - 247.386, 1e-3);

    ThermalState early = Fresh();
    ASSERT_TRUE(AdvanceThermal(early, kEarlyThermal, 0.5, {0, 0, kAU}, 1.0));
    EXPECT_NEAR(early.bus_radiated_energy / 0.5, -1.817235e-8 * std::pow(290.0, 4), 1e-9);
    EXPECT_NEAR(early.tps_radiated_energy / 0.5, -1.652805e-7 * std::pow(290.0, 4), 1e-9);
}

// The step's energies and control demands against the model's physical formula, with the
// Sun 3.3 AU away (F = 1380 / 3.3^2 W/m^2), c = |uz| and s = sqrt(1 - c^2):
//   probe: E_tps = dt a F (2.64 s + k c), k = 6.16 (Sun on +z) or 4.83 (behind);
//          E_bus = dt a F (2.6 s + 1.33 c behind), 0 in the shadow (Sun on +z, c > 0.9962)
//   early: E_tps = dt (a F (max(8.99 s, 3.08 c) + 3.08 c - 1 behind) + 90 W);
//          E_bus = dt (a F (1.68 s + 1.13 c behind), 0 in the shadow, + 90 W)
//   demand P = (293 K - T) x 750 x units x 0.01 x g - (E_rad + E_sun) / dt, with
//          E_rad = k_rad (T - 3 K)^4 dt and g = 10 / warp above a warp of 999.
// a = 0.075. The expected values were worked out with python3 (mpmath, 40 digits); the
// kernel's double arithmetic keeps them to a few parts in 1e15, so 1e-12 relative holds
// them with room. Limits that never bind leave the demands as the control powers.
TEST(ThermalKernel, EnergiesAndDemandsFollowThePhysicalFormula)
{
    struct Case {
        const Design &design;
        double bus_k, tps_k;
        VECTOR3 dir; // Sun direction, vessel frame
        double dt, warp;
        double tps_e, bus_e; // [J] absorbed over the step
        double pb, pt;       // [W] control demands
    };
    const Case cases[] = {
        {kProbe,
         250.123,
         261.987,
         {0.3, -0.2, 0.9},
         0.37,
         1.0,
         23.56065141335081,
         3.400128194037096,
         156713.5605321019,
         16375.50802100625},
        {kProbe,
         271.3,
         240.77,
         {0.8, 0.1, -0.55},
         0.0213,
         3.0,
         0.9925118913226243,
         0.5865309296028303,
         79390.81114992393,
         27485.94552044368},
        {kProbe,
         280.91,
         200.5,
         {-0.6, 0.6, 0.05},
         1.7,
         5000.0,
         48.43523016890628,
         41.9355228247493,
         246.7958238430679,
         121.8509038525303},
        {kProbe,
         230.02,
         277.7,
         {0.1, 0.9, -0.1},
         0.113,
         1.0,
         3.387516804725885,
         2.932226545161571,
         230090.053727402,
         8201.689436044113},
        {kProbe,
         265.5,
         251.25,
         {0.001, 0.0, 1.0},
         0.5,
         1200.0,
         29.28525808464735,
         0.0,
         982.8115201916504,
         256.9293770870659},
        {kProbe,
         290.4,
         288.8,
         {-0.3, 0.3, -0.9},
         0.02,
         1.0,
         1.044427940509559,
         0.4394091055209287,
         9684.002796730776,
         2386.141950956927},
        {kProbe,
         201.1,
         199.9,
         {0.7, -0.7, 0.14},
         0.0731,
         2000.0,
         2.415348663895801,
         1.78855833323032,
         1701.141035348537,
         263.9192610906377},
        {kProbe,
         275.5,
         212.3,
         {0.2, 0.4, 0.6},
         0.9,
         1.0,
         55.74193097424138,
         13.29074457735063,
         64073.27883708341,
         42372.68586798174},
        {kEarly,
         250.123,
         261.987,
         {0.3, -0.2, 0.9},
         0.37,
         1.0,
         55.11070387908484,
         35.4970059099932,
         153685.8812467757,
         31762.70704421586},
        {kEarly,
         271.3,
         240.77,
         {0.8, 0.1, -0.55},
         0.0213,
         3.0,
         3.569343570980805,
         2.326861926063651,
         77779.42358247629,
         52851.83776570379},
        {kEarly,
         280.91,
         200.5,
         {-0.6, 0.6, 0.05},
         1.7,
         5000.0,
         300.9274074174636,
         180.0967993636842,
         89.14563371168621,
         260.3810991897468},
        {kEarly,
         230.02,
         277.7,
         {0.1, 0.9, -0.1},
         0.113,
         1.0,
         19.05573740471459,
         12.09657046384779,
         225724.5196225661,
         16149.0095410376},
        {kEarly,
         265.5,
         251.25,
         {0.001, 0.0, 1.0},
         0.5,
         1200.0,
         74.27271263637461,
         45.0,
         817.8461132897949,
         828.8491532389401},
        {kEarly,
         290.4,
         288.8,
         {-0.3, 0.3, -0.9},
         0.02,
         1.0,
         2.868134009845996,
         2.130454470220577,
         9338.45913663336,
         5180.326666400306},
        {kEarly,
         201.1,
         199.9,
         {0.7, -0.7, 0.14},
         0.0731,
         2000.0,
         13.06292141497734,
         7.734683846087284,
         1569.484397628099,
         537.5584181498937},
        {kEarly,
         275.5,
         212.3,
         {0.2, 0.4, 0.6},
         0.9,
         1.0,
         148.0786619903051,
         89.58786572690349,
         62738.16009521418,
         81256.14284865672},
    };
    auto expect_close = [](double got, double want, const char *what) {
        EXPECT_NEAR(got, want, 1e-12 * std::max(1.0, std::fabs(want))) << what;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.design.name) + " " + std::to_string(c.bus_k));
        ThermalParams p = c.design.params;
        p.heater_limit = 1e12;
        p.bus_radiator_limit = p.tps_radiator_limit = -1e12;
        p.tps_never_cools = false;
        const double n = std::sqrt(c.dir.x * c.dir.x + c.dir.y * c.dir.y + c.dir.z * c.dir.z);
        const VECTOR3 sun{c.dir.x / n * 3.3 * kAU, c.dir.y / n * 3.3 * kAU, c.dir.z / n * 3.3 * kAU};
        ThermalState st = Fresh();
        st.bus_temp = c.bus_k;
        st.tps_temp = c.tps_k;
        ASSERT_TRUE(AdvanceThermal(st, p, c.dt, sun, c.warp));
        expect_close(st.solar_flux, 126.7217630853994, "flux");
        expect_close(st.tps_solar_energy, c.tps_e, "TPS energy");
        expect_close(st.bus_solar_energy, c.bus_e, "bus energy");
        expect_close(st.bus_ctrl_power, c.pb, "bus demand");
        expect_close(st.tps_ctrl_power, c.pt, "TPS demand");
    }
}

TEST(ThermalKernel, RadiationAt293KAndHeatCapacities)
{
    // Both nodes at 293 K radiate to the 3 K background; a 2 s step at 1 AU, Sun on +z.
    const double t4 = 290.0 * 290.0 * 290.0 * 290.0; // [K^4]
    struct Case {
        const Design &design;
        double bus_w, tps_w; // radiated [W]
        double bus_c, tps_c; // heat capacities [J/K]
    };
    const Case cases[] = {
        {kProbe, 217.157, 247.386, 365250, 52500},
        {kEarly, 1.817235e-8 * t4, 1.652805e-7 * t4, 358500, 100500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.design.name);
        ThermalState st = Fresh();
        ASSERT_TRUE(AdvanceThermal(st, c.design.params, 2.0, {0, 0, kAU}, 1.0));
        EXPECT_NEAR(-st.bus_radiated_energy / 2.0, c.bus_w, 1e-3);
        EXPECT_NEAR(-st.tps_radiated_energy / 2.0, c.tps_w, 1e-3);
        // Every watt of net heating over the step shows in the temperature through the capacity.
        EXPECT_NEAR((st.bus_temp - 293) * c.bus_c, st.bus_total_heating * 2.0, 1e-6);
        EXPECT_NEAR((st.tps_temp - 293) * c.tps_c, st.tps_total_heating * 2.0, 1e-6);
    }
}

TEST(ThermalKernel, LimitingAndExchange)
{
    // Demands pb, pt [W] in; the bus's and the TPS's control powers and the transfer from
    // TPS to bus out, within the heater and radiator limits of each design's record (the
    // early TPS's control never cools).
    struct Case {
        const Design &design;
        double pb, pt, bus, tps, x;
    };
    const Case cases[] = {
        {kProbe, 150, 150, 100, 100, 0},
        {kProbe, 50, 100, 50, 100, 0},
        {kProbe, 200, 400, 200.0 / 3, 400.0 / 3, 0},
        {kProbe, 100, -30, 70, 0, 30},
        {kProbe, 500, -30, 200, 0, 30},
        {kProbe, 500, -100, 200, 0, 100},
        {kProbe, 30, -100, 0, -70, 30},
        {kProbe, 30, -20030, 0, -10000, 30},
        {kProbe, 40, -40, 0, 0, 40},
        {kProbe, -50, 20, -30, 0, -20},
        {kProbe, -5000, 20, -1000, 0, -20},
        {kProbe, -900, 100, -800, 0, -100},
        {kProbe, -20, 50, 0, 30, -20},
        {kProbe, -20, 520, 0, 200, -20},
        {kProbe, -25, 25, 0, 0, -25},
        {kProbe, -2000, -20000, -1000, -10000, 0},
        {kProbe, 500, 0, 500, 0, 0},
        {kProbe, 0, 400, 0, 400, 0},
        {kProbe, 0, -50, 0, -50, 0},
        {kProbe, 0, -20000, 0, -20000, 0},
        {kProbe, -3000, 0, -3000, 0, 0},
        {kEarly, 150, 150, 150, 150, 0},
        {kEarly, 250, 250, 150, 150, 0},
        {kEarly, 200, 400, 100, 200, 0},
        {kEarly, 100, -30, 70, 0, 30},
        {kEarly, 400, -30, 300, 0, 30},
        {kEarly, 500, -100, 300, 0, 100},
        {kEarly, 30, -100, 0, 0, 30}, // the TPS drops the remainder
        {kEarly, -50, 20, -30, 0, -20},
        {kEarly, -900, 100, -500, 0, -100},
        {kEarly, -2000, -100, -500, 0, 0},
        {kEarly, -2000, -20000, -500, 0, 0},
        {kEarly, 500, 0, 500, 0, 0},
        {kEarly, 0, 400, 0, 400, 0},
        {kEarly, 0, -50, 0, 0, 0}, // the TPS never radiates by control
        {kEarly, 0, -100, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.design.name) + " " + std::to_string(c.pb) + ", " + std::to_string(c.pt));
        const ControlSplit s = LimitAndExchange(c.pb, c.pt, c.design.params);
        EXPECT_DOUBLE_EQ(s.bus, c.bus);
        EXPECT_DOUBLE_EQ(s.tps, c.tps);
        EXPECT_DOUBLE_EQ(s.transfer, c.x);
    }
}

TEST(ThermalKernel, IntegrationUsesControlAndExchange)
{
    // Far from the Sun both nodes at 293 K only need their radiation made up: two heater
    // demands that share the 200 W limit.
    ThermalState st = Fresh();
    ASSERT_TRUE(AdvanceThermal(st, kProbeThermal, 0.1, {0, 0, 1000 * kAU}, 1.0));
    const double pb = -st.bus_passive_flow, pt = -st.tps_passive_flow;
    ASSERT_GT(pb + pt, 200.0);
    EXPECT_NEAR(st.bus_ctrl_power, pb * 200 / (pb + pt), 1e-9);
    EXPECT_NEAR(st.bus_ctrl_power + st.tps_ctrl_power, 200.0, 1e-9);
    EXPECT_EQ(st.transfer_power, 0.0);
    EXPECT_NEAR(st.bus_total_heating, st.bus_passive_flow + st.bus_ctrl_power, 1e-9);
    EXPECT_NEAR(st.bus_temp, 293 + 0.1 * st.bus_total_heating / 365250.0, 1e-12);
    EXPECT_NEAR(st.tps_temp, 293 + 0.1 * st.tps_total_heating / 52500.0, 1e-12);

    // At 1 AU with the Sun on +z the shield's surplus is moved into the bus.
    ThermalState sun = Fresh();
    ASSERT_TRUE(AdvanceThermal(sun, kProbeThermal, 0.1, {0, 0, kAU}, 1.0));
    EXPECT_NEAR(sun.transfer_power, 217.157, 1e-3);
    EXPECT_EQ(sun.bus_ctrl_power, 0.0);
    EXPECT_NEAR(sun.tps_ctrl_power, -(637.56 - 247.386 - 217.157), 1e-3);
    EXPECT_NEAR(sun.bus_transfer_dtemp, 0.1 * sun.transfer_power / 365250.0, 1e-15);
    EXPECT_NEAR(sun.tps_transfer_dtemp, -0.1 * sun.transfer_power / 52500.0, 1e-15);
}

TEST(ThermalKernel, TemperaturesStayWithinTheirLimits)
{
    // Right beside the Sun, seen side on, both nodes heat past the top limit in one step.
    ThermalState hot = Fresh();
    ASSERT_TRUE(AdvanceThermal(hot, kProbeThermal, 1.0, {1000.0, 0, 0}, 1.0));
    EXPECT_EQ(hot.bus_temp, 1000000.0);
    EXPECT_EQ(hot.tps_temp, 1000000.0);
    // At the top limit, far from the Sun, radiation would take both below 0 K.
    ThermalState cold = Fresh();
    cold.bus_temp = cold.tps_temp = 1000000.0;
    ASSERT_TRUE(AdvanceThermal(cold, kProbeThermal, 1.0, {0, 0, 100 * kAU}, 1.0));
    EXPECT_EQ(cold.bus_temp, 0.0);
    EXPECT_EQ(cold.tps_temp, 0.0);
}

TEST(ThermalKernel, TimeAccelerationScalesTheControlGain)
{
    // A TPS at 3 K (no radiation) far from the Sun, a bus at 293 K: the TPS demand is its
    // error term 290 K x 52500 J/K x 0.01/s x g, the bus's its radiation. Their heater
    // shares show g.
    struct Case {
        double warp, g;
    };
    const Case cases[] = {{1.0, 1.0}, {999.0, 1.0}, {1000.0, 0.01}, {10000.0, 0.001}};
    for (const Case &c : cases) {
        ThermalState st = Fresh();
        st.tps_temp = 3.0;
        ASSERT_TRUE(AdvanceThermal(st, kProbeThermal, 0.1, {0, 0, 1e6 * kAU}, c.warp));
        const double pb = 217.157, pt = 290 * 52500 * 0.01 * c.g;
        EXPECT_NEAR(st.tps_ctrl_power, pt * 200 / (pb + pt), 1e-2) << c.warp;
    }
}

TEST(ThermalKernel, RatesAreSampledOnceMoreThanOneSecondHasGathered)
{
    // The first step samples at once (rate_timer starts at 1); then 0.4 s steps sample at
    // every third step.
    ThermalState st = Fresh();
    std::vector<int> sampled;
    for (int step = 1; step <= 10; ++step) {
        ASSERT_TRUE(AdvanceThermal(st, kProbeThermal, 0.4, {0, 0, kAU}, 1.0));
        if (st.rate_timer == 0.0) {
            sampled.push_back(step);
            EXPECT_EQ(st.bus_temp_prev, st.bus_temp);
            EXPECT_EQ(st.tps_temp_prev, st.tps_temp);
        }
    }
    EXPECT_EQ(sampled, (std::vector<int>{1, 4, 7, 10}));
    // The rate is the change since the last sample over the time gathered (1.2 s).
    ThermalState probe = st;
    const double before = probe.tps_temp;
    for (int i = 0; i < 3; ++i)
        AdvanceThermal(probe, kProbeThermal, 0.4, {0, 0, kAU}, 1.0);
    EXPECT_NEAR(probe.tps_temp_rate, (probe.tps_temp - before) / 1.2, 1e-12);
}

TEST(ThermalKernel, NoStepWithoutAPositiveStepOrASunDirection)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *what;
        double dt;
        VECTOR3 sun;
    };
    const Case cases[] = {
        {"zero step", 0.0, {0, 0, kAU}},
        {"negative step", -0.02, {0, 0, kAU}},
        {"step not a number", nan, {0, 0, kAU}},
        {"infinite step", inf, {0, 0, kAU}},
        {"vessel at the Sun's centre", 0.02, {0, 0, 0}},
        {"Sun position not a number", 0.02, {nan, 0, 1}},
    };
    for (const Case &c : cases) {
        ThermalState st = Fresh();
        st.bus_temp = 400.0;
        const ThermalState before = st;
        EXPECT_FALSE(AdvanceThermal(st, kProbeThermal, c.dt, c.sun, 1.0)) << c.what;
        EXPECT_EQ(std::memcmp(&st, &before, sizeof st), 0) << c.what;
    }
}

} // namespace
