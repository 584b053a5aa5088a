// The simulator's error for input it refuses: a scenario, a module, a mesh, a command.
#pragma once

#include <stdexcept>

namespace vantor::sim {

// Bad input: the message names the file, the line and the value.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vantor::sim
