// Single-key commands, the reaction-wheel keypad and kill-rotation, through the simulator,
// and the keypad and damping kernels.
#include <gtest/gtest.h>

#include "probe/core/wheels.h"
#include "tests/probe/probe_test_util.h"

using namespace vantor::probe;
using probe_test::kDeg;
using probe_test::Lines;
using vantor::sim::Simulation;

namespace {

// Puts the given lines into an otherwise default probe block and loads the resulting scenario; the
// caller owns the simulator. Each line needs its own newline, as in the tables below. The rate
// argument is in degrees, unlike the rad/s that Rates returns.
std::unique_ptr<Simulation> ProbeWith(const std::string &lines, VECTOR3 vrot_deg = {0, 0, 0})
{
    probe_test::ProbeBlock b;
    b.extra = lines;
    b.vrot = vrot_deg;
    return vantor_test::LoadSim(probe_test::Scenario(b));
}

constexpr DWORD kLShift = OAPI_KEY_LSHIFT, kRShift = OAPI_KEY_RSHIFT, kLCtrl = OAPI_KEY_LCONTROL,
                kRCtrl = OAPI_KEY_RCONTROL;

// Checks the effect of a single press on freshly loaded states. The expected values cover all
// three lines, so a key that changed a neighbouring mechanism as well would fail its row.
TEST(Keys, CommandTable)
{
    // Start state as SOLP / LDMA / KROT lines; after the key, the fields that matter.
    struct Case {
        const char *what;
        std::string lines;
        DWORD key;
        std::vector<DWORD> mods;
        // Tells whether the probe took the key, not whether anything moved: G on panel state 7
        // gives 1 and leaves the 7.
        int consumed;
        double panel, boom, antenna, cover; // statuses after
        // B and Shift+5 exclude each other: switching one mode on sets the other to 0. An edited
        // kill-rotation value of 5 with Sun pointing at 1 is left as it is, though the key is
        // still consumed.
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
        // The simulator goes out of scope at the end of each pass, before the next one is loaded,
        // which keeps to one simulation at a time.
        auto sim = ProbeWith(c.lines);
        EXPECT_EQ(sim->PressKey(c.key, c.mods), c.consumed) << c.what;
        const Lines l = probe_test::Read(*sim);
        // The state lines are read here as plain number lists, so the indices follow the field
        // order in the scenario. Panel and boom share SOLP at 0 and 4; cover and antennas share
        // LDMA at 0 and 2.
        EXPECT_EQ(l.solp[0], c.panel) << c.what;
        EXPECT_EQ(l.solp[4], c.boom) << c.what;
        EXPECT_EQ(l.ldma[2], c.antenna) << c.what;
        EXPECT_EQ(l.ldma[0], c.cover) << c.what;
        EXPECT_EQ(l.krot[0], c.failure) << c.what;
        EXPECT_EQ(l.krot[1], c.killrot) << c.what;
        EXPECT_EQ(l.krot[2], c.sunpoint) << c.what;
    }
}

TEST(Keys, ReleasesAndAppliedFailureAreIgnored)
{
    auto sim = ProbeWith("");
    EXPECT_EQ(sim->ReleaseKey(OAPI_KEY_G), 0);
    EXPECT_EQ(probe_test::Read(*sim).solp[0], 0);
    sim.reset(); // one simulation at a time

    // A failed probe (the failure applied in the first step) takes no command at all.
    auto failed = ProbeWith("  KROT 1 0 0 293 293\n");
    // Applies the restored failure, turning the 2 that is read after loading into 1. Without it
    // the keys below would still be accepted.
    failed->Step();
    ASSERT_EQ(probe_test::Read(*failed).krot[0], 1);
    for (DWORD key : {OAPI_KEY_G, OAPI_KEY_K, OAPI_KEY_V, OAPI_KEY_B})
        EXPECT_EQ(failed->PressKey(key), 0) << key;
    EXPECT_EQ(failed->PressKey(OAPI_KEY_NUMPAD5, {kLShift}), 0);
    const Lines l = probe_test::Read(*failed);
    EXPECT_EQ(l.solp[0], 0);
    EXPECT_EQ(l.ldma[0], 0);
    EXPECT_EQ(l.krot, (std::vector<double>{1, 0, 0, 293, 293}));
}

TEST(Keys, GTwiceDuringDeploymentRetractsFromWhereItStood)
{
    auto sim = ProbeWith("");
    sim->PressKey(OAPI_KEY_G);
    sim->StepFor(2.0);
    sim->PressKey(OAPI_KEY_G);
    const Lines l = probe_test::Read(*sim);
    EXPECT_EQ(l.solp[0], 3);
    // The panel moves 0.1 per second, so two seconds give 0.2. A frame of 0.02 s is worth 0.002,
    // so the tolerance also catches a count that is one frame off.
    EXPECT_NEAR(l.solp[1], 0.2, 0.001);
}

// --- Reaction wheels ---------------------------------------------------------------------

constexpr double kDelta = 0.02 * 2 * 0.017453292519943295; // [rad/s] per 0.02 s frame
// Equals 10 deg/s. At 0.04 deg/s per frame, the wheels need 250 frames to get there from rest.
constexpr double kLimit = 10 * 0.017453292519943295;       // [rad/s]

// Current angular velocity of the probe in rad/s, one component per vessel axis.
VECTOR3 Rates(Simulation &sim)
{
    VECTOR3 w{};
    sim.Vessel("Probe")->GetAngularVel(w);
    return w;
}

TEST(Wheels, ShiftKeypadTurnsUpToTheLimit)
{
    auto sim = ProbeWith("");
    // Held keys stay down over the following steps, so they are set once for the whole run.
    sim->SetHeldKeys({kLShift, OAPI_KEY_NUMPAD2});
    sim->Step();
    EXPECT_NEAR(Rates(*sim).x, kDelta, 1e-15);
    // Starts at 1 because one step has already run. The 260 steps in total pass the 250 needed for
    // the limit, so the last ones push against it.
    for (int i = 1; i < 260; ++i)
        sim->Step();
    // Exact equality works because the clamp returns the limit itself and not a sum of 250 rounded
    // increments.
    EXPECT_EQ(Rates(*sim).x, kLimit);
    EXPECT_EQ(Rates(*sim).y, 0.0);
    EXPECT_EQ(Rates(*sim).z, 0.0);
}

// Calls the rate function directly, without a simulator. No case holds Shift, so the kernel does
// not ask for it; that condition is tested through the simulator further down.
TEST(Wheels, KeypadKernelCases)
{
    char held[256] = {};
    // Clears the whole buffer first, so keys of the previous case do not stay down. A key counts
    // as down when the top bit of its entry is set.
    auto press = [&](std::initializer_list<DWORD> keys) {
        std::fill(std::begin(held), std::end(held), 0);
        for (DWORD k : keys)
            held[k] = static_cast<char>(0x80);
    };
    struct Case {
        const char *what;
        std::initializer_list<DWORD> keys;
        VECTOR3 before, after;
    };
    // The third value is 15 deg/s, above the 10 deg/s limit. The limit stops a key from adding
    // speed but does not pull a faster rate down: key 2 leaves 15, key 8 gives 14.96. From 9.98,
    // key 2 would reach 10.02 and is cut to 10.
    const double d = kDelta, lim = kLimit, over = 15 * kDeg;
    const Case cases[] = {
        {"2 raises x", {OAPI_KEY_NUMPAD2}, {0, 0, 0}, {d, 0, 0}},
        {"8 lowers x", {OAPI_KEY_NUMPAD8}, {0, 0, 0}, {-d, 0, 0}},
        {"1 raises y", {OAPI_KEY_NUMPAD1}, {0, 0, 0}, {0, d, 0}},
        {"3 lowers y", {OAPI_KEY_NUMPAD3}, {0, 0, 0}, {0, -d, 0}},
        {"6 raises z", {OAPI_KEY_NUMPAD6}, {0, 0, 0}, {0, 0, d}},
        {"4 lowers z", {OAPI_KEY_NUMPAD4}, {0, 0, 0}, {0, 0, -d}},
        {"2 and 8 cancel", {OAPI_KEY_NUMPAD2, OAPI_KEY_NUMPAD8}, {0.05, 0, 0}, {0.05 + d - d, 0, 0}},
        {"clamped at the limit", {OAPI_KEY_NUMPAD2}, {lim - d / 2, 0, 0}, {lim, 0, 0}},
        {"clamped at minus the limit", {OAPI_KEY_NUMPAD4}, {0, 0, -lim + d / 2}, {0, 0, -lim}},
        {"above the limit stays", {OAPI_KEY_NUMPAD2}, {over, 0, 0}, {over, 0, 0}},
        {"above the limit can slow", {OAPI_KEY_NUMPAD8}, {over, 0, 0}, {over - d, 0, 0}},
        {"no keypad key", {OAPI_KEY_G}, {0.01, 0.02, 0.03}, {0.01, 0.02, 0.03}},
    };
    for (const Case &c : cases) {
        press(c.keys);
        const VECTOR3 w = KeypadRates(c.before, d, held, kWheels);
        EXPECT_DOUBLE_EQ(w.x, c.after.x) << c.what;
        EXPECT_DOUBLE_EQ(w.y, c.after.y) << c.what;
        EXPECT_DOUBLE_EQ(w.z, c.after.z) << c.what;
    }
}

// Covers the conditions around the keypad kernel: either Shift key enables it, while a running
// kill-rotation or an applied failure blocks it.
TEST(Wheels, KeypadNeedsShiftAndIsBlockedByKillRotationAndFailure)
{
    struct Case {
        const char *what;
        std::string lines;
        std::vector<DWORD> held;
        double x_after_one_frame;
    };
    const Case cases[] = {
        {"without Shift", "", {OAPI_KEY_NUMPAD2}, 0.0},
        {"with right Shift", "", {kRShift, OAPI_KEY_NUMPAD2}, kDelta},
        {"during kill-rotation", "  KROT 0 1 0 293 293\n", {kLShift, OAPI_KEY_NUMPAD2}, 0.0},
        {"with failure 2 (not yet applied)", "  KROT 2 0 0 293 293\n", {kLShift, OAPI_KEY_NUMPAD2}, kDelta},
    };
    for (const Case &c : cases) {
        auto sim = ProbeWith(c.lines);
        sim->SetHeldKeys(c.held);
        // The wheels act during a step, so the keys must be set before it. In the failure 2 row
        // this first frame still gives the full increment.
        sim->Step();
        EXPECT_NEAR(Rates(*sim).x, c.x_after_one_frame, 1e-15) << c.what;
    }
    // An applied failure: the keypad does nothing from then on.
    auto failed = ProbeWith("  KROT 1 0 0 293 293\n");
    // Runs with no key held, so the failure takes effect while the rate is still 0. With the keys
    // already down, this frame could add one increment and the final check for 0 would fail.
    failed->Step();
    failed->SetHeldKeys({kLShift, OAPI_KEY_NUMPAD2});
    // On a working probe this second would build up 50 increments, or 2 deg/s.
    failed->StepFor(1.0);
    EXPECT_EQ(Rates(*failed).x, 0.0);
}

// The fastest axis sets the duration. 0.1 rad/s divided by the 0.000698 rad/s removed per frame is
// 143.2, so 143 frames leave a small rest and the 144th clears it. Axes are damped together, so a
// second axis at the same speed adds no time.
TEST(Wheels, KillRotationEndsInStep144)
{
    struct Case {
        VECTOR3 vrot_rad;
    };
    const Case cases[] = {{{0.1, 0, 0}}, {{0.1, -0.1, 0}}, {{0, 0, -0.1}}};
    for (const Case &c : cases) {
        auto sim = ProbeWith("  KROT 0 1 0 293 293\n");
        sim->Vessel("Probe")->SetAngularVel(c.vrot_rad);
        // Stays 0 if the mode never ends. The loop gives up after 200 steps, and the comparison
        // with 144 then fails.
        int ended = 0;
        for (int step = 1; step <= 200 && ended == 0; ++step) {
            sim->Step();
            // Kill-rotation switches itself off; no key is pressed here.
            if (probe_test::Read(*sim).krot[1] == 0) ended = step;
        }
        EXPECT_EQ(ended, 144);
        const VECTOR3 w = Rates(*sim);
        EXPECT_EQ(w.x, 0.0);
        EXPECT_EQ(w.y, 0.0);
        EXPECT_EQ(w.z, 0.0);
    }
}

// Each axis moves towards zero by at most d and stops there without changing sign. The result is
// true only when all three have reached zero, so 0.1 rad/s on one axis gives false after one call.
TEST(Wheels, DampingKernel)
{
    const double d = kDelta;
    struct Case {
        VECTOR3 before, after;
        bool done;
    };
    const Case cases[] = {
        {{0.1, 0, 0}, {0.1 - d, 0, 0}, false},
        {{d, -d, 0}, {0, 0, 0}, true}, // exactly d becomes 0
        {{d / 2, 0, -d / 3}, {0, 0, 0}, true},
        {{-0.1, 0.1, 0}, {-0.1 + d, 0.1 - d, 0}, false},
    };
    for (const Case &c : cases) {
        // Works on a copy because DampRotation changes its argument in place.
        VECTOR3 w = c.before;
        EXPECT_EQ(DampRotation(w, d), c.done);
        EXPECT_DOUBLE_EQ(w.x, c.after.x);
        EXPECT_DOUBLE_EQ(w.y, c.after.y);
        EXPECT_DOUBLE_EQ(w.z, c.after.z);
    }
}

} // namespace
