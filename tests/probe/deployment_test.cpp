// The deployment sequences through the simulator, and the wing-tracking rule as a kernel.
#include <gtest/gtest.h>

#include <cmath>

#include "probe/craft/deployment.h"
#include "tests/probe/probe_test_util.h"

using namespace vantor::craft;
using probe_test::kAU;
using probe_test::Lines;
using probe_test::ProbeWith;
using vantor::sim::Simulation;

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Steps until pred holds (checked after every frame); the simulated time then, or -1.
template <class Pred> double StepUntil(Simulation &sim, Pred pred, double limit_s)
{
    const double t0 = sim.SimTime();
    while (sim.SimTime() - t0 < limit_s) {
        sim.Step();
        if (pred()) return sim.SimTime() - t0;
    }
    return -1;
}

TEST(Deployment, PanelsDeployToTheSunDistanceExtension)
{
    struct Case {
        double au, extension, seconds;
    };
    const Case cases[] = {{2.0, 1.0, 10.0}, {1.0, 1.0, 10.0}, {0.5, 0.5, 5.0}, {0.05, 0.1, 1.0}};
    for (const Case &c : cases) {
        auto sim = ProbeWith("", {0, 0, -c.au * kAU});
        ASSERT_EQ(sim->PressKey(OAPI_KEY_G), 1);
        const double t = StepUntil(
            *sim, [&] { return probe_test::Read(*sim).solp.panel_status == kPanelDeployed; }, 20.0);
        EXPECT_NEAR(t, c.seconds, 0.05) << c.au << " AU";
        EXPECT_NEAR(probe_test::Read(*sim).solp.panel_proc, c.extension, 1e-4) << c.au << " AU";
        // The visible extension is the Sun-distance one: the wing arm stands at it.
        const VECTOR3 tip = sim->AnimatedVertices("Probe", 0, 9).front();
        sim.reset(); // one simulation at a time
        char line[128];
        std::snprintf(line, sizeof line, "  SOLP 0 %.4f 0 0 0 0\n", c.extension);
        auto posed = ProbeWith(line, {0, 0, -c.au * kAU});
        const VECTOR3 want = posed->AnimatedVertices("Probe", 0, 9).front();
        EXPECT_LT(length(tip - want), 1e-4) << c.au << " AU";
    }
}

TEST(Deployment, DeployedExtensionFollowsTheDistanceWhileProcStays)
{
    // Deployed at 1 AU; moved to 0.5 AU the arms draw in to 0.5, the stored state stays 1;
    // G then shows 1 again during the wing return and the retraction takes 10 s.
    auto at = [](double state) {
        char line[128];
        std::snprintf(line, sizeof line, "  SOLP 0 %.4f 0 0 0 0\n", state);
        return ProbeWith(line, {0, 0, -kAU})->AnimatedVertices("Probe", 0, 9).front();
    };
    const VECTOR3 full = at(1.0), drawn_in = at(0.5);
    {
        auto sim = ProbeWith("  SOLP 2 1.0000 0 0.0000 0 0.0000\n", {0, 0, -kAU});
        sim->Step();
        EXPECT_LT(length(sim->AnimatedVertices("Probe", 0, 9).front() - full), 1e-6);
    }

    auto half = ProbeWith("  SOLP 2 1.0000 0 0.0000 0 0.0000\n", {0, 0, -0.5 * kAU});
    half->Step();
    EXPECT_LT(length(half->AnimatedVertices("Probe", 0, 9).front() - drawn_in), 1e-6);
    EXPECT_EQ(probe_test::Read(*half).solp.panel_proc, 1.0);
    half->PressKey(OAPI_KEY_G);
    half->Step();
    EXPECT_EQ(probe_test::Read(*half).solp.panel_status,
              kPanelRetracting); // wings already at the stowed angle
    EXPECT_LT(length(half->AnimatedVertices("Probe", 0, 9).front() - full), 1e-3);
    const double t = StepUntil(
        *half, [&] { return probe_test::Read(*half).solp.panel_status == kPanelStowed; }, 20.0);
    EXPECT_NEAR(t, 10.0, 0.05);
}

// The wings take the Sun's own place, not the global frame's origin: that is the solar
// system's barycentre, a solar radius or more from the Sun, and at 0.05 AU degrees off it.
TEST(Deployment, WingsTrackTheSunItselfNotTheFramesOrigin)
{
    // Deployed at 0.05 AU, turned about z so that the wings turn in the ecliptic plane, where
    // the barycentre lies off the Sun.
    auto sim = ProbeWith("  SOLP 2 1.0000 0 0.0000 0 0.0000\n", {0, 0, -0.05 * kAU});
    sim->Vessel("Probe")->SetGlobalOrientation({0, 0, 1.5707963267948966});
    StepUntil(
        *sim, [] { return false; }, 20.0); // tracking closes any gap at 0.04 turn/s
    VESSEL *v = sim->Vessel("Probe");
    VECTOR3 sun{}, origin{};
    v->Global2Local(sim->BodyPosition("Sun"), sun);
    v->Global2Local({0, 0, 0}, origin);
    const double want = SunWingAngle(sun) / kTwoPi, wrong = SunWingAngle(origin) / kTwoPi; // [turn]
    ASSERT_GT(std::fabs(want - wrong), 1e-3) << "the Sun and the origin must be told apart here";
    EXPECT_NEAR(probe_test::Read(*sim).solp.rotate_proc, want, 1e-4);
    sim.reset(); // one simulation at a time
    // And the arms stand at the Sun's distance: 0.5 AU from the Sun itself.
    auto half = ProbeWith("  SOLP 2 1.0000 0 0.0000 0 0.0000\n", {0, 0, -0.5 * kAU});
    half->Step();
    VECTOR3 pos{};
    half->Vessel("Probe")->GetGlobalPos(pos);
    EXPECT_NEAR(half->Vessel("Probe")->GetAnimation(0),
                PanelExtension(length(pos - half->BodyPosition("Sun"))), 1e-12);
    EXPECT_GT(std::fabs(PanelExtension(length(pos)) - 0.5), 1e-3)
        << "the origin would give another extension";
}

TEST(Deployment, WingsTrackTheSunTheShorterWayAndTurnBackBeforeRetracting)
{
    // With the identity attitude the Sun angle about x is atan2(-y, z) of the Sun's local
    // direction: a probe on the global +y axis sees it at a quarter turn, one on -y at
    // three quarters.
    struct Case {
        VECTOR3 rpos;
        double target;    // [turn]
        bool through_one; // the shorter way passes 1 -> 0
        double stow_end;  // the end the wings turn back to
    };
    const Case cases[] = {{{0, kAU, 0}, 0.25, false, 0.0}, {{0, -kAU, 0}, 0.75, true, 1.0}};
    for (const Case &c : cases) {
        auto sim = ProbeWith("  SOLP 2 1.0000 0 0.0000 0 0.0000\n", c.rpos);
        double lowest = 1e9, highest = -1e9;
        bool between = false; // ever on the long way round
        const double t = StepUntil(
            *sim,
            [&] {
                const double r = probe_test::Read(*sim).solp.rotate_proc;
                lowest = std::min(lowest, r);
                highest = std::max(highest, r);
                if (c.through_one ? (r > 0.26 && r < 0.74) : (r > 0.26 && r < 0.99)) between = true;
                return std::fabs(r - c.target) < 1e-9;
            },
            30.0);
        EXPECT_NEAR(t, 0.25 / 0.04, 0.05) << c.target; // 6.25 s at 0.04 turn/s
        EXPECT_FALSE(between) << c.target;
        if (c.through_one) {
            EXPECT_LT(lowest, 0.0); // shown once unwrapped below 0
        }
        sim->StepFor(2.0);
        EXPECT_NEAR(probe_test::Read(*sim).solp.rotate_proc, c.target, 1e-9); // held on the Sun

        // G: the wings turn back to the nearer end first; the extension stays until then.
        sim->PressKey(OAPI_KEY_G);
        const double back = StepUntil(
            *sim, [&] { return probe_test::Read(*sim).solp.panel_status == kPanelRetracting; }, 30.0);
        EXPECT_NEAR(back, 6.25, 0.05) << c.target;
        Lines l = probe_test::Read(*sim);
        EXPECT_EQ(l.solp.rotate_proc, 0.0);
        EXPECT_EQ(l.solp.panel_proc, 1.0);
        const double in = StepUntil(
            *sim, [&] { return probe_test::Read(*sim).solp.panel_status == kPanelStowed; }, 20.0);
        EXPECT_NEAR(in, 10.0, 0.05);
        EXPECT_EQ(probe_test::Read(*sim).solp.panel_proc, 0.0);
    }
}

TEST(Deployment, WingsExactlyOppositeTheSunStayWhereTheyAre)
{
    // d = +pi (probe on +z, the Sun on local -z at a half turn, wings at 0) and d = -pi
    // (probe on -z, the Sun at 0, wings at a half turn): neither way is shorter and the
    // wings hold, through a save and a reload, instead of jumping half a turn.
    struct Case {
        VECTOR3 rpos;
        const char *solp;
        double rotate_proc;
    };
    const Case cases[] = {{{0, 0, kAU}, "  SOLP 2 1.0000 0 0.0000 0 0.0000\n", 0.0},
                          {{0, 0, -kAU}, "  SOLP 2 1.0000 0 0.5000 0 0.0000\n", 0.5}};
    for (const Case &c : cases) {
        std::string saved;
        VECTOR3 wing_tip; // a corner of a wing panel, turned by the rotation
        {
            auto sim = ProbeWith(c.solp, c.rpos);
            wing_tip = sim->AnimatedVertices("Probe", 0, 8).front();
            sim->StepFor(1.0);
            EXPECT_EQ(probe_test::Read(*sim).solp.rotate_proc, c.rotate_proc) << c.rotate_proc;
            EXPECT_LT(length(sim->AnimatedVertices("Probe", 0, 8).front() - wing_tip), 1e-12)
                << c.rotate_proc;
            saved = sim->SaveScenarioText();
        }
        auto again = vantor_test::LoadSim(saved);
        again->StepFor(1.0);
        EXPECT_EQ(probe_test::Read(*again).solp.rotate_proc, c.rotate_proc) << c.rotate_proc;
        EXPECT_LT(length(again->AnimatedVertices("Probe", 0, 8).front() - wing_tip), 1e-12) << c.rotate_proc;
    }
}

TEST(Deployment, BoomAntennasAndCoverEndOut)
{
    auto sim = ProbeWith("", {0, 0, -0.3 * kAU});
    ASSERT_EQ(sim->PressKey(OAPI_KEY_K), 1);
    ASSERT_EQ(sim->PressKey(OAPI_KEY_V), 1);
    double cover = -1, antennas = -1, boom = -1;
    for (int i = 0; i < 700; ++i) {
        sim->Step();
        const Lines l = probe_test::Read(*sim);
        if (cover < 0 && l.ldma.cover_status == kOut) cover = sim->SimTime();
        if (antennas < 0 && l.ldma.antenna_status == kOut) antennas = sim->SimTime();
        if (boom < 0 && l.solp.boom_status == kOut) boom = sim->SimTime();
    }
    EXPECT_NEAR(cover, 1.0, 0.03);
    EXPECT_NEAR(antennas, 2.0, 0.03);
    EXPECT_NEAR(boom, 10.0, 0.03);
    const Lines l = probe_test::Read(*sim);
    EXPECT_EQ(l.solp.boom_proc, 1.0);
    EXPECT_EQ(l.ldma.cover_proc, 1.0);
    EXPECT_EQ(l.ldma.antenna_proc, 1.0);
    // The animations stand at their ends.
    const UINT groups[] = {2, 5, 16, 21, 24};
    std::vector<VECTOR3> flown;
    for (UINT g : groups)
        flown.push_back(sim->AnimatedVertices("Probe", 0, g).front());
    sim.reset(); // one simulation at a time
    auto posed = ProbeWith("  SOLP 0 0 0 0 0 1\n  LDMA 0 1 0 1\n", {0, 0, -0.3 * kAU});
    for (std::size_t i = 0; i < flown.size(); ++i)
        EXPECT_LT(length(flown[i] - posed->AnimatedVertices("Probe", 0, groups[i]).front()), 1e-9)
            << groups[i];
}

TEST(Deployment, RestoredStatesContinue)
{
    struct Case {
        const char *lines;
        double seconds;
        SolpLine solp;
        LdmaLine ldma;
    };
    const Case cases[] = {
        // A deployment whose target is below the restored state ends at once on it.
        {"  SOLP 1 0.8000 0 0 0 0\n",
         0.02,
         {.panel_status = kPanelDeployed,
          .panel_proc = 0.5,
          .spare_status = 0,
          .rotate_proc = 0.0,
          .boom_status = kStowed,
          .boom_proc = 0.0},
         {}},
        // The boom saved halfway goes on from there.
        {"  SOLP 0 0 0 0 1 0.4000\n",
         6.5,
         {.panel_status = kPanelStowed,
          .panel_proc = 0.0,
          .spare_status = 0,
          .rotate_proc = 0.0,
          .boom_status = kOut,
          .boom_proc = 1},
         {}},
        // An animation state past its end ends the motion in the first step.
        {"  LDMA 1 1.5000 1 3.0000\n",
         0.02,
         {},
         {.cover_status = kOut, .cover_proc = 1, .antenna_status = kOut, .antenna_proc = 1}},
        // State 2 leaves an out-of-range state alone (and shows 1).
        {"  LDMA 2 1.5000 0 0\n",
         1.0,
         {},
         {.cover_status = kOut, .cover_proc = 1.5, .antenna_status = kStowed, .antenna_proc = 0.0}},
        // Edited states outside the tables do nothing.
        {"  SOLP 9 0.3000 0 0 5 0.2000\n",
         1.0,
         {.panel_status = 9,
          .panel_proc = 0.3,
          .spare_status = 0,
          .rotate_proc = 0.0,
          .boom_status = 5,
          .boom_proc = 0.2},
         {}},
    };
    for (const Case &c : cases) {
        auto sim = ProbeWith(c.lines, {0, 0, -0.5 * kAU});
        sim->StepFor(c.seconds);
        const Lines l = probe_test::Read(*sim);
        EXPECT_EQ(l.solp, c.solp) << c.lines;
        EXPECT_EQ(l.ldma, c.ldma) << c.lines;
    }
}

// --- Kernels ---------------------------------------------------------------------------

TEST(Deployment, WingDirection)
{
    const double dt = 0.02, band = kTwoPi * 0.04 * dt;
    struct Case {
        double rotate_proc, sun_angle;
        int direction;
    };
    const Case cases[] = {
        {0.0, 0.0, 0},               // on the Sun
        {0.0, 3.141592653589793, 0}, // exactly opposite: d = pi
        {0.5, 0.0, 0},               // d = -pi
        {0.0, 1.0, 1},
        {0.0, 4.0, -1}, // the shorter way
        {0.98, 0.1, 1}, // d about -6.06, below -pi: forward through 1
        {0.25, 1.0, -1},
        {0.0, band * 0.99, 0},
        {0.0, band * 1.01, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WingDirection(c.rotate_proc, c.sun_angle, dt), c.direction)
            << c.rotate_proc << " " << c.sun_angle;
}

TEST(Deployment, TrackingWrapsInItsOwnStep)
{
    double r = 0.98;
    TrackWings(r, 0.1, 0.02);
    EXPECT_NEAR(r, 0.98 + 0.0008, 1e-15);
    r = 1.0004;
    TrackWings(r, 0.1, 0.02); // the wrap takes the step
    EXPECT_NEAR(r, 0.0004, 1e-15);
    r = 0.0;
    TrackWings(r, 0.001, 0.02); // inside the dead band: onto the Sun angle
    EXPECT_EQ(r, 0.001 / kTwoPi);
    r = 0.0;
    TrackWings(r, kTwoPi / 2, 0.02); // exactly opposite: no half-turn jump
    EXPECT_EQ(r, 0.0);
    r = 0.5;
    TrackWings(r, 0.0, 0.02);
    EXPECT_EQ(r, 0.5);
}

TEST(Deployment, WingsBackToTheNearerEnd)
{
    struct Case {
        double rotate_proc;
        int status_after;
        double after;
    };
    const Case cases[] = {{0.3, 4, 0.3 - 0.0008}, {0.0004, 3, 0.0}, {0.5, 4, 0.5 + 0.0008}, {0.9996, 3, 0.0}};
    for (const Case &c : cases) {
        int status = 4;
        double r = c.rotate_proc;
        TurnWingsBack(status, r, 0.02);
        EXPECT_EQ(status, c.status_after) << c.rotate_proc;
        EXPECT_NEAR(r, c.after, 1e-15) << c.rotate_proc;
    }
}

TEST(Deployment, ExtensionClamp)
{
    EXPECT_EQ(PanelExtension(0.0), 0.1);
    EXPECT_EQ(PanelExtension(0.05 * kAU), 0.1);
    EXPECT_DOUBLE_EQ(PanelExtension(0.5 * kAU), 0.5);
    EXPECT_EQ(PanelExtension(3 * kAU), 1.0);
}

} // namespace
