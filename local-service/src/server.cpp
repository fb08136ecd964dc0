#include "server.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "connection_threads.hpp"
#include "http_util.hpp"
#include "schema.hpp"

namespace quorvane::local_service {
namespace {

// Connections beyond the most update streams that may be open at once: plain requests always
// find a thread, however many pages are open.
constexpr std::size_t k_request_threads = 64;
// Threads kept ready between bursts of connections.
constexpr std::size_t k_kept_threads = 8;

// Whether binding the loopback port fails because something listens on it. The library does not
// keep the reason of its own failed bind, so this asks again.
bool port_in_use(int port) {
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    if (sock < 0) return false;
    const int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool in_use =
        bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
        errno == EADDRINUSE;
    close(sock);
    return in_use;
}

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
    m_http.new_task_queue = [this] {
        return new ConnectionThreads(m_services.config.max_streams + k_request_threads,
                                     k_kept_threads);
    };
    // Small JSON answers on kept-alive connections would otherwise wait for delayed ACKs.
    m_http.set_tcp_nodelay(true);
    // The library's default also sets SO_REUSEPORT, which lets a second service listen on the
    // same port and take half of the connections, each with its own database. SO_REUSEADDR alone
    // still allows a quick restart while old connections linger in TIME_WAIT.
    m_http.set_socket_options([this](socket_t sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        m_listening = sock;
    });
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
    add_favicon_route(m_http);
    add_web_routes(m_http, m_services);
}

Server::~Server() { stop(); }

Result<int> Server::start(int port) {
    const int bound = port == 0 ? m_http.bind_to_any_port("127.0.0.1")
                                : (m_http.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound < 0 && port != 0 && port_in_use(port)) {
        return fail(409, "port " + std::to_string(port) +
                             " on 127.0.0.1 is already in use (is another quorvane-local-service "
                             "running?)");
    }
    if (bound < 0) return fail(500, "Cannot listen on 127.0.0.1:" + std::to_string(port));
    // The library listens with a backlog of 5: a burst of new connections (a page opening many
    // streams, clients reconnecting together) then loses connection requests, and each one lost
    // costs its client a second or more before it tries again. Listening again only resizes the
    // queue.
    listen(m_listening, SOMAXCONN);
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
