// A whole web-agent run over a fixture web on loopback: a news search listing 30 articles on
// two host names, each a news page with its boilerplate, read, folded, summarised and stored.
// Prints each run's wall time, with the one-request-a-second pace per host and without it (the
// agent's own work).
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "news_pages.hpp"
#include "schema.hpp"
#include "web_agent.hpp"

using namespace quorvane::local_service;
using quorvane::bench::article_page;

namespace {

constexpr int k_articles = 30;

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    httplib::Server web;
    web.Get("/robots.txt", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("User-agent: *\nDisallow: /private/\n", "text/plain");
    });
    web.Get(R"(/news/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(article_page(std::stoi(req.matches[1])), "text/html; charset=utf-8");
    });
    const int port = web.bind_to_any_port("127.0.0.1");
    web.Get("/search", [port](const httplib::Request&, httplib::Response& res) {
        std::vector<std::string> links;
        for (int i = 0; i < k_articles; ++i) {
            const std::string host = i % 2 == 0 ? "127.0.0.1" : "localhost";
            links.push_back("http://" + host + ":" + std::to_string(port) + "/news/" +
                            std::to_string(i));
        }
        res.set_content(quorvane::bench::search_feed(links), "application/rss+xml");
    });
    std::thread server([&] { web.listen_after_bind(); });
    while (!web.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    char pattern[] = "/tmp/quorvane-agent-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::filesystem::path dir = pattern;
    auto db = Database::open(dir / "bench.db");
    prepare_schema(db);
    db.run("INSERT INTO users (email, name) VALUES ('bench@example.org', 'Bench')");
    const auto user = db.last_insert_id();
    EventHub hub(16);

    for (const auto paced : {true, false}) {
        WebAgentConfig config;
        config.search_urls = {"http://127.0.0.1:" + std::to_string(port) + "/search?q={query}"};
        config.fetch.allow_private = true;
        if (!paced) config.fetch.host_interval = std::chrono::milliseconds(0);
        const auto researcher = make_web_researcher(config);
        std::vector<double> seconds;
        for (int run = 0; run < runs; ++run) {
            // A new Topic each time, so that every run reads all 30 articles.
            db.run("INSERT INTO topics (user_id, position, name) VALUES (?, ?, ?)", user, run,
                   "tidal power " + std::to_string(run) + (paced ? " paced" : ""));
            const AgentRun agent_run{db.last_insert_id(), RunKind::research, "tidal power",
                                     "bench"};
            std::stop_source stop;
            RunContext ctx{db, hub, stop.get_token()};
            const auto start = std::chrono::steady_clock::now();
            researcher->research(agent_run, ctx);
            seconds.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            auto stored =
                db.query("SELECT COUNT(*) FROM articles WHERE topic_id = ?", agent_run.topic);
            stored.step();
            std::printf("%s run %d: %.2f s, %lld articles stored\n", paced ? "paced" : "unpaced",
                        run + 1, seconds.back(), static_cast<long long>(stored.int64(0)));
        }
        std::ranges::sort(seconds);
        std::printf(
            "| web agent run, %d articles, %s | median %.2f s | min %.2f s | max %.2f s |\n",
            k_articles, paced ? "1 request/s per host" : "no pace", seconds[seconds.size() / 2],
            seconds.front(), seconds.back());
    }
    web.stop();
    server.join();
    std::filesystem::remove_all(dir);
    return 0;
}
