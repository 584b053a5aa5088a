// How every subcommand ends: its exit statuses, the two kinds of error it throws, the stop by a
// signal, and the one place that turns what a subcommand throws into its message and status.
#pragma once

#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>

#include "sim/simulation.h"

namespace vantor::cli {

// 0 success, 1 a failure while running, 2 input refused with nothing written; 128 + N when
// stopped by signal N.
inline constexpr int kExitOk = 0, kExitFailure = 1, kExitRefused = 2;

// Input refused (exit status 2): the simulator's own error for scenarios, modules and meshes,
// and every front end's for its options and files.
using Refused = sim::Error;

// A failure while running (exit status 1): a write that fails, a state that is not finite,
// the plotting program failing. Not a kind of Refused: a caller that refuses input never
// takes a failure for it.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "SIGINT", "SIGTERM", "SIGHUP", else "signal N".
std::string SignalName(int signo);

// Stopped by signal N between frames (exit status 128 + N). The message is "stopped by
// SIGINT" followed by `detail` (" at t = 12 s after 600 frames; nothing saved").
class Stopped : public std::runtime_error {
public:
    Stopped(int signo, std::string_view detail);
    int Signal() const { return signo_; }
    // What follows "stopped by SIGINT".
    const std::string &Detail() const { return detail_; }

private:
    int signo_;
    std::string detail_;
};

// Runs a subcommand and maps what it throws to one line on err ("vantor-sim: " and the
// message, then what `after` says, such as "; the previous report is left as it was") and to
// the exit status.
int Guarded(std::ostream &err, const std::function<int()> &body,
            const std::function<std::string()> &after = nullptr);

} // namespace vantor::cli
