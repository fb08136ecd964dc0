// The local News-agent service: the API, the development sign-in, the simulated agent and the
// web build, served on the loopback interface only.
#pragma once

#include <memory>
#include <thread>

#include "services.hpp"

namespace quorvane::local_service {

class Server {
public:
    // Opens (or creates) the database; fails when it cannot be used.
    static Result<std::unique_ptr<Server>> create(ServiceConfig config);

    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    ~Server();

    // Binds 127.0.0.1:`port` (0 picks a free port) and serves on a thread of its own; returns
    // the bound port once the server accepts connections.
    Result<int> start(int port);

    // Ends the update streams, stops the agent and the listener, and joins every thread.
    void stop();

private:
    explicit Server(ServiceConfig config);

    Services m_services;
    httplib::Server m_http;
    socket_t m_listening = INVALID_SOCKET;
    std::thread m_listener;
};

}  // namespace quorvane::local_service
