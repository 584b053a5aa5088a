// vantor-sim serve: its options on the command line and the run until a signal.
#pragma once

#include <iosfwd>
#include <memory>

namespace CLI {
class App;
}

namespace vantor::serve {

struct ServeCommand;

// Adds the "serve" subcommand to app; the result runs it once app has parsed.
class ServeSubcommand {
public:
    explicit ServeSubcommand(CLI::App &app);
    ~ServeSubcommand();
    bool Parsed() const;
    // Exit status: 0, 2 for bad input (nothing served), 1 for a failure while serving,
    // 128+N when stopped by signal N.
    int Run(std::ostream &out, std::ostream &err) const;

private:
    std::unique_ptr<ServeCommand> cmd_;
};

} // namespace vantor::serve
