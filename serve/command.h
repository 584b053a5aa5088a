// vantor-sim serve: its options on the command line and the run until a signal.
#pragma once

#include <memory>

#include "cli/subcommand.h"

namespace vantor::serve {

// Adds the "serve" subcommand to app. Its exit status: 0, 2 for bad input (nothing served),
// 1 for a failure while serving, 128+N when stopped by signal N.
std::unique_ptr<cli::Subcommand> AddServeCommand(CLI::App &app);

} // namespace vantor::serve
