// The early design's deployables as kernels: targets, tracking, the boom and the periscope.
#include <gtest/gtest.h>

#include "early/deployables.h"
#include "early/design_keys.h"

namespace vantor::early {
namespace {

// Drives the early design's motion rules directly on an EarlyState, with no simulator.
// ApplyDesignKey changes the status fields as a key press would, and AdvanceDeployables then moves
// the positions by one time step for a given apparent Sun radius in degrees. All progress lives in
// the state, so each test starts from a fresh one, presses keys before it steps, and reads status
// and position afterwards. Positions are fractions of full travel, and the targets that the arms
// and antennas follow come from the Sun's radius.
EarlyState Fresh()
{
    EarlyState s{};
    s.SetEarlyDefaults();
    return s;
}

struct TargetCase {
    double a_deg;
    double hga, fpi, efant;
};

TEST(EarlyDeployablesKernel, TargetsFollowTheSunsApparentRadius)
{
    // The rows fit straight lines in the radius: 1 - a/14 for the HGA, 1 - a/28 for the FPI and
    // (109 + 4a)/165 for the antennas. At 0.2666 the last gives 110.0664/165 = 0.66707, written
    // here as 0.6671, hence the tolerance of half a unit in the fourth decimal.
    const TargetCase cases[] = {
        {0.2666, 0.981, 0.9905, 0.6671}, // about 1 AU
        {14.0, 0.0, 0.5, 1.0},
        {0.0, 1.0, 1.0, 109.0 / 165.0},
        {30.0, 0.0, 0.0, 1.0},            // the HGA and FPI clamp at 0, the antennas cap at 1
        {-30.0, 1.0, 1.0, -11.0 / 165.0}, // no lower clamp on the antennas
    };
    for (const TargetCase &c : cases) {
        SCOPED_TRACE(c.a_deg);
        EXPECT_NEAR(HgaTarget(c.a_deg), c.hga, 5e-5);
        EXPECT_NEAR(FpiTarget(c.a_deg), c.fpi, 5e-5);
        EXPECT_NEAR(EfantTarget(c.a_deg), c.efant, 5e-5);
    }
}

TEST(EarlyDeployablesKernel, TrackingMovesAtTheRateAndStopsExactlyOnTheTarget)
{
    struct Case {
        double p, target, step, expected;
    };
    // A gap smaller than the step ends on the target: 0.45 + 0.1 would pass 0.5, so the result is
    // 0.5. Without this a position would swing about its target for ever. The last row shows that
    // a negative target is approached like any other.
    const Case cases[] = {
        {0.0, 0.5, 0.1, 0.1}, {0.45, 0.5, 0.1, 0.5}, {0.5, 0.5, 0.1, 0.5},
        {0.9, 0.5, 0.1, 0.8}, {0.55, 0.5, 0.1, 0.5}, {0.3, -0.2, 0.1, 0.2},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(TrackToward(c.p, c.target, c.step), c.expected) << c.p << " -> " << c.target;
}

TEST(EarlyDeployablesKernel, StowedStatesShowNothing)
{
    EarlyState s = Fresh();
    // The radius gives nonzero targets, so it is the stowed status that keeps the animations from
    // being set.
    const AnimationShows shows = AdvanceDeployables(s, 0.2666, 0.1);
    for (bool set : shows.set)
        EXPECT_FALSE(set);
}

TEST(EarlyDeployablesKernel, KDeploysThreeTheBoomEndsAfterTenSecondsTheOthersFollow)
{
    EarlyState s = Fresh();
    ASSERT_EQ(ApplyDesignKey(s, OAPI_KEY_K), 1);
    EXPECT_EQ(s.boom_status, 1);
    EXPECT_EQ(s.efant_status, 1);
    EXPECT_EQ(s.fpi_status, 1);
    const double dt = 0.1;
    int steps = 0;
    // The bound of 1000 steps makes a boom that never finishes fail the checks below instead of
    // hanging the test.
    while (s.boom_status == 1 && steps < 1000) {
        AdvanceDeployables(s, 0.2666, dt);
        ++steps;
    }
    // 0.1 per second: beyond 1 in the 101st step of 0.1 s (about 10 s).
    EXPECT_NEAR(steps * dt, 10.0, 0.15);
    EXPECT_EQ(s.boom_status, 2);
    EXPECT_EQ(s.boom_proc, 1.0);
    // Both have arrived before the boom ends: at 0.01 a step the antennas need 67 steps for 0.667
    // and the FPI 100 steps for 0.9905.
    EXPECT_DOUBLE_EQ(s.efant_proc, EfantTarget(0.2666));
    EXPECT_DOUBLE_EQ(s.fpi_proc, FpiTarget(0.2666));

    // Closer in, the arms fold and the antennas open further, at no more than 0.1/s.
    const AnimationShows shows = AdvanceDeployables(s, 14.0, dt);
    // The target drops to 0.5 at 14 degrees, but one step of 0.1 s at 0.1 per second allows a
    // change of only 0.01.
    EXPECT_NEAR(s.fpi_proc, FpiTarget(0.2666) - 0.01, 1e-12);
    EXPECT_NEAR(s.efant_proc, EfantTarget(0.2666) + 0.01, 1e-12);
    EXPECT_TRUE(shows.set[AnimationShows::kBoom]);
    // A boom that has finished moving is still shown, at its full extension.
    EXPECT_EQ(shows.state[AnimationShows::kBoom], 1.0);
    EXPECT_EQ(s.boom_status, 2);
}

TEST(EarlyDeployablesKernel, HgaFollowsItsTargetBothWays)
{
    EarlyState s = Fresh();
    ASSERT_EQ(ApplyDesignKey(s, OAPI_KEY_G), 1);
    // 200 steps allow a travel of 2.0, far more than the 0.5 needed, so the position has settled
    // on 1 - 7/14.
    for (int i = 0; i < 200; ++i)
        AdvanceDeployables(s, 7.0, 0.1);
    EXPECT_DOUBLE_EQ(s.hga_proc, 0.5);
    for (int i = 0; i < 200; ++i)
        AdvanceDeployables(s, 14.0, 0.1);
    EXPECT_DOUBLE_EQ(s.hga_proc, 0.0);
    // Tracking goes on at position 0: unlike the boom, the HGA has no finished status, and a
    // folded position does not mean stowed.
    EXPECT_EQ(s.hga_status, 1);
    // G on a deployed HGA changes nothing and is still consumed.
    EXPECT_EQ(ApplyDesignKey(s, OAPI_KEY_G), 1);
    EXPECT_EQ(s.hga_status, 1);
}

// Steps the periscope until it leaves `status` (bounded), returning the time spent.
double TimeIn(EarlyState &s, int status, double dt)
{
    double t = 0.0;
    // The step that changes the status is counted too, and a periscope in another status on entry
    // gives 0.
    for (int i = 0; i < 10000 && s.periscope_status == status; ++i) {
        AdvanceDeployables(s, 0.2666, dt);
        t += dt;
    }
    return t;
}

TEST(EarlyDeployablesKernel, PeriscopeRisesDwellsTenSecondsAndLowersItself)
{
    EarlyState s = Fresh();
    const double dt = 0.05;
    ASSERT_EQ(ApplyDesignKey(s, OAPI_KEY_V), 1);
    // Status 1 is rising, 2 raised, 3 lowering and 0 stowed. Two steps of slack allow for rounding
    // in the summed positions and times.
    EXPECT_NEAR(TimeIn(s, 1, dt), 10.0, 2 * dt);
    EXPECT_EQ(s.periscope_proc, 1.0);
    EXPECT_NEAR(TimeIn(s, 2, dt), 10.0, 2 * dt);
    EXPECT_EQ(s.periscope_timer, 0.0);
    EXPECT_NEAR(TimeIn(s, 3, dt), 10.0, 2 * dt);
    EXPECT_EQ(s.periscope_status, 0);
    EXPECT_EQ(s.periscope_proc, 0.0);
}

TEST(EarlyDeployablesKernel, PeriscopeLoweredEarlyKeepsTheElapsedDwell)
{
    EarlyState s = Fresh();
    const double dt = 0.05;
    ApplyDesignKey(s, OAPI_KEY_V);
    TimeIn(s, 1, dt);
    // 80 steps of 0.05 s use up 4 s of the 10 s dwell.
    for (int i = 0; i < 80; ++i) // 4 s raised
        AdvanceDeployables(s, 0.2666, dt);
    ASSERT_EQ(s.periscope_status, 2);
    ApplyDesignKey(s, OAPI_KEY_V);
    EXPECT_EQ(s.periscope_status, 3);
    TimeIn(s, 3, dt);
    ApplyDesignKey(s, OAPI_KEY_V);
    TimeIn(s, 1, dt);
    // Neither the key nor the lowering clears the timer, so the second stay lasts 10 - 4 = 6 s.
    EXPECT_NEAR(TimeIn(s, 2, dt), 6.0, 2 * dt);
}

TEST(EarlyDeployablesKernel, VRulesAreExclusive)
{
    struct Case {
        int before, after;
    };
    // One press makes one change: 0 becomes 1 and does not go on to 3. A positive status, even the
    // unknown 7, becomes 3, while -1 is left alone; the key is consumed in every row.
    const Case cases[] = {{0, 1}, {1, 3}, {2, 3}, {3, 3}, {7, 3}, {-1, -1}};
    for (const Case &c : cases) {
        EarlyState s = Fresh();
        s.periscope_status = c.before;
        EXPECT_EQ(ApplyDesignKey(s, OAPI_KEY_V), 1);
        EXPECT_EQ(s.periscope_status, c.after) << "from " << c.before;
    }
}

TEST(EarlyDeployablesKernel, KStartsOnlyWhatIsStowedAndOtherKeysAreNotTheDesigns)
{
    EarlyState s = Fresh();
    // With the boom out and the FPI already moving, only the antennas are left for K to start.
    s.boom_status = 2;
    s.fpi_status = 1;
    EXPECT_EQ(ApplyDesignKey(s, OAPI_KEY_K), 1);
    EXPECT_EQ(s.boom_status, 2);
    EXPECT_EQ(s.efant_status, 1);
    EXPECT_EQ(s.fpi_status, 1);
    for (DWORD key : {OAPI_KEY_B, OAPI_KEY_J, OAPI_KEY_NUMPAD5}) {
        EarlyState t = Fresh();
        EXPECT_EQ(ApplyDesignKey(t, key), 0);
        // A fresh state has all five statuses at 0, so an ignored key must leave the sum at 0.
        EXPECT_EQ(t.hga_status + t.boom_status + t.fpi_status + t.efant_status + t.periscope_status, 0);
    }
}

} // namespace
} // namespace vantor::early
