// The frames against the wall clock: fixed frames, a late one not stretched and a machine
// that cannot keep up flying slower than real time rather than in bursts; the real-time
// ratio measured about once a second whatever the warp; the states at display rate.
#pragma once

#include <chrono>
#include <optional>

namespace vantor::serve {

class Pacing {
public:
    using Clock = std::chrono::steady_clock;

    struct Pace {
        double realtime; // frames run over those the wall clock asked for
        bool behind;     // clearly slower than real time
    };

    // The first frame is due at `now`.
    void Start(Clock::time_point now, double frame_s);
    Clock::time_point NextFrame() const { return next_frame_; }
    // After the frame that started at `start` (ran: it advanced the flight): the pace, once
    // a window of a second has closed. A paused flight is on time.
    std::optional<Pace> Measure(Clock::time_point start, bool ran, bool paused);
    // Whether the frame that started at `start` sends a state (at most 60 a second); if so
    // the state counts as sent.
    bool StateDue(Clock::time_point start);
    // The next frame one frame after this one's schedule, or at `now` when that is more than
    // a frame behind.
    void Advance(Clock::time_point now);

private:
    Clock::duration frame_{};
    Clock::time_point next_frame_{}, last_state_{}, window_start_{};
    double window_sim_s_ = 0; // [s] of frames run in the window
    double frame_s_ = 0;
};

} // namespace vantor::serve
