// Time and the frame: the frame length and time acceleration, and one frame over every
// vessel in its order (held keys to the focus, pre-steps, advance, the bodies and each
// vessel's reference body, post-steps, observers), each loop prefetching the vessels ahead.
// A vessel's advance itself is dynamics.cpp's.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/src/internal.h"

namespace vantor::sim {

using detail::VesselRec;

namespace {

// With thousands of vessels each frame loop takes every vessel's record and module
// object from memory; asking for those a few vessels ahead while this one is stepped
// keeps the loop from waiting on each in turn. The record comes first, since the module
// object, the animation states and the tanks are found through it.
constexpr size_t kRecordAhead = 8, kObjectAhead = 4;
constexpr size_t kCacheLine = 64;
constexpr size_t kRecordBytes = 6 * kCacheLine; // the part of a record a frame reads
constexpr size_t kObjectBytes = 8 * kCacheLine; // of a module object, at most
constexpr size_t kAnimationBytes = 8 * kCacheLine;

void PrefetchBytes(const void *p, size_t bytes)
{
    const char *c = static_cast<const char *>(p);
    for (size_t at = 0; at < bytes; at += kCacheLine)
        __builtin_prefetch(c + at);
    if (bytes > 0) __builtin_prefetch(c + bytes - 1); // an unaligned start spans one more
}

void PrefetchAhead(const std::vector<std::unique_ptr<VesselRec>> &vessels, size_t i)
{
    if (i + kRecordAhead < vessels.size()) PrefetchBytes(vessels[i + kRecordAhead].get(), kRecordBytes);
    if (i + kObjectAhead < vessels.size()) {
        const VesselRec &v = *vessels[i + kObjectAhead];
        PrefetchBytes(v.iface, kObjectBytes);
        PrefetchBytes(v.animations.data(),
                      std::min(v.animations.size() * sizeof(detail::Animation), kAnimationBytes));
        if (!v.tanks.empty()) PrefetchBytes(&v.tanks.front(), sizeof(detail::Tank));
    }
}

} // namespace

void Simulation::SetFrameLength(double seconds)
{
    if (!(seconds > 0) || !std::isfinite(seconds))
        throw Error("frame length must be positive, got " + std::to_string(seconds));
    impl_->time.frame_s = seconds;
}

void Simulation::SetTimeAcceleration(double warp)
{
    if (!(warp > 0) || !std::isfinite(warp))
        throw Error("time acceleration must be positive, got " + std::to_string(warp));
    impl_->time.warp = warp;
}

double Simulation::FrameLength() const
{
    return impl_->time.frame_s;
}
double Simulation::TimeAcceleration() const
{
    return impl_->time.warp;
}
double Simulation::SimTime() const
{
    return impl_->t_s;
}
double Simulation::Mjd() const
{
    return impl_->Mjd();
}

void Simulation::SetMjd(double mjd)
{
    Impl &s = *impl_;
    // Vessels keep their position relative to their reference body.
    std::vector<std::pair<VECTOR3, VECTOR3>> rel;
    for (auto &v : s.vessels)
        rel.emplace_back(v->pos - v->ref->pos, v->vel - v->ref->vel);
    s.mjd0 = mjd - s.t_s / 86400.0;
    s.UpdateBodies();
    for (size_t i = 0; i < s.vessels.size(); ++i) {
        s.vessels[i]->pos = s.vessels[i]->ref->pos + rel[i].first;
        s.vessels[i]->vel = s.vessels[i]->ref->vel + rel[i].second;
    }
}

void Simulation::Step()
{
    Impl &s = *impl_;
    const double dt = s.time.frame_s * s.time.warp;
    s.simstep_s = dt;
    const double t0 = s.t_s, mjd_start = s.Mjd();

    if (s.focus != nullptr && s.focus->iface != nullptr && s.focus->iface->Version() >= 1) {
        std::array<char, 256> k = s.held;
        static_cast<VESSEL2 *>(s.focus->iface)->clbkConsumeDirectKey(k.data());
    }
    // Index loops: callbacks may create vessels; a new one joins from the next phase on.
    const size_t n_pre = s.vessels.size();
    for (size_t i = 0; i < n_pre && i < s.vessels.size(); ++i) {
        PrefetchAhead(s.vessels, i);
        VESSEL *iface = s.vessels[i]->iface;
        if (iface->Version() >= 1) static_cast<VESSEL2 *>(iface)->clbkPreStep(t0, dt, mjd_start);
    }
    for (size_t i = 0; i < s.vessels.size(); ++i) {
        PrefetchAhead(s.vessels, i);
        s.Advance(*s.vessels[i], dt);
    }
    s.t_s = t0 + dt;
    s.UpdateBodies();
    s.FollowInfluence();
    const double mjd_end = s.Mjd();
    const size_t n_post = s.vessels.size();
    for (size_t i = 0; i < n_post && i < s.vessels.size(); ++i) {
        PrefetchAhead(s.vessels, i);
        VESSEL *iface = s.vessels[i]->iface;
        if (iface->Version() >= 1) static_cast<VESSEL2 *>(iface)->clbkPostStep(s.t_s, dt, mjd_end);
    }
    for (FrameObserver *o : s.observers)
        o->OnFrame();
}

void Simulation::StepFor(double seconds)
{
    const double end = impl_->t_s + seconds;
    while (impl_->t_s < end - kTimeTolerance)
        Step();
}

void Simulation::AddObserver(FrameObserver *observer)
{
    if (observer != nullptr) impl_->observers.push_back(observer);
}

} // namespace vantor::sim
