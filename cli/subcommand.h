// A subcommand of vantor-sim (run, list, sweep, serve): it adds itself and its options to the
// command line, and runs once the line has been parsed. main only dispatches to them.
#pragma once

#include <iosfwd>

namespace CLI {
class App;
}

namespace vantor::cli {

class Subcommand {
public:
    virtual ~Subcommand() = default;
    // This subcommand was the one named on the command line.
    virtual bool Parsed() const = 0;
    // Checks what the parser cannot (throwing Refused), then runs. Returns the exit status;
    // what it throws is mapped to one by Guarded (cli/exit.h).
    virtual int Run(std::ostream &out, std::ostream &err) = 0;
};

} // namespace vantor::cli
