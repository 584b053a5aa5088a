// The kick stage's HUD page through the host's recorder: its two rows, their places on
// normal and wide screens, and their colour.
#include <gtest/gtest.h>

#include <string>

#include "probe/core/hud_layout.h"
#include "tests/stage/stage_test_util.h"

namespace {

using stage_test::StageScenario;
using vantor::sim::Simulation;

struct HudCase {
    int width, height; // [px]
    int x, y_dv, y_jettison;
};

TEST(StageHud, FreshStageRowsOnNormalAndWideScreens)
{
    const HudCase cases[] = {{1024, 768, 10, 167, 199}, {1920, 1080, 310, 113, 158}};
    Simulation sim(VANTOR_TEST_ROOT);
    sim.LoadScenarioText(StageScenario({}));
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const auto rec = sim.DrawHud(c.width, c.height);
        EXPECT_TRUE(rec.drawn);
        ASSERT_EQ(rec.calls.size(), 2u);
        EXPECT_EQ(rec.calls[0].text, "Remaining dV = 3510.47 m/s");
        EXPECT_EQ(rec.calls[0].x, c.x);
        EXPECT_EQ(rec.calls[0].y, c.y_dv);
        EXPECT_EQ(rec.calls[1].text, "Jettison Payload = J");
        EXPECT_EQ(rec.calls[1].x, c.x);
        EXPECT_EQ(rec.calls[1].y, c.y_jettison);
        for (const auto &call : rec.calls) {
            EXPECT_EQ(call.colour, vantor::hud::kGreen);
            EXPECT_EQ(call.align, 0);
        }
    }
}

} // namespace
