/*
 * A test harness that runs a real service in a temporary directory and talks to it over loopback
 * HTTP. LocalService builds the directory, writes two start pages, fills in a config and starts
 * the server on a free port; its LocalServiceClient base then sends requests to that port. The
 * client helpers layer on request(): sign_in runs the authorize form and the code exchange, and
 * create and tree_outline check one status and pull out one field. StreamReader reads one
 * streaming response on its own thread and parses its "data: " lines into a queue. Callers wait on
 * that queue through a condition variable.
 */
#include "local_service.hpp"

#include <cstdlib>
#include <fstream>

namespace quorvane::local_service::testing {

// mkdtemp replaces the trailing XXXXXX in place and creates a directory with that unique name.
// That is why a writable buffer, pattern.data(), is passed.
TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-svc-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

// The error_code overload keeps a failed removal from throwing out of the destructor.
TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

// Missing parent folders are created first, so callers can name files several levels deep.
void write_file(const std::filesystem::path& file, const std::string& content) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

// m_web can be built from m_dir here because m_dir is declared first and so is constructed first.
// tune runs after the defaults are set, so it can override any of them before the server starts.
LocalService::LocalService(const std::function<void(ServiceConfig&)>& tune)
    : m_web(m_dir.path() / "web") {
    write_file(m_web / "index.html", "<!doctype html><title>start</title>");
    write_file(m_web / "calendar.html", "<!doctype html><title>calendar</title>");
    m_config.database = m_dir.path() / "data" / "service.db";
    m_config.web_root = m_web;
    m_config.agent_step = std::chrono::milliseconds(5);
    m_config.keep_alive = std::chrono::milliseconds(100);
    if (tune) tune(m_config);
    start();
}

// The server is stopped explicitly while the database and web folder still exist; TempDir,
// declared first, is destroyed last.
LocalService::~LocalService() { m_server.reset(); }

// start(0) lets the server choose a free port. The port it reports goes into m_port, which every
// client helper connects to.
void LocalService::start() {
    auto server = Server::create(m_config);
    if (!server) throw std::runtime_error(server.error().detail);
    m_server = std::move(*server);
    const auto port = m_server->start(0);
    if (!port) throw std::runtime_error(port.error().detail);
    m_port = *port;
}

// The old server is released before the new one opens the same database file. The config is
// unchanged, but the port may differ and is updated by start().
void LocalService::restart() {
    m_server.reset();
    start();
}

// Only transport failures throw; an HTTP error status comes back as a normal reply. The
// Authorization header is added only for a non-empty token, and the JSON content type only when a
// body is given.
HttpReply LocalServiceClient::request(const std::string& method, const std::string& path,
                                      const std::string& token,
                                      const std::optional<std::string>& body) {
    httplib::Client client("127.0.0.1", m_port);
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    httplib::Request req;
    req.method = method;
    req.path = path;
    req.headers = headers;
    if (body) {
        req.body = *body;
        req.set_header("Content-Type", "application/json");
    }
    const auto result = client.send(req);
    if (!result) throw std::runtime_error("request failed: " + httplib::to_string(result.error()));
    // Parsing with exceptions off yields a discarded value for an empty or non-JSON body. It is
    // replaced with null so that callers can test for null.
    HttpReply reply{result->status, Json::parse(result->body, nullptr, false), result->body,
                    result->get_header_value("Location")};
    if (reply.body.is_discarded()) reply.body = nullptr;
    return reply;
}

// Posts the form a sign-in page would submit and expects a 302. The code is the text between
// "code=" and the next "&": "cb?code=abc&state=s" gives "abc". With no "&", find returns npos and
// substr takes the rest.
std::string LocalServiceClient::authorize(const std::string& redirect_uri,
                                          const std::string& state) {
    httplib::Client client("127.0.0.1", m_port);
    const httplib::Params form = {{"client_id", "local-dev"},
                                  {"redirect_uri", redirect_uri},
                                  {"response_type", "code"},
                                  {"scope", "openid email profile"},
                                  {"state", state}};
    const auto result = client.Post("/oauth/authorize", form);
    if (!result || result->status != 302) throw std::runtime_error("authorize refused");
    const auto location = result->get_header_value("Location");
    const auto start = location.find("code=") + 5;
    return location.substr(start, location.find('&', start) - start);
}

// The same authorize step as authorize(), plus an optional login_hint. The code it returns is then
// exchanged at /api/auth/google with the same redirect_uri, and the reply's access_token is
// returned.
std::string LocalServiceClient::sign_in(const std::string& login_hint) {
    httplib::Client client("127.0.0.1", m_port);
    httplib::Params form = {{"client_id", "local-dev"},
                            {"redirect_uri", "http://localhost:3000/auth/callback"},
                            {"response_type", "code"},
                            {"scope", "openid email profile"},
                            {"state", "s"}};
    if (!login_hint.empty()) form.emplace("login_hint", login_hint);
    const auto page = client.Post("/oauth/authorize", form);
    const auto location = page->get_header_value("Location");
    const auto start = location.find("code=") + 5;
    const auto code = location.substr(start, location.find('&', start) - start);
    const auto reply =
        post("/api/auth/google", {},
             {{"code", code}, {"redirect_uri", "http://localhost:3000/auth/callback"}});
    if (reply.status != 200) throw std::runtime_error("exchange refused: " + reply.text);
    return reply.body["access_token"].get<std::string>();
}

// A created topic must come back with 201; any other status throws with the reply text.
TopicId LocalServiceClient::create(const std::string& token, const Json& body) {
    const auto reply = post("/api/topics", token, body);
    if (reply.status != 201) throw std::runtime_error("create refused: " + reply.text);
    return reply.body["id"].get<TopicId>();
}

namespace {

// Siblings are joined by spaces, and children follow their parent in parentheses, recursively. For
// example, [{a, children:[{b},{c}]}, {d}] gives "a(b c) d".
std::string outline(const Json& nodes) {
    std::string text;
    for (const auto& node : nodes) {
        if (!text.empty()) text += ' ';
        text += node["name"].get<std::string>();
        if (node.contains("children")) text += "(" + outline(node["children"]) + ")";
    }
    return text;
}

}  // namespace

std::string LocalServiceClient::tree_outline(const std::string& token) {
    const auto reply = get("/api/tree", token);
    if (reply.status != 200) throw std::runtime_error("tree refused: " + reply.text);
    return outline(reply.body["roots"]);
}

// The worker thread runs one GET. The response handler records the status, and the content
// receiver appends bytes to m_buffer and takes out each complete line. A partial line stays
// buffered until the next chunk completes it. Either callback returning false, once m_stop is set,
// aborts the transfer.
StreamReader::StreamReader(int port, const std::string& path, const std::string& token)
    : m_client("127.0.0.1", port) {
    m_client.set_read_timeout(std::chrono::seconds(5));
    m_thread = std::thread([this, path, token] {
        const httplib::Headers headers = {{"Authorization", "Bearer " + token}};
        const auto result = m_client.Get(
            path, headers,
            [this](const httplib::Response& response) {
                std::scoped_lock lock(m_mutex);
                m_status = response.status;
                m_changed.notify_all();
                return !m_stop;
            },
            [this](const char* data, std::size_t size) {
                std::scoped_lock lock(m_mutex);
                m_buffer.append(data, size);
                for (auto end = m_buffer.find('\n'); end != std::string::npos;
                     end = m_buffer.find('\n')) {
                    const auto line = m_buffer.substr(0, end);
                    m_buffer.erase(0, end + 1);
                    // Only "data: " lines become events; every other line, including blank
                    // separators, is dropped.
                    if (line.starts_with("data: ")) m_events.push_back(Json::parse(line.substr(6)));
                }
                m_changed.notify_all();
                return !m_stop;
            });
        std::scoped_lock lock(m_mutex);
        // If the response handler never ran, the status is taken from the finished result. m_ended
        // is set in every case, so waiters wake even when the request failed.
        if (result && m_status == 0) m_status = result->status;
        m_ended = true;
        m_changed.notify_all();
    });
    // The service subscribes before it answers, so once the status is in no event can be missed.
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_status != 0 || m_ended; });
}

// m_stop is set under the lock so the callbacks see it on their next chunk. m_client.stop() then
// breaks a read that is blocked waiting for data, and only then can the thread be joined.
StreamReader::~StreamReader() {
    {
        std::scoped_lock lock(m_mutex);
        m_stop = true;
    }
    m_client.stop();
    m_thread.join();
}

// Events that arrived before the end stay readable: nullopt comes only when the queue is empty,
// whether from a timeout or from the end of the stream.
std::optional<Json> StreamReader::next(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, timeout, [&] { return !m_events.empty() || m_ended; });
    if (m_events.empty()) return std::nullopt;
    auto event = std::move(m_events.front());
    m_events.pop_front();
    return event;
}

// The time left is recomputed on every pass. Once the deadline has passed it is zero or negative,
// so next() does not wait and returns only what is already queued. The event of the wanted type is
// included before the loop stops.
std::vector<Json> StreamReader::until(const std::string& type, std::chrono::milliseconds timeout) {
    std::vector<Json> events;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (auto event = next(std::chrono::duration_cast<std::chrono::milliseconds>(
               deadline - std::chrono::steady_clock::now()))) {
        events.push_back(*event);
        if ((*event)["type"] == type) break;
    }
    return events;
}

bool StreamReader::ended(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_ended; });
}

}  // namespace quorvane::local_service::testing
