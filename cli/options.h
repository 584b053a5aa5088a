// What the subcommands' option parsers share: checks whose messages read as the command's
// own, and the diagnosis of a word the command line does not know.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace vantor::cli {

// A whole number of at least `min`: "--jobs: 0 is not a number of at least 1".
CLI::Validator AtLeast(long min);

// For a command line the parser refused: the subcommand or option it does not know, the
// nearest one it knows and the --help to read; empty when no such word is to blame.
std::string UnknownWord(const CLI::App &app, int argc, const char *const *argv);

} // namespace vantor::cli
