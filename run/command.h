// vantor-sim run and vantor-sim list: their options on the command line.
#pragma once

#include <memory>

#include "cli/subcommand.h"

namespace vantor::run {

// run: a named scenario flown as its options say, or a report folder written by the mission
// report (the bundled mission when no scenario is named).
std::unique_ptr<cli::Subcommand> AddRunCommand(CLI::App &app);
// list: the bundled scenarios with their descriptions.
std::unique_ptr<cli::Subcommand> AddListCommand(CLI::App &app);

} // namespace vantor::run
