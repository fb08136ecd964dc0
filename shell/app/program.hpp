// Process entry: assembles the application from its services and compiled-in context, runs
// it, and turns any start-up failure into one message on standard error and status 101.
#pragma once

#include "build_settings.hpp"

namespace quorvane::shell {

inline constexpr int k_startup_failure_status = 101;

int run_program(int argc, char** argv, const BuildSettings& settings);

}  // namespace quorvane::shell
