// Search latency of the local service: seeds two users with ITEMS feed items each (plus articles
// and conversations) straight into the service's database, then times `GET /api/search` for the
// first user over HTTP, for queries from very common to matching nothing.
//
// usage: search_bench PORT DATABASE [ITEMS=10000] [RUNS=30]
#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "sign_in.hpp"

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

int port = 0;

// Treats SQLITE_OK, SQLITE_DONE and SQLITE_ROW all as success, so one helper can wrap both
// prepare/exec results and step results; any other code throws with the connection's last error
// message.
void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
}

// Words of news text: a few very common ones and a long tail, drawn with Zipf-like weights.
class Words {
public:
    Words() {
        const char* syllables[] = {"ba", "ke",  "lo",  "mi",   "nu",  "ra",  "si",  "to",  "ve",
                                   "zo", "dri", "pla", "stro", "qua", "fen", "gor", "hul", "jin"};
        for (const char* a : syllables) {
            for (const char* b : syllables) {
                for (const char* c : {"", "n", "s", "ter", "lin"}) {
                    m_words.push_back(std::string(a) + b + c);
                }
            }
        }
        std::vector<double> weights;
        // Weight 1/(rank+1) makes rank 0 about 1/H(1620) ≈ 1/7.97 ≈ 12.5% of all drawn words,
        // while rank 1500 gets roughly one draw in twelve thousand.
        for (std::size_t i = 0; i < m_words.size(); ++i) weights.push_back(1.0 / double(i + 1));
        m_pick = std::discrete_distribution<std::size_t>(weights.begin(), weights.end());
    }
    std::string text(std::mt19937& random, int count) {
        std::string out;
        for (int i = 0; i < count; ++i) out += (i ? " " : "") + m_words[m_pick(random)];
        return out;
    }
    // Uses at(), so a rank past 1619 throws instead of reading out of range.
    const std::string& word(std::size_t rank) const { return m_words.at(rank); }

private:
    std::vector<std::string> m_words;
    std::discrete_distribution<std::size_t> m_pick;
};

// Writes topics, feed items, articles and messages for the user of `email`. That user row must
// already exist, which is why main signs both addresses in before seeding.
void seed(sqlite3* db, const std::string& email, int items, Words& words, std::mt19937& random) {
    auto run = [&](const std::string& sql) {
        check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db);
    };
    sqlite3_stmt* user = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT id FROM users WHERE email = ?", -1, &user, nullptr), db);
    sqlite3_bind_text(user, 1, email.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(user) != SQLITE_ROW) throw std::runtime_error("no user " + email);
    const auto user_id = sqlite3_column_int64(user, 0);
    sqlite3_finalize(user);

    // All inserts share one transaction; without it SQLite would commit, and sync, each row on its
    // own.
    run("BEGIN");
    constexpr int k_topics = 20;
    std::vector<sqlite3_int64> topics;
    // Twenty extra topics at positions 100 to 119, each named with the email and its index plus
    // two random words.
    for (int t = 0; t < k_topics; ++t) {
        run("INSERT INTO topics (user_id, position, name) VALUES (" + std::to_string(user_id) +
            ", " + std::to_string(100 + t) + ", 'Bench " + email + " " + std::to_string(t) + " " +
            words.text(random, 2) + "')");
        // Read right after each insert, before any other insert can change the last rowid.
        topics.push_back(sqlite3_last_insert_rowid(db));
    }
    sqlite3_stmt* item = nullptr;
    sqlite3_stmt* article = nullptr;
    sqlite3_stmt* message = nullptr;
    check(sqlite3_prepare_v2(
              db,
              "INSERT INTO feed_items (topic_id, published_at, title, summary, sources) "
              "VALUES (?, ?, ?, ?, ?)",
              -1, &item, nullptr),
          db);
    check(sqlite3_prepare_v2(
              db,
              "INSERT INTO articles (topic_id, feed_item_id, url, canonical_url, title, "
              "text, fetched_at) VALUES (?, ?, ?, ?, ?, ?, 0)",
              -1, &article, nullptr),
          db);
    check(sqlite3_prepare_v2(db, "INSERT INTO messages (topic_id, role, content) VALUES (?, ?, ?)",
                             -1, &message, nullptr),
          db);
    for (int i = 0; i < items; ++i) {
        // Items go round-robin over the topics: item 0 goes to topic 0, item 21 to topic 1.
        const auto topic = topics[static_cast<std::size_t>(i % k_topics)];
        const auto url = "https://news.example/" + email + "/" + std::to_string(i);
        const auto title = words.text(random, 8);
        const auto sources = Json::array({{{"url", url}}}).dump();
        const auto summary = words.text(random, 25);
        sqlite3_bind_int64(item, 1, topic);
        // Each item gets a distinct publish time, one step later than the item before it.
        sqlite3_bind_int64(item, 2, 1'700'000'000 + i);
        sqlite3_bind_text(item, 3, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(item, 4, summary.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(item, 5, sources.c_str(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(item), db);
        sqlite3_reset(item);
        // One item in five has its article stored; one in ten a chat message about it.
        if (i % 5 == 0) {
            const auto text = words.text(random, 400);
            sqlite3_bind_int64(article, 1, topic);
            // Still the rowid of the feed item inserted just above, because the article insert
            // comes after it. Moving this block before that insert would link the article to the
            // wrong row.
            sqlite3_bind_int64(article, 2, sqlite3_last_insert_rowid(db));
            sqlite3_bind_text(article, 3, url.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(article, 4, url.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(article, 5, title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(article, 6, text.c_str(), -1, SQLITE_TRANSIENT);
            check(sqlite3_step(article), db);
            sqlite3_reset(article);
        }
        if (i % 10 == 0) {
            const auto text = words.text(random, 60);
            sqlite3_bind_int64(message, 1, topic);
            // Among every tenth item, multiples of 20 get "user" and the others "assistant": i=0
            // user, i=10 assistant, i=20 user. SQLITE_STATIC is enough here because the strings
            // are literals.
            sqlite3_bind_text(message, 2, i % 20 == 0 ? "user" : "assistant", -1, SQLITE_STATIC);
            sqlite3_bind_text(message, 3, text.c_str(), -1, SQLITE_TRANSIENT);
            check(sqlite3_step(message), db);
            sqlite3_reset(message);
        }
    }
    sqlite3_finalize(item);
    sqlite3_finalize(article);
    sqlite3_finalize(message);
    run("COMMIT");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: search_bench PORT DATABASE [ITEMS] [RUNS]\n");
        return 2;
    }
    // std::stoi throws on a non-numeric argument, which ends the program.
    port = std::stoi(argv[1]);
    const int items = argc > 3 ? std::stoi(argv[3]) : 10'000;
    const int runs = argc > 4 ? std::stoi(argv[4]) : 30;

    // Only the reader's token is used for searching. The other user is seeded with the same
    // vocabulary, so the search runs over a database where another user's rows match the same
    // words.
    const auto token = bench::sign_in(port, "bench-reader@example.com");
    bench::sign_in(port, "bench-other@example.com");
    Words words;
    // A fixed seed makes the engine's sequence repeat from run to run.
    std::mt19937 random(7);
    sqlite3* db = nullptr;
    if (sqlite3_open(argv[2], &db) != SQLITE_OK) throw std::runtime_error("cannot open database");
    // While the running service holds a lock, waits up to 10 s instead of failing at once with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db, 10'000);
    const auto seeding = Clock::now();
    seed(db, "bench-reader@example.com", items, words, random);
    seed(db, "bench-other@example.com", items, words, random);
    sqlite3_close(db);
    std::printf("seeded 2 users x %d items (+%d articles, +%d messages each) in %.1f s\n", items,
                items / 5, items / 10,
                std::chrono::duration<double>(Clock::now() - seeding).count());

    // From the word order above: "baba", "babater", "baban bake", the prefix "bab", and rank 1500.
    // With 10000 items, rank 1500 gets only about a hundred occurrences per user.
    const std::vector<std::pair<std::string, std::string>> queries = {
        {"most common word", words.word(0)},
        {"common word", words.word(3)},
        {"two words", words.word(1) + " " + words.word(5)},
        {"prefix, 3 letters", words.word(2).substr(0, 3)},
        {"rare word", words.word(1500)},
        {"no match", "zzzzqx"},
        {"FTS5 syntax typed", "\"market\" OR NEAR(a b) title:x *"},
    };
    httplib::Client client("127.0.0.1", port);
    // One reused connection keeps TCP connect time out of each measurement.
    client.set_keep_alive(true);
    const httplib::Headers headers = {{"Authorization", "Bearer " + token}};
    std::printf("%-22s %8s %9s %9s %9s\n", "query", "results", "p50 ms", "p95 ms", "max ms");
    for (const auto& [label, query] : queries) {
        std::vector<double> times;
        std::size_t found = 0;
        // Runs RUNS+1 requests per query; the first is measured but not kept.
        for (int run = 0; run <= runs; ++run) {
            const auto start = Clock::now();
            // Percent-encodes the query, so the quotes, spaces, colon and asterisk of the syntax
            // query reach the service intact.
            const auto reply = client.Get(
                "/api/search?q=" + httplib::detail::encode_query_param(query) + "&limit=50",
                headers);
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (!reply || reply->status != 200) {
                std::fprintf(stderr, "%s: search failed\n", label.c_str());
                return 1;
            }
            // Counts the top-level entries of the parsed reply. Only the last run's count is
            // printed.
            found = Json::parse(reply->body).size();
            if (run > 0) times.push_back(ms);  // the first one warms the page cache
        }
        std::ranges::sort(times);
        // With 30 kept times, p50 is index 15, p95 is index min(29, 28) = 28, and max is index 29.
        std::printf("%-22s %8zu %9.2f %9.2f %9.2f\n", label.c_str(), found, times[times.size() / 2],
                    times[std::min(times.size() - 1, times.size() * 95 / 100)], times.back());
    }
    return 0;
}
