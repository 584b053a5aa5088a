// The keys held in the keyboard state of each frame: the script's hold windows and its
// standing `held` keys, counted per key.
#pragma once

#include <functional>
#include <map>
#include <queue>
#include <vector>

#include "OrbiterAPI.h"

namespace vantor::run {

// A count per key and the holds by their end, so that a frame only ends the holds due and
// its cost does not grow with the number of holds.
class HeldKeys {
public:
    // `keys` held in the frames that start before until_s.
    void Add(double until_s, const std::vector<DWORD> &keys);
    // The keys of a held command: in force from now until the next one replaces them.
    void SetStanding(const std::vector<DWORD> &keys);
    // Ends the holds whose window is over for a frame starting at t.
    void EndBy(double t);
    // The keys held now, when that may differ from the last call.
    bool TakeChange(std::vector<DWORD> &keys);

private:
    struct Hold {
        double until_s; // [s] frames starting before this see the keys
        std::vector<DWORD> keys;
        bool operator>(const Hold &o) const { return until_s > o.until_s; }
    };
    std::priority_queue<Hold, std::vector<Hold>, std::greater<>> ends_;
    std::map<DWORD, long> count_; // holds (and the standing keys) in force per key
    std::vector<DWORD> standing_;
    bool changed_ = false;
};

} // namespace vantor::run
