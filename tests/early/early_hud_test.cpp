// The early design's HUD page through the host's recorder: its deploy prompts, each following
// its own deployable, and the remaining delta-v.
#include <gtest/gtest.h>

#include "tests/early/early_test_util.h"

namespace {

using early_test::EarlyWith;
using vantor_test::HudTextAt;

TEST(EarlyHud, ThreePromptsWhileStowedNoneOnceStarted)
{
    auto sim = EarlyWith("");
    EXPECT_EQ(HudTextAt(*sim, 215), "G = Deploy HGA");
    EXPECT_EQ(HudTextAt(*sim, 231), "K = Deploy Mag.Boom FPI EF Ant.");
    EXPECT_EQ(HudTextAt(*sim, 247), "V = Deploy Periscope");
    EXPECT_EQ(HudTextAt(*sim, 167), "Remaining dV = 201.08 m/s"); // 2150 ln(672 / 612)
    sim->PressKey(OAPI_KEY_G);
    sim->PressKey(OAPI_KEY_K);
    sim->PressKey(OAPI_KEY_V);
    sim->Step();
    EXPECT_EQ(HudTextAt(*sim, 215), "<none>");
    EXPECT_EQ(HudTextAt(*sim, 231), "<none>");
    EXPECT_EQ(HudTextAt(*sim, 247), "<none>");
}

TEST(EarlyHud, EachPromptFollowsItsOwnDeployable)
{
    // G follows hga_status, K boom_status, V periscope_status; the others do not count.
    struct Case {
        const char *lines;
        bool g, k, v;
    };
    const Case cases[] = {
        {"  FPMA 1 0.1000 1 0.1000\n", true, true, true},
        {"  ANTS 1 0.1000 0 0.0000 0 0.0000\n", false, true, true},
        {"  ANTS 0 0.0000 2 1.0000 0 0.0000\n", true, false, true},
        {"  ANTS 0 0.0000 0 0.0000 3 0.5000\n", true, true, false},
        {"  ANTS 0 0.0000 0 0.0000 2 1.0000\n", true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        auto sim = EarlyWith(c.lines);
        EXPECT_EQ(HudTextAt(*sim, 215), c.g ? "G = Deploy HGA" : "<none>");
        EXPECT_EQ(HudTextAt(*sim, 231), c.k ? "K = Deploy Mag.Boom FPI EF Ant." : "<none>");
        EXPECT_EQ(HudTextAt(*sim, 247), c.v ? "V = Deploy Periscope" : "<none>");
    }
}

} // namespace
