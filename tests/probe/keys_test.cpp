// The probe's single-key commands through the simulator: what each key does in each state,
// with and without modifiers, and what it leaves alone.
#include <gtest/gtest.h>

#include "tests/probe/probe_test_util.h"

using namespace vantor::craft;
using namespace vantor::probe;
using probe_test::kLCtrl;
using probe_test::kLShift;
using probe_test::kRCtrl;
using probe_test::kRShift;
using probe_test::Lines;
using probe_test::ProbeWith;

namespace {

// Each row loads its own simulator, presses one key and compares the return value and seven state
// fields. A row that gives only one of the three lines still expects 0 in the fields of the
// others, so it also shows that the key leaves them alone.
TEST(Keys, CommandTable)
{
    // Start state as SOLP / LDMA / KROT lines; after the key, the fields that matter.
    struct Case {
        const char *what;
        std::string lines;
        DWORD key;
        std::vector<DWORD> mods;
        // Return value of PressKey: 1 when the probe takes the key, even if no state changes, as
        // with V on an open cover, where 2 stays 2. Shift+G gives 0.
        int consumed;
        // Read from SOLP fields 1 and 5 and LDMA fields 3 and 1, in that order. G takes the panel
        // from 0 to 1, 1 to 3, 2 to 4, 3 to 1 and 4 to 2, while an unknown 7 stays 7.
        double panel, boom, antenna, cover; // statuses after
        // Numbers instead of flags, because an edited kill-rotation mode of 5 has to come back as
        // 5, with Sun pointing left at 1.
        double failure, killrot, sunpoint;
    };
    const std::string rest = "  SOLP 0 0 0 0 0 0\n  LDMA 0 0 0 0\n  KROT 0 0 0 293 293\n";
    const Case cases[] = {
        {"G deploys", rest, OAPI_KEY_G, {}, 1, 1, 0, 0, 0, 0, 0, 0},
        {"G reverses a deployment", "  SOLP 1 0.3 0 0 0 0\n", OAPI_KEY_G, {}, 1, 3, 0, 0, 0, 0, 0, 0},
        {"G starts stowing", "  SOLP 2 1 0 0 0 0\n", OAPI_KEY_G, {}, 1, 4, 0, 0, 0, 0, 0, 0},
        {"G reverses a retraction", "  SOLP 3 0.5 0 0 0 0\n", OAPI_KEY_G, {}, 1, 1, 0, 0, 0, 0, 0, 0},
        {"G cancels stowing", "  SOLP 4 1 0 0.3 0 0\n", OAPI_KEY_G, {}, 1, 2, 0, 0, 0, 0, 0, 0},
        {"G on an edited state", "  SOLP 7 0 0 0 0 0\n", OAPI_KEY_G, {}, 1, 7, 0, 0, 0, 0, 0, 0},
        {"K starts boom and antennas", rest, OAPI_KEY_K, {}, 1, 0, 1, 1, 0, 0, 0, 0},
        {"K after the boom starts the antennas only",
         "  SOLP 0 0 0 0 2 1\n",
         OAPI_KEY_K,
         {},
         1,
         0,
         2,
         1,
         0,
         0,
         0,
         0},
        {"K with both out", "  SOLP 0 0 0 0 2 1\n  LDMA 0 0 2 1\n", OAPI_KEY_K, {}, 1, 0, 2, 2, 0, 0, 0, 0},
        {"V opens the cover", rest, OAPI_KEY_V, {}, 1, 0, 0, 0, 1, 0, 0, 0},
        {"V on an open cover", "  LDMA 2 1 0 0\n", OAPI_KEY_V, {}, 1, 0, 0, 0, 2, 0, 0, 0},
        {"B on: kill-rotation off", "  KROT 0 1 0 293 293\n", OAPI_KEY_B, {}, 1, 0, 0, 0, 0, 0, 0, 1},
        {"B off", "  KROT 0 0 1 293 293\n", OAPI_KEY_B, {}, 1, 0, 0, 0, 0, 0, 0, 0},
        {"Shift+5 on: Sun pointing off",
         "  KROT 0 0 1 293 293\n",
         OAPI_KEY_NUMPAD5,
         {kLShift},
         1,
         0,
         0,
         0,
         0,
         0,
         1,
         0},
        {"right Shift+5 off", "  KROT 0 1 0 293 293\n", OAPI_KEY_NUMPAD5, {kRShift}, 1, 0, 0, 0, 0, 0, 0, 0},
        {"Shift+5 on an edited mode",
         "  KROT 0 5 1 293 293\n",
         OAPI_KEY_NUMPAD5,
         {kLShift},
         1,
         0,
         0,
         0,
         0,
         0,
         5,
         1},
        {"Shift+Ctrl+5 still toggles", rest, OAPI_KEY_NUMPAD5, {kLShift, kRCtrl}, 1, 0, 0, 0, 0, 0, 1, 0},
        {"Shift+G", rest, OAPI_KEY_G, {kLShift}, 0, 0, 0, 0, 0, 0, 0, 0},
        {"Shift+B", rest, OAPI_KEY_B, {kRShift}, 0, 0, 0, 0, 0, 0, 0, 0},
        {"Ctrl+B", rest, OAPI_KEY_B, {kLCtrl}, 0, 0, 0, 0, 0, 0, 0, 0},
        {"right Ctrl+G", rest, OAPI_KEY_G, {kRCtrl}, 0, 0, 0, 0, 0, 0, 0, 0},
        {"keypad 5 alone", rest, OAPI_KEY_NUMPAD5, {}, 0, 0, 0, 0, 0, 0, 0, 0},
        {"another key", rest, OAPI_KEY_J, {}, 0, 0, 0, 0, 0, 0, 0, 0},
        // A failure restored but not yet applied (1 in the file becomes 2) does not block.
        {"G with failure 2", "  KROT 1 0 0 293 293\n", OAPI_KEY_G, {}, 1, 1, 0, 0, 0, 2, 0, 0},
        {"Shift+5 with failure 2",
         "  KROT 2 0 0 293 293\n",
         OAPI_KEY_NUMPAD5,
         {kLShift},
         1,
         0,
         0,
         0,
         0,
         2,
         1,
         0},
    };
    for (const Case &c : cases) {
        auto sim = ProbeWith(c.lines);
        // No step runs between the press and the read. A step would apply a restored failure, and
        // the row that loads 1 and expects 2 would no longer hold.
        EXPECT_EQ(sim->PressKey(c.key, c.mods), c.consumed) << c.what;
        const Lines l = probe_test::Read(*sim);
        EXPECT_EQ(l.solp.panel_status, c.panel) << c.what;
        EXPECT_EQ(l.solp.boom_status, c.boom) << c.what;
        EXPECT_EQ(l.ldma.antenna_status, c.antenna) << c.what;
        EXPECT_EQ(l.ldma.cover_status, c.cover) << c.what;
        EXPECT_EQ(l.krot.failure_status, c.failure) << c.what;
        EXPECT_EQ(l.krot.killrot_active, c.killrot) << c.what;
        EXPECT_EQ(l.krot.sunpoint_active, c.sunpoint) << c.what;
    }
}

TEST(Keys, ReleasesAndAppliedFailureAreIgnored)
{
    auto sim = ProbeWith("");
    // A release must not count as a second command: G down and up would otherwise take the panel
    // from 0 through 1 to 3.
    EXPECT_EQ(sim->ReleaseKey(OAPI_KEY_G), 0);
    EXPECT_EQ(probe_test::Read(*sim).solp.panel_status, kPanelStowed);
    sim.reset(); // one simulation at a time

    // A failed probe (the failure applied in the first step) takes no command at all.
    auto failed = ProbeWith("  KROT 1 0 0 293 293\n");
    // Until this step the failure reads 2 and keys still work, as the failure 2 rows of the table
    // show.
    failed->Step();
    // Stops the test if the failure is not in force, since the refusals below would then prove
    // nothing.
    ASSERT_EQ(probe_test::Read(*failed).krot.failure_status, kFailed);
    for (DWORD key : {OAPI_KEY_G, OAPI_KEY_K, OAPI_KEY_V, OAPI_KEY_B})
        EXPECT_EQ(failed->PressKey(key), 0) << key;
    // Shift is needed for a meaningful check: keypad 5 alone returns 0 on a working probe too.
    EXPECT_EQ(failed->PressKey(OAPI_KEY_NUMPAD5, {kLShift}), 0);
    const Lines l = probe_test::Read(*failed);
    EXPECT_EQ(l.solp.panel_status, kPanelStowed);
    EXPECT_EQ(l.ldma.cover_status, kStowed);
    // The whole line is compared, so the refused B and Shift+5 must leave both modes at 0 and the
    // temperatures at 293.
    EXPECT_EQ(l.krot, (ModeLine{.failure_status = kFailed,
                                .killrot_active = 0,
                                .sunpoint_active = 0,
                                .bus_temp = 293,
                                .tps_temp = 293}));
}

TEST(Keys, GTwiceDuringDeploymentRetractsFromWhereItStood)
{
    auto sim = ProbeWith("");
    sim->PressKey(OAPI_KEY_G);
    // Two seconds bring the panel to 0.2, which is 0.1 per second.
    sim->StepFor(2.0);
    sim->PressKey(OAPI_KEY_G);
    const Lines l = probe_test::Read(*sim);
    EXPECT_EQ(l.solp.panel_status, kPanelRetracting);
    // No step follows the second key, so this is the progress at the moment of the press.
    // Reversing must keep it; a retraction that began from fully open would read 1.
    EXPECT_NEAR(l.solp.panel_proc, 0.2, 0.001);
}

} // namespace
