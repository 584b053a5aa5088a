// gnuplot, the plotting program every report and sweep draws with: found on the PATH and run
// on a script in its own folder.
#pragma once

#include <filesystem>
#include <vector>

namespace vantor::cli {

// The absolute path of gnuplot found through PATH, or empty.
std::filesystem::path FindGnuplot();

// Runs gnuplot on a script in its own directory (fork and exec with an argument vector,
// no shell). Throws Failure when gnuplot cannot be started or fails.
void RunGnuplot(const std::filesystem::path &gnuplot, const std::filesystem::path &script);

// Each script in turn; a signal between two stops them (Stopped), and gnuplot failing because
// the same signal reached it counts as that stop.
void RunGnuplotScripts(const std::filesystem::path &gnuplot,
                       const std::vector<std::filesystem::path> &scripts);

} // namespace vantor::cli
