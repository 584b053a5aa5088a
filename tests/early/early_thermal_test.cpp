// What the early design's thermal model has alone, through the shared kernel: the TPS side
// term, the larger of its two forms, and a TPS control that never cools. The rules both
// designs share are tabled with a design column in tests/probe/thermal_test.cpp.
#include <gtest/gtest.h>

#include <cmath>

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
    // 8.99 s and replaces it; further out 8.99 s stands. At 1 AU (F = 1380 W/m^2, a = 0.075):
    // TPS a F (max(8.99 s, 3.08 c) + 3.08 c - 1 behind) + 90 W, bus a F (1.68 s + 1.13 c
    // behind), 0 in the shadow (Sun on +z, c > 0.9962), + 90 W. Worked out with python3
    // (mpmath, 40 digits); by hand for 10 deg, where 3.08 cos 10 = 3.0332 > 8.99 sin 10 =
    // 1.5611: 103.5 x 2 x 3.0332 + 90 = 717.87 W.
    struct Case {
        const char *where;
        double from_z_deg;   // angle of the Sun from +z
        double tps_w, bus_w; // absorbed [W]
    };
    const Case cases[] = {
        {"10 deg: the cosine form", 10, 717.8740310104634, 120.1939451327258},
        {"45 deg: the sine form", 45, 973.3496108633886, 212.9517271127169},
        {"170 deg, behind: the cosine form", 170, 614.3740310104634, 235.3721358862686},
        {"150 deg, behind: the sine form", 150, 727.8040782184034, 278.226001099609},
        {"3 deg: the bus shaded", 3, 726.6862461781261, 90.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        ThermalState st = At(293, 293);
        const double a = c.from_z_deg * kDegree;
        ASSERT_TRUE(AdvanceThermal(st, kEarlyThermal, 0.5, SunAt1Au(std::sin(a), 0, std::cos(a)), 1.0));
        // Doubles keep these to about 1e-13 W.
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
