#include "server.hpp"

#include <iostream>

#include "http_util.hpp"
#include "schema.hpp"

namespace quorvane::local_service {
namespace {

// Every open update stream holds a worker thread for as long as it is open, so the pool is
// sized for many open pages rather than for CPU cores.
constexpr std::size_t http_threads = 64;

}  // namespace

Result<std::unique_ptr<Server>> Server::create(ServiceConfig config) {
    try {
        if (const auto parent = config.database.parent_path(); !parent.empty()) {
            std::filesystem::create_directories(parent);
        }
        auto db = Database::open(config.database);
        prepare_schema(db);
    } catch (const std::exception& error) {
        return fail(500,
                    "Cannot open the database " + config.database.string() + ": " + error.what());
    }
    return std::unique_ptr<Server>(new Server(std::move(config)));
}

Server::Server(ServiceConfig config) : m_services(std::move(config)) {
    m_http.new_task_queue = [] { return new httplib::ThreadPool(http_threads); };
    // Small JSON answers on kept-alive connections would otherwise wait for delayed ACKs.
    m_http.set_tcp_nodelay(true);
    m_http.set_exception_handler(
        [](const httplib::Request& req, httplib::Response& res, std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                std::cerr << req.method << ' ' << req.path << " failed: " << e.what() << '\n';
            } catch (...) {
                std::cerr << req.method << ' ' << req.path << " failed\n";
            }
            send_error(res, {500, "Internal server error"});
        });
    add_auth_routes(m_http, m_services);
    add_api_routes(m_http, m_services);
    add_web_routes(m_http, m_services);
}

Server::~Server() { stop(); }

Result<int> Server::start(int port) {
    const int bound = port == 0 ? m_http.bind_to_any_port("127.0.0.1")
                                : (m_http.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound < 0) return fail(500, "Cannot listen on 127.0.0.1:" + std::to_string(port));
    m_listener = std::thread([this] { m_http.listen_after_bind(); });
    // stop() before the listener runs would be lost; wait until it does.
    while (!m_http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bound;
}

void Server::stop() {
    m_services.hub.shutdown();
    m_services.agent.shutdown();
    m_http.stop();
    if (m_listener.joinable()) m_listener.join();
}

}  // namespace quorvane::local_service
