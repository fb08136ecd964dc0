// quorvane-local-service: the stand-in News-agent service for running the whole system on one
// machine. Runs until SIGINT or SIGTERM, then shuts down cleanly.
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "options.hpp"
#include "server.hpp"

using namespace quorvane::local_service;

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto options = load_options(args, [](const char* name) { return std::getenv(name); });
    if (!options) {
        std::cerr << "quorvane-local-service: " << options.error().detail << "\n\n" << k_usage;
        return 2;
    }
    if (options->help) {
        std::cout << k_usage;
        return 0;
    }

    // The signals are taken by sigwait below; blocked before any thread starts, so that every
    // thread inherits the mask and none of them is interrupted by them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // Every open update stream keeps a socket, and the usual soft limit of 1,024 descriptors
    // would refuse connections long before the service's own bound on open streams.
    if (rlimit limit{}; getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }

    auto server = Server::create(options->service);
    if (!server) {
        std::cerr << "quorvane-local-service: " << server.error().detail << '\n';
        return 1;
    }
    const auto port = (*server)->start(options->port);
    if (!port) {
        std::cerr << "quorvane-local-service: " << port.error().detail << '\n';
        return port.error().status == 409 ? k_exit_port_in_use : 1;
    }
    std::cout << "quorvane-local-service listening on http://127.0.0.1:" << *port << std::endl;

    int signal = 0;
    sigwait(&signals, &signal);
    (*server)->stop();
    return 0;
}
