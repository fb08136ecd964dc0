// The fetcher's rules: which addresses count as public, what robots.txt allows, and the limits
// of one fetch, against a server of our own on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

#include "fetch/fetcher.hpp"
#include "fetch/robots.hpp"

namespace quorvane::local_service::fetch {
namespace {

// Builds a socket address from text, treating any text with a colon as IPv6. The zeroed storage
// leaves the port and other fields at zero. A parse failure only marks the test failed, and the
// zeroed address is still judged.
bool public_address(const std::string& text) {
    sockaddr_storage storage{};
    if (text.find(':') != std::string::npos) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
        v6->sin6_family = AF_INET6;
        EXPECT_EQ(inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr), 1) << text;
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
        v4->sin_family = AF_INET;
        EXPECT_EQ(inet_pton(AF_INET, text.c_str(), &v4->sin_addr), 1) << text;
    }
    return is_public_address(reinterpret_cast<const sockaddr*>(&storage));
}

TEST(FetchAddresses, OnlyPublicAddressesArePublic) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"93.184.216.34", true},
        {"8.8.8.8", true},
        {"127.0.0.1", false},
        {"127.255.0.9", false},
        {"10.1.2.3", false},
        {"172.16.0.1", false},
        {"172.31.255.255", false},
        {"172.32.0.1", true},
        {"192.168.1.1", false},
        {"169.254.169.254", false},  // cloud metadata
        {"100.64.0.1", false},
        {"0.0.0.0", false},
        {"224.0.0.1", false},
        {"255.255.255.255", false},
        {"2606:2800:220:1:248:1893:25c8:1946", true},
        {"::", false},
        {"::1", false},
        {"fe80::1", false},
        {"fc00::1", false},
        {"fd12:3456::1", false},
        {"ff02::1", false},
        {"::ffff:127.0.0.1", false},
        {"::ffff:10.0.0.1", false},
        {"::ffff:93.184.216.34", true},
        {"64:ff9b::7f00:1", false},  // NAT64 of 127.0.0.1
        {"::127.0.0.1", false},
    };
    for (const auto& [address, expected] : cases) {
        EXPECT_EQ(public_address(address), expected) << address;
    }
}

TEST(Robots, TheGroupForUsOrForEveryoneAndTheLongestMatch) {
    const std::string text =
        "# comments and odd spacing are fine\n"
        "User-agent: SomeOtherBot\n"
        "Disallow: /\n"
        "\n"
        "User-agent: *\n"
        "Disallow: /private/\n"
        "Allow: /private/press/\n"
        "Disallow: /*.pdf$\n"
        "Disallow: /search*q=\n"
        "Disallow:\n";
    // The agent name is matched without regard to case, as the all-capitals group further down
    // shows.
    const auto rules = RobotsRules::parse(text, "Quorvane");
    // "*" matches any run of characters and "$" ties the pattern to the end of the path. The bare
    // "Disallow:" at the end of the group bars nothing. The SomeOtherBot group is never consulted.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"/", true},
        {"/news/a", true},
        {"/private/memo", false},
        {"/private/press/release", true},  // the longer Allow wins
        {"/files/report.pdf", false},
        {"/files/report.pdf?download=1", true},  // "$" anchors at the end
        {"/search?page=2&q=tide", false},
        {"/search", true},
    };
    for (const auto& [path, allowed] : cases) EXPECT_EQ(rules.allows(path), allowed) << path;

    // A group that names us replaces the "*" group, also when it allows everything.
    const auto ours = RobotsRules::parse(
        "User-agent: *\nDisallow: /\n\nUser-agent: other\nUser-agent: quorvane\nDisallow:\n",
        "Quorvane");
    // The group naming "other" and "quorvane" shares one rule set; its empty Disallow lets
    // everything through even though the "*" group bars "/".
    EXPECT_TRUE(ours.allows("/news/a"));
    const auto barred = RobotsRules::parse("user-agent: QUORVANE\ndisallow: /news\n", "Quorvane");
    EXPECT_FALSE(barred.allows("/news/a"));
    EXPECT_TRUE(barred.allows("/about"));
    // Equal lengths: Allow.
    EXPECT_TRUE(
        RobotsRules::parse("User-agent: *\nDisallow: /a\nAllow: /a\n", "Quorvane").allows("/a"));
    // disallow_all bars every path, and a default-constructed rule set allows every path.
    EXPECT_FALSE(RobotsRules::disallow_all().allows("/anything"));
    EXPECT_TRUE(RobotsRules().allows("/anything"));
}

// Two thousand stars before "x$", tested against five thousand letters with no x. A matcher that
// backtracks through every split would not finish in any useful time. There is no timing
// assertion: the test only finishes if matching stays cheap.
TEST(Robots, AHostilePatternStaysCheap) {
    const std::string pattern(2000, '*');
    const auto rules =
        RobotsRules::parse("User-agent: *\nDisallow: /" + pattern + "x$\n", "Quorvane");
    EXPECT_TRUE(rules.allows("/" + std::string(5000, 'a')));
}

// A loopback web of a few paths that counts the requests it gets.
class Site {
public:
    // Each handler serves one case for the fetcher tests. The logger counts every request except
    // robots.txt, so m_requests counts page fetches only.
    Site() {
        m_server.Get("/robots.txt", [this](const httplib::Request&, httplib::Response& res) {
            res.status = m_robots_status;
            res.set_content("User-agent: *\nDisallow: /secret\n", "text/plain");
        });
        m_server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::seconds(5));
            res.set_content("late", "text/plain");
        });
        m_server.Get("/page", [this](const httplib::Request& req, httplib::Response& res) {
            m_agent = req.get_header_value("User-Agent");
            res.set_content("<p>hello</p>", "text/html; charset=utf-8");
        });
        // /hop/N redirects to /hop/N-1, and /hop/0 redirects to /page. So /hop/4 takes five
        // redirects to reach the page, and /hop/5 takes six.
        m_server.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const auto n = std::stoi(req.matches[1]);
            res.set_redirect(n == 0 ? "/page" : "/hop/" + std::to_string(n - 1));
        });
        m_server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(300 * 1024, 'x'), "text/html");
        });
        m_server.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/passwd");
        });
        m_server.set_logger([this](const httplib::Request& req, const httplib::Response&) {
            if (req.path != "/robots.txt") ++m_requests;
        });
        // Binding to port 0 picks a free port. Listening runs on its own thread, and the wait loop
        // below keeps url() from being used before the server accepts connections.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Site(const Site&) = delete;
    Site& operator=(const Site&) = delete;
    // stop() must come before join(), or listen_after_bind never returns and the join blocks
    // forever.
    ~Site() {
        m_server.stop();
        m_thread.join();
    }
    [[nodiscard]] std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

    httplib::Server m_server;
    // Atomic because the server thread reads it while a test may set it.
    std::atomic<int> m_robots_status{200};
    std::string m_agent;
    std::atomic<int> m_requests{0};
    int m_port = 0;
    std::thread m_thread;
};

FetchLimits loopback() {
    FetchLimits limits;
    limits.allow_private = true;
    limits.host_interval = std::chrono::milliseconds(0);
    limits.max_bytes = 100 * 1024;
    return limits;
}

// A default std::stop_token has no stop state, so it can never ask the fetch to stop. Only the
// deadline, 20 seconds out, bounds it.
Fetcher fetcher(const FetchLimits& limits) {
    return {limits, std::stop_token(), std::chrono::steady_clock::now() + std::chrono::seconds(20)};
}

TEST(Fetcher, FollowsFewRedirectsAndNamesItself) {
    Site site;
    auto web = fetcher(loopback());
    // Five redirects are accepted here; the /hop/5 fetch below needs six and is refused.
    const auto page = web.get(site.url("/hop/4"));  // five redirects
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(page->url, site.url("/page"));
    EXPECT_EQ(page->body, "<p>hello</p>");
    EXPECT_EQ(page->content_type, "text/html; charset=utf-8");
    EXPECT_TRUE(site.m_agent.starts_with("Quorvane/")) << site.m_agent;

    const auto too_many = web.get(site.url("/hop/5"));
    ASSERT_FALSE(too_many);
    EXPECT_EQ(too_many.error(), "too many redirects");
}

TEST(Fetcher, RefusesWhatItMustNotFetch) {
    Site site;
    auto web = fetcher(loopback());
    const std::vector<std::pair<std::string, std::string>> cases = {
        {site.url("/secret/plans"), "robots.txt disallows it"},
        {site.url("/big"), "larger than 100 KiB"},
        {site.url("/missing"), "HTTP 404"},
        {"ftp://127.0.0.1/file", "only http and https"},
        {"not a url", "not a valid address"},
    };
    for (const auto& [url, error] : cases) {
        const auto page = web.get(url);
        ASSERT_FALSE(page) << url;
        EXPECT_EQ(page.error(), error) << url;
    }
    // The /to-file redirect switches to the file scheme, which the fetcher refuses to follow.
    const auto file = web.get(site.url("/to-file"));
    EXPECT_FALSE(file);  // a redirect to another scheme is not followed
}

TEST(Fetcher, RefusesAPrivateAddressWithoutTheOption) {
    Site site;
    auto limits = loopback();
    limits.allow_private = false;
    auto web = fetcher(limits);
    const auto page = web.get(site.url("/page"));
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error(), "refused: 127.0.0.1 is not public");
    // Zero counted requests shows that /page was never asked for: the address check fails before
    // any request is sent.
    EXPECT_EQ(site.m_requests, 0);
}

TEST(Fetcher, KeepsTheHostsPaceAndAnUnreadableRobotsFileKeepsItAway) {
    Site site;
    auto limits = loopback();
    limits.host_interval = std::chrono::milliseconds(300);
    auto web = fetcher(limits);
    const auto start = std::chrono::steady_clock::now();
    // With a 300 ms interval, robots.txt and two pages make three requests with two pauses between
    // them, so at least 600 ms.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(web.get(site.url("/page")));
    // robots.txt, then two pages: two full intervals between the three requests.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600));

    // robots.txt answering 503 is expected to bar the whole site, not to count as missing.
    Site broken;
    broken.m_robots_status = 503;
    auto again = fetcher(loopback());
    const auto page = again.get(broken.url("/page"));
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error(), "robots.txt disallows it");
}

// /slow answers only after five seconds. A fetch bounded to 500 ms that returns in under four
// seconds gave up before the handler replied.
TEST(Fetcher, StopsAtTheDeadline) {
    Site site;
    Fetcher web(loopback(), std::stop_token(),
                std::chrono::steady_clock::now() + std::chrono::milliseconds(500));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(web.get(site.url("/slow")));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

}  // namespace
}  // namespace quorvane::local_service::fetch
