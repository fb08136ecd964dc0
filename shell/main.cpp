/*
 * Hands the compiled-in build settings to run_program and exits with its status.
 */
#include "build_settings.hpp"
#include "program.hpp"

int main(int argc, char** argv) {
    return quorvane::shell::run_program(argc, argv, quorvane::shell::k_build_settings);
}
