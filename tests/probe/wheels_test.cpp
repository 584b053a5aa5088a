// The reaction-wheel keypad and kill-rotation through the simulator, and the keypad and
// damping kernels.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "probe/core/wheels.h"
#include "tests/probe/probe_test_util.h"

using namespace vantor::probe;
using probe_test::kLShift;
using probe_test::kRShift;
using probe_test::ProbeWith;
using vantor::sim::Simulation;

namespace {

// Checks wheel control at two levels. The simulator tests load a probe with optional scenario
// lines, hold keys or set a spin, step frames and read the angular velocity back. The kernel tests
// call KeypadRates and DampRotation directly with rates and a change per frame. Both levels expect
// the same step, kDelta, so it has to agree with the simulator's frame length and the wheels'
// acceleration.
constexpr double kDelta = 0.02 * 2 * kDegree; // [rad/s] per 0.02 s frame
constexpr double kLimit = 10 * kDegree;       // [rad/s]

VECTOR3 Rates(Simulation &sim)
{
    VECTOR3 w{};
    sim.Vessel("Probe")->GetAngularVel(w);
    return w;
}

TEST(Wheels, ShiftKeypadTurnsUpToTheLimit)
{
    auto sim = ProbeWith("");
    sim->SetHeldKeys({kLShift, OAPI_KEY_NUMPAD2});
    sim->Step();
    EXPECT_NEAR(Rates(*sim).x, kDelta, 1e-15);
    // One frame has already run, so this makes 260 in all. At 0.04 deg/s a frame the 10 deg/s
    // limit takes 250, and the rest show that the rate holds there.
    for (int i = 1; i < 260; ++i)
        sim->Step();
    EXPECT_EQ(Rates(*sim).x, kLimit);
    EXPECT_EQ(Rates(*sim).y, 0.0);
    EXPECT_EQ(Rates(*sim).z, 0.0);
}

TEST(Wheels, KeypadKernelCases)
{
    char held[256] = {};
    // Clears the whole table first, so no key carries over from the previous row. A held key has
    // its high bit, 0x80, set.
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
    const double d = kDelta, lim = kLimit, over = 15 * kDegree;
    // No row holds Shift: the kernel acts on the keypad alone. The limit stops a rate from growing
    // but does not pull down one already beyond it: from 15 deg/s, key 2 changes nothing and key 8
    // takes off one d. Half a step below the limit, a full step would overshoot by d / 2, so the
    // result is the limit itself.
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
        sim->Step();
        EXPECT_NEAR(Rates(*sim).x, c.x_after_one_frame, 1e-15) << c.what;
    }
    // An applied failure: the keypad does nothing from then on.
    auto failed = ProbeWith("  KROT 1 0 0 293 293\n");
    // The failure 2 row shows that keys still act in the first frame, so one frame passes with no
    // key held before the keypad is tried.
    failed->Step();
    failed->SetHeldKeys({kLShift, OAPI_KEY_NUMPAD2});
    failed->StepFor(1.0);
    EXPECT_EQ(Rates(*failed).x, 0.0);
}

TEST(Wheels, KillRotationEndsInStep144)
{
    struct Case {
        VECTOR3 vrot_rad;
    };
    // 0.1 rad/s divided by kDelta is about 143.2, so 143 full steps leave a remainder that step
    // 144 sets to zero. The two-axis row also takes 144 because the axes are damped together, not
    // in turn.
    const Case cases[] = {{{0.1, 0, 0}}, {{0.1, -0.1, 0}}, {{0, 0, -0.1}}};
    for (const Case &c : cases) {
        auto sim = ProbeWith("  KROT 0 1 0 293 293\n");
        sim->Vessel("Probe")->SetAngularVel(c.vrot_rad);
        int ended = 0;
        // The cap of 200 ends the loop if kill-rotation never finishes; ended then stays 0 and the
        // check fails.
        for (int step = 1; step <= 200 && ended == 0; ++step) {
            sim->Step();
            if (probe_test::Read(*sim).krot.killrot_active == 0) ended = step;
        }
        EXPECT_EQ(ended, 144);
        const VECTOR3 w = Rates(*sim);
        EXPECT_EQ(w.x, 0.0);
        EXPECT_EQ(w.y, 0.0);
        EXPECT_EQ(w.z, 0.0);
    }
}

TEST(Wheels, DampingKernel)
{
    const double d = kDelta;
    struct Case {
        VECTOR3 before, after;
        bool done;
    };
    // Each axis moves towards zero by at most d and never crosses it. The result is true only when
    // all three axes are at zero after the call.
    const Case cases[] = {
        {{0.1, 0, 0}, {0.1 - d, 0, 0}, false},
        {{d, -d, 0}, {0, 0, 0}, true}, // exactly d becomes 0
        {{d / 2, 0, -d / 3}, {0, 0, 0}, true},
        {{-0.1, 0.1, 0}, {-0.1 + d, 0.1 - d, 0}, false},
    };
    for (const Case &c : cases) {
        VECTOR3 w = c.before;
        EXPECT_EQ(DampRotation(w, d), c.done);
        EXPECT_DOUBLE_EQ(w.x, c.after.x);
        EXPECT_DOUBLE_EQ(w.y, c.after.y);
        EXPECT_DOUBLE_EQ(w.z, c.after.z);
    }
}

} // namespace
