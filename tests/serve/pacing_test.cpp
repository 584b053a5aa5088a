// The frames' schedule, the real-time ratio and the display rate, on a clock the test sets.
#include <gtest/gtest.h>

#include "serve/pacing.h"

namespace {
using vantor::serve::Pacing;
using Clock = Pacing::Clock;

const Clock::time_point kT0 = Clock::time_point(std::chrono::seconds(1000));

Clock::time_point At(double s)
{
    return kT0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

TEST(Pacing, FramesKeepTheirScheduleAndOneFarBehindStartsAgainFromNow)
{
    Pacing p;
    p.Start(At(0), 0.02);
    EXPECT_EQ(p.NextFrame(), At(0));
    p.Advance(At(0.005)); // on time
    EXPECT_EQ(p.NextFrame(), At(0.02));
    p.Advance(At(0.055)); // late, by less than a frame past the next: that one comes at once
    EXPECT_EQ(p.NextFrame(), At(0.04));
    p.Advance(At(0.2)); // far behind: no burst of frames to catch up
    EXPECT_EQ(p.NextFrame(), At(0.2));
    p.Advance(At(0.2));
    EXPECT_EQ(p.NextFrame(), At(0.22));
}

TEST(Pacing, RealTimeIsTheFlightRunOverTheWallTimeOfASecond)
{
    struct Case {
        int ran; // of the 100 frames of 10 ms wall, those that ran (0.02 s each)
        bool paused;
        double realtime;
        bool behind;
    };
    const Case cases[] = {
        {50, false, 1.0, false},
        {48, false, 0.96, false},
        {25, false, 0.5, true},
        {0, true, 1.0, false}, // paused: on time, whatever ran
    };
    for (const Case &c : cases) {
        Pacing p;
        p.Start(At(0), 0.02);
        for (int k = 0; k < 100; ++k)
            ASSERT_FALSE(p.Measure(At(0.01 * k), k < c.ran, c.paused)) << "a window closed early at " << k;
        const auto pace = p.Measure(At(1.0), false, c.paused);
        ASSERT_TRUE(pace) << c.ran;
        EXPECT_NEAR(pace->realtime, c.realtime, 1e-9) << c.ran;
        EXPECT_EQ(pace->behind, c.behind) << c.ran;
        // The next window starts empty.
        EXPECT_FALSE(p.Measure(At(1.5), true, false));
        EXPECT_NEAR(p.Measure(At(2.0), true, false)->realtime, 0.04, 1e-9);
    }
}

TEST(Pacing, StatesGoOutAtMostSixtyASecond)
{
    struct Case {
        double frame_s;
        int every; // a state every this many frames
    };
    const Case cases[] = {{0.02, 1}, {1.0 / 60, 1}, {0.01, 2}, {0.005, 3}};
    for (const Case &c : cases) {
        Pacing p;
        p.Start(At(0), c.frame_s);
        for (int k = 0; k < 60; ++k)
            EXPECT_EQ(p.StateDue(At(c.frame_s * k)), k % c.every == 0) << c.frame_s << " frame " << k;
    }
}

} // namespace
