// Fetching outside pages for the web agent: http and https only, a bounded number of redirects,
// time and size, robots.txt obeyed, at most one request a second per host, and no connection to
// a non-public address (checked on the address actually connected to, for every hop).
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <tl/expected.hpp>

#include "fetch/robots.hpp"

namespace quorvane::local_service::fetch {

struct FetchLimits {
    long max_redirects = 5;
    std::chrono::milliseconds timeout = std::chrono::seconds(15);
    std::size_t max_bytes = 5 * 1024 * 1024;
    std::chrono::milliseconds host_interval = std::chrono::seconds(1);
    // Loopback, private, link-local, multicast and unspecified addresses are refused unless set.
    bool allow_private = false;
};

struct Page {
    long status = 0;
    std::string url;  // where the last redirect led
    std::string content_type;
    std::string body;
};

// The host of an http(s) address in lower case, less a leading "www."; empty for anything else.
std::string site_domain(const std::string& url);

// The product token and version that every request names.
std::string user_agent();

// False for loopback, private, shared, link-local, multicast, reserved and unspecified
// addresses, IPv4 and IPv6 (IPv4-mapped and NAT64 forms judged by their IPv4 address).
bool is_public_address(const sockaddr* address);

// One per run: it keeps the run's robots.txt answers and the pace per host. Safe to use from
// several threads at once.
class Fetcher {
public:
    Fetcher(FetchLimits limits, std::stop_token stop,
            std::chrono::steady_clock::time_point deadline);

    // A page that answered 2xx, or why not ("robots.txt disallows it", "HTTP 404", …).
    tl::expected<Page, std::string> get(const std::string& url);

private:
    tl::expected<Page, std::string> transfer(const std::string& url, std::size_t max_bytes);
    bool robots_allow(const std::string& origin, const std::string& path);
    bool pace(const std::string& host);

    FetchLimits m_limits;
    std::stop_token m_stop;
    std::chrono::steady_clock::time_point m_deadline;
    std::mutex m_mutex;                           // the pace
    std::mutex m_robots_mutex;                    // one robots.txt fetch at a time
    std::map<std::string, RobotsRules> m_robots;  // by origin
    std::map<std::string, std::chrono::steady_clock::time_point> m_next_request;  // by host
};

}  // namespace quorvane::local_service::fetch
