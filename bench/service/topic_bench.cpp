// Time to the whole reply of a Topic with a large feed: writes one Topic with ITEMS feed items
// (two sources, a tag, about 300 bytes of text each, as the UI benchmark's generator makes them)
// straight into the service's database, then times `GET /api/topics/{id}` over one kept-alive
// loopback connection, from the request to the last byte of the body. Its floor: the same bytes
// as a file of the service's web folder, which costs the HTTP exchange, the loopback and the
// client's reading, without the database or the JSON.
//
// usage: topic_bench PORT DATABASE WEB_DIR [ITEMS=5000] [RUNS=50] [SAVE_BODY_TO]
#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "sign_in.hpp"

namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// The same address is used to sign in and to look up the user row in seed, so sign-in has to
// happen first.
constexpr const char* k_email = "bench-topic@example.com";

void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
}

// Returns the new Topic's id.
sqlite3_int64 seed(sqlite3* db, int items) {
    auto run = [&](const char* sql) {
        check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db);
    };
    // One handle is reused for three statements, each finalized before the next prepare.
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT id FROM users WHERE email = ?", -1, &statement, nullptr),
          db);
    sqlite3_bind_text(statement, 1, k_email, -1, SQLITE_STATIC);
    if (sqlite3_step(statement) != SQLITE_ROW) throw std::runtime_error("no bench user");
    const auto user = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);

    run("BEGIN");
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO topics (user_id, position, name, summary) "
                             "VALUES (?, 100, 'Big feed', 'A Topic with a large feed.')",
                             -1, &statement, nullptr),
          db);
    sqlite3_bind_int64(statement, 1, user);
    check(sqlite3_step(statement), db);
    sqlite3_finalize(statement);
    // The new Topic's rowid, taken before the feed-item inserts change the last rowid.
    const auto topic = sqlite3_last_insert_rowid(db);

    check(sqlite3_prepare_v2(db,
                             "INSERT INTO feed_items (topic_id, published_at, title, summary, "
                             "sources, tags) VALUES (?, ?, ?, ?, ?, ?)",
                             -1, &statement, nullptr),
          db);
    // Wall-clock seconds since the epoch, so the newest item is current. The clock type is chosen
    // because steady_clock has no fixed epoch.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    constexpr int k_domains = 40;
    for (int i = 0; i < items; ++i) {
        // (7i+3) mod 40 never equals i mod 40, because 6i ≡ 37 (mod 40) has no solution for even
        // 6i. So each item names two distinct sites: i=0 gives site0 and site3, i=1 gives site1
        // and site10.
        const auto domain = "site" + std::to_string(i % k_domains) + ".example.com";
        const auto second = "site" + std::to_string((i * 7 + 3) % k_domains) + ".example.com";
        const auto n = std::to_string(i + 1);
        const auto title = "Headline number " + n + " about the subject of the day";
        const auto summary = "A summary of item " + n +
                             ": two sentences of text that the feed clamps to two lines when "
                             "they run long. Sites " +
                             domain + " and " + second + " report on it.";
        // The first source carries url and domain, the second only a url.
        const auto sources =
            Json::array(
                {{{"url", "https://" + domain + "/news/" + std::to_string(i)}, {"domain", domain}},
                 {{"url", "https://" + second + "/story/" + std::to_string(i)}}})
                .dump();
        const auto tags =
            Json::array({{{"label", i % 2 ? "Policy" : "Research"}, {"color", "blue"}}}).dump();
        sqlite3_bind_int64(statement, 1, topic);
        // Each item is ten minutes older than the one before. 5000 items span 4999 × 600 s, about
        // 34.7 days.
        sqlite3_bind_int64(statement, 2, now - i * 600);
        sqlite3_bind_text(statement, 3, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 4, summary.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 5, sources.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 6, tags.c_str(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(statement), db);
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    run("COMMIT");
    return topic;
}

// Result of time_requests: the kept times and the body of the last reply, whose size print_row
// reports.
struct Timed {
    std::vector<double> ms;  // sorted
    std::string body;        // of the last request
};

// Times RUNS requests of `path` after one unrecorded, which warms the caches.
Timed time_requests(httplib::Client& client, const std::string& path,
                    const httplib::Headers& headers, int runs) {
    Timed timed;
    // Runs RUNS+1 requests and drops the first time. Any failed request throws rather than skewing
    // the numbers.
    for (int run = 0; run <= runs; ++run) {
        const auto start = Clock::now();
        const auto reply = client.Get(path, headers);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!reply || reply->status != 200) throw std::runtime_error("GET " + path + " failed");
        if (run > 0) timed.ms.push_back(ms);
        // Moving the body avoids a copy per run; each run overwrites the previous body.
        timed.body = std::move(reply->body);
    }
    std::ranges::sort(timed.ms);
    return timed;
}

double percentile(const std::vector<double>& sorted, int p) {
    // Takes the element at size·p/100, clamped to the last one. With 50 times, p50 is index 25 and
    // p95 is index 47.
    return sorted[std::min(sorted.size() - 1, sorted.size() * static_cast<std::size_t>(p) / 100)];
}

void print_row(const std::string& label, const Timed& timed) {
    // front() and back() are the min and max because the times were sorted in time_requests.
    std::printf("%-30s %8zu %6zu %9.2f %9.2f %9.2f %9.2f\n", label.c_str(), timed.body.size(),
                timed.ms.size(), timed.ms.front(), percentile(timed.ms, 50),
                percentile(timed.ms, 95), timed.ms.back());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: topic_bench PORT DATABASE WEB_DIR [ITEMS] [RUNS] [SAVE_BODY_TO]\n");
        return 2;
    }
    const int port = std::stoi(argv[1]);
    const std::string web_dir = argv[3];
    const int items = argc > 4 ? std::stoi(argv[4]) : 5'000;
    const int runs = argc > 5 ? std::stoi(argv[5]) : 50;

    const auto token = bench::sign_in(port, k_email);
    sqlite3* db = nullptr;
    if (sqlite3_open(argv[2], &db) != SQLITE_OK) throw std::runtime_error("cannot open database");
    sqlite3_busy_timeout(db, 10'000);
    // Each run inserts a fresh Topic; the returned id is used in the request path.
    const auto topic = seed(db, items);
    // Closes the connection before any request, so this process holds no database handle while the
    // service is timed.
    sqlite3_close(db);

    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    const auto reply = time_requests(client, "/api/topics/" + std::to_string(topic),
                                     {{"Authorization", "Bearer " + token}}, runs);
    // at() throws if "news" is missing. The count check ensures the timed reply really carried
    // every seeded item.
    const auto shown = Json::parse(reply.body).at("news").size();
    if (shown != static_cast<std::size_t>(items)) {
        std::fprintf(stderr, "the Topic shows %zu items, not %d\n", shown, items);
        return 1;
    }
    if (argc > 6) std::ofstream(argv[6], std::ios::binary) << reply.body;
    // Writes the exact same bytes into the web folder, so the floor request returns a body of
    // identical size.
    std::ofstream(web_dir + "/topic.json", std::ios::binary) << reply.body;
    // Uses the same kept-alive connection but sends no Authorization header.
    const auto floor = time_requests(client, "/topic.json", {}, runs);

    std::printf("%-30s %8s %6s %9s %9s %9s %9s\n", "reply", "bytes", "runs", "min ms", "p50 ms",
                "p95 ms", "max ms");
    print_row("Topic of " + std::to_string(items) + " items", reply);
    print_row("floor: same bytes from a file", floor);
    // For example, medians of 12.0 ms and 3.0 ms print 4.00.
    std::printf("ratio of medians: %.2f\n", percentile(reply.ms, 50) / percentile(floor.ms, 50));
    return 0;
}
