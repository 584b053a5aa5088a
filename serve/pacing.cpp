#include "serve/pacing.h"

namespace vantor::serve {

namespace {

constexpr double kDisplayRate = 60;   // [states/s] at most
constexpr double kStateSlack = 0.002; // [s] a state early by this much still goes
constexpr double kWindow = 1.0;       // [s] of wall time per real-time measurement
constexpr double kBehind = 0.95;      // below this ratio the flight is behind

Pacing::Clock::duration Seconds(double s)
{
    return std::chrono::duration_cast<Pacing::Clock::duration>(std::chrono::duration<double>(s));
}

} // namespace

void Pacing::Start(Clock::time_point now, double frame_s)
{
    frame_s_ = frame_s;
    frame_ = Seconds(frame_s);
    next_frame_ = window_start_ = now;
    last_state_ = {};
    window_sim_s_ = 0;
}

std::optional<Pacing::Pace> Pacing::Measure(Clock::time_point start, bool ran, bool paused)
{
    const double wall = std::chrono::duration<double>(start - window_start_).count();
    if (ran) window_sim_s_ += frame_s_;
    if (wall < kWindow) return std::nullopt;
    const double ratio = paused ? 1.0 : window_sim_s_ / wall;
    window_start_ = start;
    window_sim_s_ = 0;
    return Pace{ratio, ratio < kBehind};
}

bool Pacing::StateDue(Clock::time_point start)
{
    if (start - last_state_ < Seconds(1.0 / kDisplayRate - kStateSlack)) return false;
    last_state_ = start;
    return true;
}

void Pacing::Advance(Clock::time_point now)
{
    next_frame_ += frame_;
    if (now > next_frame_ + frame_) next_frame_ = now;
}

} // namespace vantor::serve
