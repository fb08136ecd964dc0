// The command line.
#include "options.hpp"

#include <gtest/gtest.h>

#include <map>

#include "local_service.hpp"

namespace quorvane::local_service::testing {
namespace {

Result<Options> parse(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    return parse_options(args, [&env](const char* name) -> const char* {
        const auto found = env.find(name);
        return found == env.end() ? nullptr : found->second.c_str();
    });
}

TEST(Options, DefaultsAndTheDatabaseLocation) {
    const auto plain = parse({}, {{"HOME", "/home/u"}});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->port, 3000);
    EXPECT_EQ(plain->service.app_url, "http://localhost:3000");
    EXPECT_FALSE(plain->service.web_root);
    EXPECT_EQ(plain->service.database, "/home/u/.local/share/quorvane-local-service/service.db");

    const auto xdg = parse({}, {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/data"}});
    EXPECT_EQ(xdg->service.database, "/data/quorvane-local-service/service.db");
    // A relative XDG_DATA_HOME is invalid and ignored.
    const auto relative = parse({}, {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "data"}});
    EXPECT_EQ(relative->service.database, "/home/u/.local/share/quorvane-local-service/service.db");
}

TEST(Options, ReadsEveryOption) {
    TempDir web;
    const auto options = parse({"--port", "0", "--db", "/tmp/x.db", "--web", web.path().string(),
                                "--agent-speed", "fast", "--app-url", "http://localhost:5173/"});
    ASSERT_TRUE(options) << options.error().detail;
    EXPECT_EQ(options->port, 0);
    EXPECT_EQ(options->service.database, "/tmp/x.db");
    EXPECT_EQ(options->service.web_root, web.path());
    EXPECT_LT(options->service.agent_step, parse({"--agent-speed", "normal"})->service.agent_step);
    EXPECT_EQ(options->service.app_url, "http://localhost:5173");
}

TEST(Options, ReadsTheWebAgentsOptions) {
    TempDir dir;
    const auto feeds = dir.path() / "feeds.opml";
    write_file(feeds, "<opml/>");
    const auto options =
        parse({"--agent", "web", "--search-url", "https://a.example/?q={query}", "--search-url",
               "https://b.example/s/{query}", "--feeds", feeds.string(), "--rescan-hours", "1.5",
               "--allow-private-sources"});
    ASSERT_TRUE(options) << options.error().detail;
    EXPECT_EQ(options->service.agent, AgentKind::web);
    const auto& web = options->service.web_agent;
    EXPECT_EQ(web.search_urls, (std::vector<std::string>{"https://a.example/?q={query}",
                                                         "https://b.example/s/{query}"}));
    EXPECT_EQ(web.feeds_file, feeds);
    EXPECT_EQ(web.rescan_every, std::chrono::minutes(90));
    EXPECT_TRUE(web.fetch.allow_private);

    const auto plain = parse({});
    EXPECT_EQ(plain->service.agent, AgentKind::simulated);
    EXPECT_EQ(plain->service.web_agent.rescan_every, std::chrono::hours(6));
    EXPECT_FALSE(plain->service.web_agent.fetch.allow_private);
}

TEST(Options, RefusesBadOptions) {
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--port", "-1"},
                                               {"--port", "65536"},
                                               {"--port", "12ab"},
                                               {"--db"},
                                               {"--db", ""},
                                               {"--agent-speed", "turbo"},
                                               {"--app-url", "localhost:3000"},
                                               {"--web", "/no/such/dir"},
                                               {"--agent", "clever"},
                                               {"--agent", "web"},
                                               {"--search-url", "ftp://x/{query}"},
                                               {"--search-url", "https://x/"},
                                               {"--feeds", "/no/such/file"},
                                               {"--rescan-hours", "0"},
                                               {"--rescan-hours", "soon"},
                                               {"extra"}}) {
        SCOPED_TRACE(args.front());
        const auto options = parse(args);
        ASSERT_FALSE(options);
        EXPECT_FALSE(options.error().detail.empty());
    }
}

}  // namespace
}  // namespace quorvane::local_service::testing
