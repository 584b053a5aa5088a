// The progress bar of long runs.
#pragma once

#include <string_view>

namespace vantor::cli {

// A one-line bar on stderr, shown only once a run has taken a while and only on a terminal.
class ProgressBar {
public:
    explicit ProgressBar(bool enabled);
    ~ProgressBar();
    bool Due() const; // an Update now would redraw
    void Update(double fraction, std::string_view label);
    void Clear(); // before other output to stderr

private:
    bool enabled_;
    bool shown_ = false;
    double start_s_, last_s_ = -1; // [s] wall clock
};

} // namespace vantor::cli
