// Test harness: a real service on a free loopback port with its own temporary database and web
// folder, driven over HTTP, plus a reader for update streams.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "server.hpp"

namespace quorvane::local_service::testing {

using Json = nlohmann::ordered_json;

// A directory that is removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

void write_file(const std::filesystem::path& file, const std::string& content);

struct HttpReply {
    int status = 0;
    Json body;  // null when the body is empty or not JSON
    std::string text;
    std::string location;
};

// HTTP helpers for a service on a loopback port.
class LocalServiceClient {
public:
    explicit LocalServiceClient(int port = 0) : m_port(port) {}

    [[nodiscard]] int port() const { return m_port; }

    HttpReply request(const std::string& method, const std::string& path,
                      const std::string& token = {}, const std::optional<std::string>& body = {});
    HttpReply get(const std::string& path, const std::string& token = {}) {
        return request("GET", path, token);
    }
    HttpReply post(const std::string& path, const std::string& token, const Json& body) {
        return request("POST", path, token, body.dump());
    }

    // The whole development sign-in over HTTP; returns the access token.
    std::string sign_in(const std::string& login_hint = {});
    // The code that the sign-in page sends to `redirect_uri` for this state.
    std::string authorize(const std::string& redirect_uri, const std::string& state);

    TopicId create(const std::string& token, const Json& body);
    // The tree as "name(children…)" text, which makes order and nesting easy to compare.
    std::string tree_outline(const std::string& token);

protected:
    int m_port;
};

// A service object of its own on a free port, with a temporary database and web folder.
class LocalService : public LocalServiceClient {
public:
    // Fast agent and short keep-alive so that tests run quickly; `tune` may change the config.
    explicit LocalService(const std::function<void(ServiceConfig&)>& tune = {});
    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;
    ~LocalService();

    void restart();  // stops and starts again on the same database
    [[nodiscard]] const std::filesystem::path& database() const { return m_config.database; }
    [[nodiscard]] const std::filesystem::path& web_root() const { return m_web; }

private:
    void start();

    TempDir m_dir;
    std::filesystem::path m_web;
    ServiceConfig m_config;
    std::unique_ptr<Server> m_server;
};

// Reads one update stream on a thread of its own and hands out its events in order. The
// constructor returns once the response has begun.
class StreamReader {
public:
    StreamReader(int port, const std::string& path, const std::string& token);
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;
    ~StreamReader();

    // The next event, or none when the stream has ended or nothing came in time.
    std::optional<Json> next(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Every event up to and including the first of the given type.
    std::vector<Json> until(const std::string& type,
                            std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // True once the response has ended (the events before it stay readable).
    bool ended(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    [[nodiscard]] int status() const { return m_status; }

private:
    httplib::Client m_client;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Json> m_events;
    std::string m_buffer;
    bool m_ended = false;
    bool m_stop = false;
    int m_status = 0;
    std::thread m_thread;
};

}  // namespace quorvane::local_service::testing
