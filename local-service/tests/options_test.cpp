// The command line.
#include "options.hpp"

#include <gtest/gtest.h>

#include <map>

#include "local_service.hpp"

namespace quorvane::local_service::testing {
namespace {

// The default empty map sets no variables at all, not even HOME, so each test lists exactly the
// environment it depends on.
Result<Options> parse(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    return parse_options(args, [&env](const char* name) -> const char* {
        const auto found = env.find(name);
        return found == env.end() ? nullptr : found->second.c_str();
    });
}

// With no options, the port is 3000, app_url follows from that port, no web root is set, and the
// database lies under HOME's ".local/share".
TEST(Options, DefaultsAndTheDatabaseLocation) {
    const auto plain = parse({}, {{"HOME", "/home/u"}});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->port, 3000);
    EXPECT_EQ(plain->service.app_url, "http://localhost:3000");
    EXPECT_FALSE(plain->service.web_root);
    EXPECT_EQ(plain->service.database, "/home/u/.local/share/quorvane-local-service/service.db");

    // An absolute XDG_DATA_HOME takes the place of HOME/.local/share: "/data" gives
    // "/data/quorvane-local-service/service.db".
    const auto xdg = parse({}, {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/data"}});
    EXPECT_EQ(xdg->service.database, "/data/quorvane-local-service/service.db");
    // A relative XDG_DATA_HOME is invalid and ignored.
    const auto relative = parse({}, {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "data"}});
    EXPECT_EQ(relative->service.database, "/home/u/.local/share/quorvane-local-service/service.db");
}

// --web must name a directory that exists (see the refused "/no/such/dir"), hence the temporary
// one. Port 0 is within the accepted range.
TEST(Options, ReadsEveryOption) {
    TempDir web;
    const auto options = parse({"--port", "0", "--db", "/tmp/x.db", "--web", web.path().string(),
                                "--agent-speed", "fast", "--app-url", "http://localhost:5173/"});
    ASSERT_TRUE(options) << options.error().detail;
    EXPECT_EQ(options->port, 0);
    EXPECT_EQ(options->service.database, "/tmp/x.db");
    EXPECT_EQ(options->service.web_root, web.path());
    // Only the order of the step lengths is fixed: the step for "fast" is shorter than the one for
    // "normal".
    EXPECT_LT(options->service.agent_step, parse({"--agent-speed", "normal"})->service.agent_step);
    EXPECT_EQ(options->service.app_url, "http://localhost:5173");
}

TEST(Options, ReadsTheWebAgentsOptions) {
    TempDir dir;
    // --feeds is refused when its file does not exist, so one is written first; its content is not
    // checked here.
    const auto feeds = dir.path() / "feeds.opml";
    write_file(feeds, "<opml/>");
    // --search-url may be given more than once, and each value is added in order. --rescan-hours
    // takes fractions. --allow-private-sources is a flag that takes no value.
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
    // 1.5 hours is kept as 90 minutes.
    EXPECT_EQ(web.rescan_every, std::chrono::minutes(90));
    EXPECT_TRUE(web.fetch.allow_private);

    // Without these options, the agent is the simulated one, it rescans every 6 hours and private
    // sources are off.
    const auto plain = parse({});
    EXPECT_EQ(plain->service.agent, AgentKind::simulated);
    EXPECT_EQ(plain->service.web_agent.rescan_every, std::chrono::hours(6));
    EXPECT_FALSE(plain->service.web_agent.fetch.allow_private);
}

// Each list must be refused with a non-empty message. The port must lie in 0 to 65535 with no
// trailing characters. --db needs a non-empty value. URLs need a scheme. A search URL must also
// contain "{query}", and "ftp" is refused. --agent web is refused alone, though accepted above
// with search URLs and feeds. A model URL alone is refused. The key cannot be given on the command
// line at all. --settings needs a value.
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
                                               {"extra"},
                                               {"--model-url", "localhost:8080"},
                                               {"--model-url", "http://m/v1"},
                                               {"--model-key-file", "/k"},
                                               {"--model-max-tokens", "0"},
                                               {"--model-parallel", "0"},
                                               {"--model-parallel", "x"},
                                               {"--model-key", "sk-1"},
                                               {"--settings"}}) {
        // Only the first argument is traced, which is enough to tell the cases apart.
        SCOPED_TRACE(args.front());
        const auto options = parse(args);
        ASSERT_FALSE(options);
        EXPECT_FALSE(options.error().detail.empty());
    }
}

}  // namespace
}  // namespace quorvane::local_service::testing

namespace quorvane::local_service::testing {
namespace {

// Unlike parse, load goes through load_options, which also reads a settings file, so these tests
// can check how a file and the command line combine.
Result<Options> load(std::vector<std::string> args, std::map<std::string, std::string> env) {
    return load_options(args, [&env](const char* name) -> const char* {
        const auto found = env.find(name);
        return found == env.end() ? nullptr : found->second.c_str();
    });
}

// The key file is made readable by its owner only, because the key loader refuses files that the
// group or others can read.
TEST(Options, ReadsTheModelsSettings) {
    TempDir dir;
    write_file(dir.path() / "key", "sk-from-file\n");
    std::filesystem::permissions(dir.path() / "key", std::filesystem::perms::owner_read);
    const auto options = parse(
        {"--model-url", "https://models.example/v1", "--model", "m-7b", "--model-key-file",
         (dir.path() / "key").string(), "--model-max-tokens", "5000", "--model-parallel", "2"},
        {{"QUORVANE_MODEL_KEY", "sk-from-env"}});
    ASSERT_TRUE(options) << options.error().detail;
    const auto& model = options->service.model;
    EXPECT_TRUE(model.configured());
    EXPECT_EQ(model.url, "https://models.example/v1");
    EXPECT_EQ(model.name, "m-7b");
    EXPECT_EQ(model.key.reveal(), "sk-from-file");  // the named file wins over the environment
    EXPECT_EQ(model.max_tokens_per_run, 5000);
    EXPECT_EQ(model.parallel, 2);

    // With no key file named, the key comes from QUORVANE_MODEL_KEY, and the defaults are 20000
    // tokens per run and one request at a time.
    const auto defaults = parse({"--model-url", "http://127.0.0.1:8080/v1", "--model", "m"},
                                {{"QUORVANE_MODEL_KEY", "sk-from-env"}});
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->service.model.key.reveal(), "sk-from-env");
    EXPECT_EQ(defaults->service.model.max_tokens_per_run, 20000);
    EXPECT_EQ(defaults->service.model.parallel, 1);
    // Without --model-url the model counts as not configured.
    EXPECT_FALSE(parse({})->service.model.configured());
}

// The default file is found at XDG_CONFIG_HOME/quorvane-local-service/settings.ini. Its keys are
// the option names without "--", lines starting with "#" are skipped, and the keys sit under
// [service].
TEST(Options, TheSettingsFileSetsOptionsThatTheCommandLineOverrides) {
    TempDir config;
    write_file(config.path() / "quorvane-local-service" / "settings.ini",
               "# set once\n[service]\nport=4000\ndb=/data/a.db\nmodel-url=http://m/v1\n"
               "model=from-file\nmodel-parallel=2\n");
    const std::map<std::string, std::string> env = {{"XDG_CONFIG_HOME", config.path().string()}};

    const auto from_file = load({}, env);
    ASSERT_TRUE(from_file) << from_file.error().detail;
    EXPECT_EQ(from_file->port, 4000);
    EXPECT_EQ(from_file->service.database, "/data/a.db");
    EXPECT_EQ(from_file->service.model.name, "from-file");
    EXPECT_EQ(from_file->service.model.parallel, 2);

    // The command line overrides option by option: the port and model name change, while the model
    // URL still comes from the file.
    const auto overridden = load({"--port", "0", "--model", "from-command-line"}, env);
    ASSERT_TRUE(overridden) << overridden.error().detail;
    EXPECT_EQ(overridden->port, 0);
    EXPECT_EQ(overridden->service.model.name, "from-command-line");
    EXPECT_EQ(overridden->service.model.url, "http://m/v1");

    // --settings names another file; the default one is then not read.
    write_file(config.path() / "other.ini", "[service]\nport=5000\n");
    // The model is not configured here because other.ini sets only a port, which shows that
    // settings.ini was not read.
    const auto other = load({"--settings", (config.path() / "other.ini").string()}, env);
    ASSERT_TRUE(other) << other.error().detail;
    EXPECT_EQ(other->port, 5000);
    EXPECT_FALSE(other->service.model.configured());

    // Lists and flags: the command line's values replace all of the file's.
    write_file(config.path() / "web.ini",
               "[service]\nagent=web\nallow-private-sources=true\n"
               "search-url=https://a.example/?q={query};https://b.example/?q={query}\n");
    // In a file, list values are separated by ";", so this line gives two search URLs, and a flag
    // is written as "=true".
    const auto web = load({"--settings", (config.path() / "web.ini").string()}, env);
    ASSERT_TRUE(web) << web.error().detail;
    EXPECT_EQ(web->service.web_agent.search_urls.size(), 2u);
    EXPECT_TRUE(web->service.web_agent.fetch.allow_private);
    // One --search-url on the command line replaces both of the file's URLs instead of being added
    // to them.
    const auto replaced = load({"--settings", (config.path() / "web.ini").string(), "--search-url",
                                "https://c.example/?q={query}"},
                               env);
    ASSERT_TRUE(replaced) << replaced.error().detail;
    EXPECT_EQ(replaced->service.web_agent.search_urls,
              std::vector<std::string>{"https://c.example/?q={query}"});

    // Without the file, or without a home to find it in, the defaults hold.
    EXPECT_EQ(load({}, {{"HOME", (config.path() / "nobody").string()}})->port, 3000);
    // With no HOME and no XDG_CONFIG_HOME there is nowhere to look for the file, and loading still
    // succeeds with the defaults.
    EXPECT_EQ(load({}, {})->port, 3000);
}

// Every error must start with the file's path. A key written in the file must be refused without
// its value appearing in the message.
TEST(Options, RefusesABadSettingsFileNamingIt) {
    TempDir dir;
    // A value out of range gets the same message as on the command line. Unknown keys are reported
    // as "--name". model-key is not accepted in a file either. Only the [service] group is known,
    // and a key before any group is refused. The check that --model-url needs --model also applies
    // to values from a file.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[service]\nport=70000\n", "--port needs a number"},
        {"[service]\ncolour=blue\n", "unknown option \"--colour\""},
        {"[service]\nmodel-key=sk-in-the-clear\n", "unknown option \"--model-key\""},
        {"[other]\nport=1\n", "unknown group [other]"},
        {"port=1\n", "settings.ini"},
        {"[service]\nmodel-url=http://m/v1\n", "--model-url needs --model"},
    };
    const auto file = dir.path() / "settings.ini";
    for (const auto& [content, error] : cases) {
        SCOPED_TRACE(content);
        write_file(file, content);
        const auto options = load({"--settings", file.string()}, {});
        ASSERT_FALSE(options);
        EXPECT_TRUE(options.error().detail.starts_with(file.string())) << options.error().detail;
        EXPECT_NE(options.error().detail.find(error), std::string::npos) << options.error().detail;
        EXPECT_EQ(options.error().detail.find("sk-in-the-clear"), std::string::npos);
    }
    // A file named with --settings must exist, unlike the default file, whose absence only leaves
    // the defaults in place.
    const auto missing = load({"--settings", (dir.path() / "none.ini").string()}, {});
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().detail.find("does not exist"), std::string::npos);
}

}  // namespace
}  // namespace quorvane::local_service::testing
