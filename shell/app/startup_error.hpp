#pragma once

#include <string>

namespace quorvane::shell {

// A failure while the program starts; it ends the process with status 101.
struct StartupError {
    std::string message;
};

}  // namespace quorvane::shell
