// The thermal model as the probe runs it in the simulator: where time acceleration stops it,
// and what a Sun-facing probe's nodes do.
#include <gtest/gtest.h>

#include "tests/probe/probe_test_util.h"

using probe_test::kAU;

namespace {

TEST(ThermalInFlight, TimeAccelerationAbove10000StopsTheModel)
{
    struct Case {
        double warp;
        bool runs;
    };
    const Case cases[] = {{10000.0, true}, {10001.0, false}};
    for (const Case &c : cases) {
        auto sim = probe_test::MakeSim();
        probe_test::ProbeBlock b;
        b.extra = "  KROT 0 0 0 400.0000 400.0000\n";
        sim->LoadScenarioText(probe_test::Scenario(b));
        sim->SetFrameLength(0.0001); // keep the step short at high warp
        sim->SetTimeAcceleration(c.warp);
        sim->Step();
        const auto krot = probe_test::Read(*sim).krot;
        if (c.runs) {
            EXPECT_NE(krot.bus_temp, 400.0) << c.warp;
        } else {
            EXPECT_EQ(krot.bus_temp, 400.0) << c.warp;
            EXPECT_EQ(krot.tps_temp, 400.0) << c.warp;
        }
    }
}

TEST(ThermalInFlight, SunFacingProbeHeatsItsShieldNotItsBus)
{
    // 0.1 AU with the Sun on +z: the bus is shaded and held near 293 K while the TPS's
    // sunlight outruns its radiators.
    auto sim = probe_test::MakeSim();
    probe_test::ProbeBlock b;
    b.rpos = {0, 0, -0.1 * kAU};
    sim->LoadScenarioText(probe_test::Scenario(b));
    sim->StepFor(60.0);
    const auto krot = probe_test::Read(*sim).krot;
    EXPECT_NEAR(krot.bus_temp, 293.0, 1.0);
    EXPECT_GT(krot.tps_temp, 330.0);
}

} // namespace
