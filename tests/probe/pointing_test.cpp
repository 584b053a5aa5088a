// Automatic Sun pointing in the simulated solar system, and its rate law as a kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "probe/core/sun_pointing.h"
#include "tests/probe/probe_test_util.h"

using namespace vantor::probe;
using probe_test::kAU;
using vantor::sim::Simulation;

namespace {

constexpr double kAccel = 2 * kDegree; // [rad/s^2]
constexpr double kH = 0.02;            // [s]
// Rate change per frame: 0.02 s at 2 deg/s^2 gives 0.04 deg/s, about 0.000698 rad/s.
constexpr double kDelta = kH * kAccel; // [rad/s]

// Global position of a named body. The name goes through a writable buffer because the host's
// lookup takes a non-const pointer; names longer than 15 characters would be cut.
VECTOR3 BodyPos(const char *name)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s", name);
    VECTOR3 p{};
    oapiGetGlobalPos(oapiGetGbodyByName(buf), &p);
    return p;
}

// Rounding can push the cosine of parallel vectors just past 1, where acos gives NaN, hence the
// clamp. A zero vector yields NaN before the clamp and comes out as 180, so it fails the
// small-angle checks.
double AngleDeg(const VECTOR3 &a, const VECTOR3 &b)
{
    const double c = dotp(a, b) / (length(a) * length(b));
    return std::acos(std::fmin(1.0, std::fmax(-1.0, c))) / kDegree;
}

// Compares with exact zero on purpose: a tolerance could mistake a slow, still chattering rate for
// finished alignment.
bool AtRest(Simulation &sim)
{
    VECTOR3 w{};
    sim.Vessel("Probe")->GetAngularVel(w);
    return w.x == 0 && w.y == 0 && w.z == 0;
}

TEST(SunPointing, AlignsFromSeveralAttitudesAt03Au)
{
    const VECTOR3 attitudes_deg[] = {{0, 0, 0}, {0, 90, 0}, {30, -60, 120}, {170, 10, -45}, {-90, 45, 179}};
    for (const VECTOR3 &arot : attitudes_deg) {
        auto sim = probe_test::MakeSim();
        probe_test::ProbeBlock b;
        // The factors 0.6 and 0.8 form a unit vector, so the distance is exactly 0.3 AU.
        b.rpos = {0.3 * kAU * 0.6, 0.0, -0.3 * kAU * 0.8};
        b.rvel = {0, 0, 0};
        b.arot = arot;
        sim->LoadScenarioText(probe_test::Scenario(b));
        ASSERT_EQ(sim->PressKey(OAPI_KEY_B), 1);
        double aligned_at = -1;
        while (sim->SimTime() < 600.0) {
            // Stepping before the check keeps the rates at loading from being taken for alignment.
            sim->Step();
            if (AtRest(*sim)) {
                aligned_at = sim->SimTime();
                break;
            }
        }
        // Still -1 if the probe never came to rest within the 600 s.
        ASSERT_GT(aligned_at, 0) << "from " << probe_test::Vec(arot);
        EXPECT_LT(aligned_at, 300.0) << "from " << probe_test::Vec(arot);
        // Held from then on.
        sim->StepFor(10.0);
        EXPECT_TRUE(AtRest(*sim));

        VESSEL *v = sim->Vessel("Probe");
        VECTOR3 pos{}, z_axis{}, earth_local{};
        v->GetGlobalPos(pos);
        v->GlobalRot({0, 0, 1}, z_axis);
        // The aim point is offset from the Sun's centre by 7e7 m on each axis. From 0.3 AU that is
        // about 0.15 degrees, far more than the 0.01 allowed below, so the offset cannot be left
        // out.
        const VECTOR3 target = BodyPos("Sun") + VECTOR3{7e7, 7e7, 7e7};
        EXPECT_LT(AngleDeg(z_axis, target - pos), 0.01) << "from " << probe_test::Vec(arot);
        v->Global2Local(BodyPos("Earth"), earth_local);
        // The Earth in the local y-z plane, on the +y side.
        EXPECT_LT(std::fabs(earth_local.x) / length(earth_local), 1e-4) << "from " << probe_test::Vec(arot);
        // A small x component alone would also allow the Earth on the -y side.
        EXPECT_GT(earth_local.y, 0.0) << "from " << probe_test::Vec(arot);

        const auto hud = sim->DrawHud(1024, 768);
        const auto *banner = probe_test::FindText(hud, "Auto Sun Pointing Active");
        ASSERT_NE(banner, nullptr);
        EXPECT_EQ(banner->y, 199);
        // Reaching the attitude does not end the mode; it stays on to hold it.
        EXPECT_EQ(probe_test::Read(*sim).krot.sunpoint_active, 1);
    }
}

TEST(SunPointing, HeldAttitudeChattersByOneStepThenStops)
{
    // Target attitude held: the law first moves each rate by one step, then aligns.
    const VECTOR3 s{0, 0, 1e11}, e{0, 1e11, 5e10}; // target on +z, Earth towards +y
    // All three angles are zero here, yet the command still carries a rate step on each axis. The
    // align flag is what tells the caller that the attitude is close enough to be set directly.
    // Only magnitudes are checked, so either sign passes.
    const PointingCommand c = SunPointingCommand({0, 0, 0}, kH, s, e, kSunPointing);
    ASSERT_TRUE(c.valid);
    EXPECT_TRUE(c.align);
    EXPECT_NEAR(std::fabs(c.omega.x), kDelta, 1e-18);
    EXPECT_NEAR(std::fabs(c.omega.y), kDelta, 1e-18);
    EXPECT_NEAR(std::fabs(c.omega.z), kDelta, 1e-18);
}

// Angles below 180 degrees are driven with a negative rate, the others with a positive one.
// Braking starts when w^2/(2a) exceeds the remaining angle: at 2 deg/s and 2 deg/s^2 that is 1
// degree, so 0.5 degrees brakes and 10 does not.
TEST(SunPointing, RateLawCases)
{
    // The target in the local z-x plane (theta_y); the Earth along +y keeps theta_x at 0.
    auto at = [](double deg) {
        // 0 degrees lies on +z and 90 on +x.
        return VECTOR3{1e11 * std::sin(deg * kDegree), 0, 1e11 * std::cos(deg * kDegree)};
    };
    struct Case {
        const char *what;
        VECTOR3 s;
        double wy_before, wy_after;
    };
    const double wmax = kAccel; // the rate limit has the same figure as the acceleration
    const Case cases[] = {
        {"at rest, 10 deg: drive negative", at(10), 0, -kDelta},
        {"at the limit it chatters around it", at(10), -wmax, -wmax + kDelta},
        {"350 deg: drive positive", at(350), 0, kDelta},
        {"exactly 180 deg counts as the upper half", {0, 0, -1e11}, 0, kDelta},
        {"braking once the stopping distance exceeds the angle", at(0.5), -wmax, -wmax + kDelta},
        {"braking may carry the rate past zero", at(1e-7), -kDelta / 2, kDelta / 2},
        {"braking in the upper half", at(359.5), wmax, wmax - kDelta},
    };
    for (const Case &c : cases) {
        const PointingCommand cmd =
            SunPointingCommand({0, c.wy_before, 0}, kH, c.s, {0, 1e11, 0}, kSunPointing);
        ASSERT_TRUE(cmd.valid) << c.what;
        EXPECT_NEAR(cmd.omega.y, c.wy_after, 1e-15) << c.what;
    }
}

TEST(SunPointing, AlignmentThresholdIsStrict)
{
    // theta_y just below and just above five rate steps; the other axes at 0.
    for (double factor : {4.999, 5.001}) {
        const double theta = factor * kDelta;
        const VECTOR3 s{1e11 * std::sin(theta), 0, 1e11 * std::cos(theta)};
        const PointingCommand c = SunPointingCommand({0, 0, 0}, kH, s, {0, 1e11, 0}, kSunPointing);
        ASSERT_TRUE(c.valid);
        EXPECT_EQ(c.align, factor < 5) << factor;
    }
}

// The axes come from cross products of the two directions, which vanish when these are parallel or
// one is zero. Callers must check valid before using the rates.
TEST(SunPointing, DegenerateGeometryCommandsNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *what;
        VECTOR3 s, e;
    };
    const Case cases[] = {
        {"Earth on the line to the target", {0, 0, 1e11}, {0, 0, 5e10}},
        {"Earth on the far side of the same line", {0, 0, 1e11}, {0, 0, -3e10}},
        {"vessel at the target", {0, 0, 0}, {0, 1e11, 0}},
        {"vessel at the Earth", {0, 0, 1e11}, {0, 0, 0}},
        {"positions not finite", {nan, 0, 1e11}, {0, 1e11, 0}},
    };
    for (const Case &c : cases) {
        const PointingCommand cmd = SunPointingCommand({0.01, 0.02, 0.03}, kH, c.s, c.e, kSunPointing);
        EXPECT_FALSE(cmd.valid) << c.what;
    }
    // Recognisable start values show that a refused call leaves the output untouched.
    VECTOR3 arot{1, 2, 3};
    EXPECT_FALSE(AlignmentAngles({0, 0, 0}, {0, 1, 0}, {0, 0, 1}, arot));
    EXPECT_EQ(arot.x, 1.0);
}

TEST(SunPointing, AlignmentAnglesPutTheAxesOnTheirVectors)
{
    // With the host's Euler convention the alignment puts +z on s, +x on n and +y on m.
    const VECTOR3 s{0.3, -0.5, 0.8}, e{0.9, 0.4, -0.2};
    // The vector n is perpendicular to both directions, so the Earth has no x component, and m
    // lies on the Earth's side of s. Neither is scaled to unit length.
    const VECTOR3 n = crossp(e, s), m = crossp(s, n);
    VECTOR3 arot{};
    ASSERT_TRUE(AlignmentAngles(n, m, s, arot));
    auto sim = probe_test::MakeSim();
    sim->LoadScenarioText(probe_test::Scenario(probe_test::ProbeBlock{}));
    VESSEL *v = sim->Vessel("Probe");
    // Letting the simulator apply the angles tests them against its own rotation order instead of
    // a copy of the formula.
    v->SetGlobalOrientation(arot);
    VECTOR3 x{}, y{}, z{};
    v->GlobalRot({1, 0, 0}, x);
    v->GlobalRot({0, 1, 0}, y);
    v->GlobalRot({0, 0, 1}, z);
    EXPECT_LT(AngleDeg(z, s), 1e-9);
    EXPECT_LT(AngleDeg(x, n), 1e-9);
    EXPECT_LT(AngleDeg(y, m), 1e-9);
}

} // namespace
