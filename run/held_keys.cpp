/*
 * Counts the holders of a key, hold windows and standing keys alike, so that a key stays down
 * until its last holder ends.
 */
#include "run/held_keys.h"

#include "sim/units.h"

namespace vantor::run {

void HeldKeys::Add(double until_s, const std::vector<DWORD> &keys)
{
    for (DWORD k : keys)
        if (count_[k]++ == 0) changed_ = true;
    ends_.push({until_s, keys});
}

void HeldKeys::SetStanding(const std::vector<DWORD> &keys)
{
    for (DWORD k : standing_)
        if (--count_[k] == 0) count_.erase(k);
    standing_ = keys;
    for (DWORD k : standing_)
        ++count_[k];
    // Set even if the same keys return, so the caller has to compare the lists.
    changed_ = true;
}

void HeldKeys::EndBy(double t)
{
    // A hold until 5 s is over for a frame starting at 5 s, even when rounding leaves t slightly
    // below.
    while (!ends_.empty() && t >= ends_.top().until_s - sim::kTimeTolerance) {
        for (DWORD k : ends_.top().keys)
            if (--count_[k] == 0) {
                count_.erase(k);
                changed_ = true;
            }
        ends_.pop();
    }
}

bool HeldKeys::TakeChange(std::vector<DWORD> &keys)
{
    if (!changed_) return false;
    changed_ = false;
    keys.clear();
    for (const auto &[k, n] : count_)
        keys.push_back(k);
    return true;
}

} // namespace vantor::run
