// What the early design's thermal model has alone, through the shared kernel: the TPS side
// term, the larger of its two forms, and a TPS control that never cools. The rules both
// designs share are tabled with a design column in tests/probe/thermal_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "probe/core/constants.h"
#include "probe/core/thermal.h"

namespace vantor::probe {
namespace {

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

TEST(EarlyThermal, TpsSideTermIsTheLargerOfItsTwoForms)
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

TEST(EarlyThermal, TpsControlNeverNegativeWhileHot)
{
    // A hot TPS with the bus too: both demands negative; the early TPS gets no radiators.
    ThermalState st = At(400, 1500);
    ASSERT_TRUE(AdvanceThermal(st, kEarlyThermal, 0.02, SunAt1Au(0, 0, 1), 1.0));
    EXPECT_EQ(st.tps_ctrl_power, 0.0);
    EXPECT_EQ(st.bus_ctrl_power, -500.0);
}

} // namespace
} // namespace vantor::probe
