// gnuplot, the plotting program every report and sweep draws with: found on the PATH and run
// on a script in its own folder.
#pragma once

#include <filesystem>

namespace vantor::cli {

// The absolute path of gnuplot found through PATH, or empty.
std::filesystem::path FindGnuplot();

// Runs gnuplot on a script in its own directory (fork and exec with an argument vector,
// no shell). Throws Failure when gnuplot cannot be started or fails.
void RunGnuplot(const std::filesystem::path &gnuplot, const std::filesystem::path &script);

} // namespace vantor::cli
