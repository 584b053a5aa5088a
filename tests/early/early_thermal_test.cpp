// The thermal model's differences between the probe and its early design: one table per
// rule, a column per design, both run through the same shared kernel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "probe/core/constants.h"
#include "probe/core/thermal.h"

namespace vantor::probe {
namespace {

struct Design {
    const char *name;
    const ThermalParams &params;
};
const Design kDesigns[] = {{"probe", kProbeThermal}, {"early", kEarlyThermal}};

ThermalState At(double bus_k, double tps_k)
{
    ThermalState st{};
    st.SetThermalDefaults();
    st.bus_temp = bus_k;
    st.tps_temp = tps_k;
    st.bus_temp_prev = bus_k;
    st.tps_temp_prev = tps_k;
    return st;
}

// Sun direction in the vessel frame at one astronomical unit (1380 W/m^2).
VECTOR3 SunAt1Au(double x, double y, double z)
{
    const double n = std::sqrt(x * x + y * y + z * z);
    return {x / n * kAU, y / n * kAU, z / n * kAU};
}

struct AbsorbCase {
    const char *where;
    VECTOR3 dir;
    double tps_w[2], bus_w[2]; // probe, early
};

TEST(ThermalDesigns, AbsorbedPowerAtOneAu)
{
    // Early: TPS 0.075 F (max(8.99 s, 3.08 c) + 3.08 c - b) + 90, bus 0.075 F (1.68 s + 1.13 c
    // behind) + 90 after the shadow rule.
    const AbsorbCase cases[] = {
        {"+z", {0, 0, 1}, {637.56, 103.5 * 6.16 + 90}, {0.0, 90.0}},
        {"-z", {0, 0, -1}, {499.905, 103.5 * 5.16 + 90}, {137.655, 103.5 * 1.13 + 90}},
        {"perpendicular", {1, 0, 0}, {273.24, 103.5 * 8.99 + 90}, {269.1, 103.5 * 1.68 + 90}},
    };
    for (const AbsorbCase &c : cases)
        for (int d = 0; d < 2; ++d) {
            SCOPED_TRACE(std::string(c.where) + " " + kDesigns[d].name);
            ThermalState st = At(293, 293);
            ASSERT_TRUE(
                AdvanceThermal(st, kDesigns[d].params, 1.0, SunAt1Au(c.dir.x, c.dir.y, c.dir.z), 1.0));
            EXPECT_NEAR(st.solar_flux, 1380.0, 1e-9);
            EXPECT_NEAR(st.tps_solar_energy, c.tps_w[d], 1e-9);
            EXPECT_NEAR(st.bus_solar_energy, c.bus_w[d], 1e-9);
        }
}

TEST(ThermalDesigns, EarlyTpsSideTermIsTheLargerOfItsTwoForms)
{
    // Off the axis both the sine and the cosine count: near the axis 3.08 c is larger than
    // 8.99 s and replaces it; further out 8.99 s stands. 103.5 W/m^2 = 0.075 * 1380.
    struct Case {
        const char *where;
        double from_z_deg; // angle of the Sun from +z
        double tps_w, bus_w;
    };
    const double d = 3.141592653589793 / 180.0;
    auto early = [](double s, double c, bool behind, bool shaded) {
        const double tps = 103.5 * (std::max(8.99 * s, 3.08 * c) + 3.08 * c - (behind ? 1 : 0)) + 90;
        const double bus = (shaded ? 0.0 : 103.5 * (1.68 * s + (behind ? 1.13 * c : 0.0))) + 90;
        return std::pair{tps, bus};
    };
    const auto [tps10, bus10] = early(std::sin(10 * d), std::cos(10 * d), false, false);
    const auto [tps45, bus45] = early(std::sin(45 * d), std::cos(45 * d), false, false);
    const auto [tps170, bus170] = early(std::sin(10 * d), std::cos(10 * d), true, false);
    const auto [tps150, bus150] = early(std::sin(30 * d), std::cos(30 * d), true, false);
    const auto [tps3, bus3] = early(std::sin(3 * d), std::cos(3 * d), false, true);
    const Case cases[] = {
        {"10 deg", 10, tps10, bus10},     {"45 deg", 45, tps45, bus45}, {"170 deg", 170, tps170, bus170},
        {"150 deg", 150, tps150, bus150}, {"3 deg", 3, tps3, bus3},
    };
    // The bracket's larger form, worked by hand for 10 degrees: 3.08 cos 10 = 3.0332 > 8.99 sin 10 = 1.5611.
    EXPECT_NEAR(tps10, 103.5 * 2 * 3.08 * std::cos(10 * d) + 90, 1e-9);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        ThermalState st = At(293, 293);
        const double a = c.from_z_deg * d;
        ASSERT_TRUE(AdvanceThermal(st, kEarlyThermal, 0.5, SunAt1Au(std::sin(a), 0, std::cos(a)), 1.0));
        EXPECT_NEAR(st.tps_solar_energy, 0.5 * c.tps_w, 1e-9);
        EXPECT_NEAR(st.bus_solar_energy, 0.5 * c.bus_w, 1e-9);
        // The constant 90 W is part of the absorbed energy, so the demand cancels it too.
        EXPECT_NEAR(st.tps_passive_flow, c.tps_w + st.tps_radiated_energy / 0.5, 1e-9);
    }
}

TEST(ThermalDesigns, RadiationAt293KAndHeatCapacities)
{
    const double t4 = 290.0 * 290.0 * 290.0 * 290.0; // [K^4]
    const double bus_w[2] = {217.157, 1.817235e-8 * t4};
    const double tps_w[2] = {247.386, 1.652805e-7 * t4};
    const double bus_c[2] = {365250, 358500}; // [J/K]
    const double tps_c[2] = {52500, 100500};
    for (int d = 0; d < 2; ++d) {
        SCOPED_TRACE(kDesigns[d].name);
        ThermalState st = At(293, 293);
        ASSERT_TRUE(AdvanceThermal(st, kDesigns[d].params, 2.0, SunAt1Au(0, 0, 1), 1.0));
        EXPECT_NEAR(-st.bus_radiated_energy / 2.0, bus_w[d], 1e-3);
        EXPECT_NEAR(-st.tps_radiated_energy / 2.0, tps_w[d], 1e-3);
        // Every watt of net heating over the step shows in the temperature through the capacity.
        EXPECT_NEAR((st.bus_temp - 293) * bus_c[d], st.bus_total_heating * 2.0, 1e-6);
        EXPECT_NEAR((st.tps_temp - 293) * tps_c[d], st.tps_total_heating * 2.0, 1e-6);
    }
}

struct ExchangeCase {
    double pb, pt;
    ControlSplit out[2]; // probe, early: bus, tps, transfer
};

TEST(ThermalDesigns, LimitsAndExchange)
{
    const ExchangeCase cases[] = {
        {150, 150, {{100, 100, 0}, {150, 150, 0}}},
        {200, 400, {{200.0 / 3, 400.0 / 3, 0}, {100, 200, 0}}},
        {100, -30, {{70, 0, 30}, {70, 0, 30}}},
        {500, -100, {{200, 0, 100}, {300, 0, 100}}},
        {30, -100, {{0, -70, 30}, {0, 0, 30}}}, // the early TPS drops the remainder
        {-50, 20, {{-30, 0, -20}, {-30, 0, -20}}},
        {-900, 100, {{-800, 0, -100}, {-500, 0, -100}}},
        {-2000, -20000, {{-1000, -10000, 0}, {-500, 0, 0}}},
        {500, 0, {{500, 0, 0}, {500, 0, 0}}},
        {0, -50, {{0, -50, 0}, {0, 0, 0}}}, // the early TPS never radiates by control
        {0, 400, {{0, 400, 0}, {0, 400, 0}}},
    };
    for (const ExchangeCase &c : cases)
        for (int d = 0; d < 2; ++d) {
            SCOPED_TRACE(std::to_string(c.pb) + ", " + std::to_string(c.pt) + " " + kDesigns[d].name);
            const ControlSplit got = LimitAndExchange(c.pb, c.pt, kDesigns[d].params);
            EXPECT_NEAR(got.bus, c.out[d].bus, 1e-9);
            EXPECT_NEAR(got.tps, c.out[d].tps, 1e-9);
            EXPECT_NEAR(got.transfer, c.out[d].transfer, 1e-9);
        }
}

TEST(ThermalDesigns, EarlyTpsControlNeverNegativeWhileHot)
{
    // A hot TPS with the bus too: both demands negative; the early TPS gets no radiators.
    ThermalState st = At(400, 1500);
    ASSERT_TRUE(AdvanceThermal(st, kEarlyThermal, 0.02, SunAt1Au(0, 0, 1), 1.0));
    EXPECT_EQ(st.tps_ctrl_power, 0.0);
    EXPECT_EQ(st.bus_ctrl_power, -500.0);
}

} // namespace
} // namespace vantor::probe
