/*
 * Fetches http and https pages for the agent through libcurl within per-run limits: a byte cap, a
 * deadline, a stop token, per-host pacing, and robots.txt rules cached per origin. get splits the
 * URL, checks robots.txt (fetching and caching the origin's file on first use), waits for the
 * host's slot, then performs the transfer. transfer wires three callbacks to one Transfer state:
 * on_open_socket refuses non-public addresses, on_data enforces the size cap, and on_progress
 * aborts on stop or deadline. The flags they leave behind become the error text afterwards.
 * is_public_address classifies IPv4 and IPv6 addresses and judges IPv4 embedded in IPv6 by the
 * IPv4 rules.
 */
#include "fetch/fetcher.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <memory>

namespace quorvane::local_service::fetch {
namespace {

// robots.txt has its own cap, independent of the page limit.
constexpr std::size_t k_robots_max_bytes = 512 * 1024;

bool public_v4(std::uint32_t host_order) {
    // in(net, bits) tests whether the address lies within net/bits; for example in(0xC0A80000, 16)
    // masks with 0xFFFF0000, so 0xC0A80101 matches. The bits == 0 branch avoids a shift by 32,
    // which is undefined.
    const auto in = [&](std::uint32_t net, int bits) {
        const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
        return (host_order & mask) == net;
    };
    return !(in(0x00000000, 8) ||   // "this network", unspecified
             in(0x0A000000, 8) ||   // private
             in(0x64400000, 10) ||  // shared (carrier-grade NAT)
             in(0x7F000000, 8) ||   // loopback
             in(0xA9FE0000, 16) ||  // link-local
             in(0xAC100000, 12) ||  // private
             in(0xC0000000, 24) ||  // IETF protocol assignments
             in(0xC0A80000, 16) ||  // private
             in(0xC6120000, 15) ||  // benchmarking
             in(0xE0000000, 4) ||   // multicast
             in(0xF0000000, 4));    // reserved and broadcast
}

// Shared by the three callbacks of one transfer; it lives on transfer's stack for the duration of
// curl_easy_perform.
struct Transfer {
    std::string body;
    std::size_t max_bytes = 0;
    bool too_large = false;
    bool refused = false;
    std::string refused_address;
    bool allow_private = false;
    const std::stop_token* stop = nullptr;
    std::chrono::steady_clock::time_point deadline;
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const auto bytes = size * count;
    // Checked before appending, so body never exceeds max_bytes; a short return makes libcurl fail
    // the transfer, and transfer then reports the size through too_large.
    if (transfer.body.size() + bytes > transfer.max_bytes) {
        transfer.too_large = true;
        return 0;  // aborts the transfer
    }
    transfer.body.append(data, bytes);
    return bytes;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& transfer = *static_cast<Transfer*>(user);
    // A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK; libcurl also calls this
    // while no data flows, so a stalled connection still notices the stop or deadline.
    return transfer.stop->stop_requested() || std::chrono::steady_clock::now() > transfer.deadline
               ? 1
               : 0;
}

// Every connection, the first and each redirect's, passes here with the address it is about to
// connect to: checking it here rather than the host name means a DNS answer that changes
// between a check and the connection cannot reach an inner address.
curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (!transfer.allow_private && !is_public_address(&address->addr)) {
        std::array<char, INET6_ADDRSTRLEN> text{};
        // Picks the address field by family, so that inet_ntop can render it for the error
        // message.
        const void* raw =
            address->family == AF_INET6
                ? static_cast<const void*>(
                      &reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_addr)
                : &reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_addr;
        inet_ntop(address->family, raw, text.data(), text.size());
        transfer.refused = true;
        transfer.refused_address = text.data();
        // CURL_SOCKET_BAD fails this connection; transfer checks refused first, so this reason
        // wins over the resulting curl code.
        return CURL_SOCKET_BAD;
    }
    return socket(address->family, address->socktype, address->protocol);
}

struct UrlParts {
    std::string origin;  // scheme://host[:port]
    std::string host;
    std::string path;  // with the query
};

// Parses with libcurl's own URL parser, the same library that performs the transfer.
tl::expected<UrlParts, std::string> split_url(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
    if (curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return tl::unexpected<std::string>("not a valid address");
    }
    auto part = [&](CURLUPart which, unsigned flags = 0) {
        char* value = nullptr;
        std::string result;
        // Missing parts come back as empty strings, and curl_free accepts a null pointer.
        if (curl_url_get(handle.get(), which, &value, flags) == CURLUE_OK && value) result = value;
        curl_free(value);
        return result;
    };
    const auto scheme = part(CURLUPART_SCHEME);
    if (scheme != "http" && scheme != "https")
        return tl::unexpected<std::string>("only http and https");
    UrlParts parts;
    parts.host = part(CURLUPART_HOST);
    const auto port = part(CURLUPART_PORT);
    parts.origin = scheme + "://" + parts.host + (port.empty() ? "" : ":" + port);
    parts.path = part(CURLUPART_PATH);
    if (const auto query = part(CURLUPART_QUERY); !query.empty()) parts.path += "?" + query;
    return parts;
}

// Initialised once during static initialisation; transfer refuses to run if it failed.
const bool k_curl_ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;

}  // namespace

std::string site_domain(const std::string& url) {
    const auto parts = split_url(url);
    if (!parts) return {};
    auto host = parts->host;
    std::ranges::transform(host, host.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return host.starts_with("www.") ? host.substr(4) : host;
}

std::string user_agent() { return "Quorvane/" QUORVANE_VERSION " (+local news agent)"; }

bool is_public_address(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        return public_v4(ntohl(v4->sin_addr.s_addr));
    }
    // Any family other than AF_INET and AF_INET6 counts as not public.
    if (address->sa_family != AF_INET6) return false;
    const auto& bytes = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr.s6_addr;
    const auto embedded_v4 = [&] {
        return public_v4(std::uint32_t{bytes[12]} << 24 | std::uint32_t{bytes[13]} << 16 |
                         std::uint32_t{bytes[14]} << 8 | bytes[15]);
    };
    const auto prefix_zero = [&](int count) {
        return std::all_of(bytes, bytes + count, [](unsigned char b) { return b == 0; });
    };
    // The IPv4-mapped form is ten zero bytes followed by 0xff 0xff, and its last four bytes are
    // judged by the IPv4 rules.
    if (prefix_zero(10) && bytes[10] == 0xff && bytes[11] == 0xff) return embedded_v4();  // mapped
    static constexpr unsigned char k_nat64[12] = {0x00, 0x64, 0xff, 0x9b};
    // A match on these first 12 bytes also hands the last four bytes to the IPv4 rules.
    if (std::memcmp(bytes, k_nat64, 12) == 0) return embedded_v4();
    if (prefix_zero(12)) return false;   // unspecified, loopback, IPv4-compatible
    if (bytes[0] == 0xff) return false;  // multicast
    if (bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80) return false;  // link-local
    if (bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0xc0) return false;  // site-local
    if ((bytes[0] & 0xfe) == 0xfc) return false;                      // unique local
    return true;
}

Fetcher::Fetcher(FetchLimits limits, std::stop_token stop,
                 std::chrono::steady_clock::time_point deadline)
    : m_limits(limits), m_stop(std::move(stop)), m_deadline(deadline) {}

// Each step can fail with a readable reason; robots_allow paces its own robots.txt fetch before
// the page's slot is taken here.
tl::expected<Page, std::string> Fetcher::get(const std::string& url) {
    const auto parts = split_url(url);
    if (!parts) return tl::unexpected(parts.error());
    if (!robots_allow(parts->origin, parts->path))
        return tl::unexpected<std::string>("robots.txt disallows it");
    if (!pace(parts->host)) return tl::unexpected<std::string>("stopped");
    return transfer(url, m_limits.max_bytes);
}

bool Fetcher::robots_allow(const std::string& origin, const std::string& path) {
    // The lock is held across the robots.txt fetch, so gets for any origin wait behind it, and
    // each origin is fetched at most once per Fetcher unless pacing stops it.
    std::scoped_lock lock(m_robots_mutex);
    auto found = m_robots.find(origin);
    if (found == m_robots.end()) {
        // origin was built by split_url, so parsing it again succeeds.
        const auto host = split_url(origin)->host;
        RobotsRules rules;
        // Returns false without caching anything, so a later call tries again.
        if (!pace(host)) return false;
        const auto page = transfer(origin + "/robots.txt", k_robots_max_bytes);
        // A 404, a network error or any other failure that is not 5xx leaves the rules
        // default-constructed.
        if (page) {
            rules = RobotsRules::parse(page->body, "Quorvane");
        } else if (page.error().starts_with("HTTP 5")) {
            // A server fault may hide rules meant for us: stay away until the next run.
            rules = RobotsRules::disallow_all();
        }
        found = m_robots.emplace(origin, std::move(rules)).first;
    }
    return found->second.allows(path);
}

bool Fetcher::pace(const std::string& host) {
    std::chrono::steady_clock::time_point slot;
    {
        std::scoped_lock lock(m_mutex);
        auto& next = m_next_request[host];
        slot = std::max(next, std::chrono::steady_clock::now());
        next = slot + m_limits.host_interval;
    }
    // A slot past the deadline stays reserved but is not waited for.
    if (slot > m_deadline) return false;
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    // The predicate never becomes true, so this waits until the slot's time or a stop request; the
    // local mutex and condition variable exist only to make that sleep interruptible.
    never.wait_until(lock, m_stop, slot, [] { return false; });
    return !m_stop.stop_requested();
}

tl::expected<Page, std::string> Fetcher::transfer(const std::string& url, std::size_t max_bytes) {
    if (!k_curl_ready) return tl::unexpected<std::string>("the HTTP library did not start");
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return tl::unexpected<std::string>("the HTTP library did not start");
    Transfer state;
    state.max_bytes = max_bytes;
    state.allow_private = m_limits.allow_private;
    state.stop = &m_stop;
    state.deadline = m_deadline;
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
        m_deadline - std::chrono::steady_clock::now());
    // The curl timeout is the smaller of the per-request limit and the run's remaining time, and
    // at least 1 ms: with 300 ms left and a 10 s limit it is 300.
    const auto timeout = std::max<long>(1, std::min(m_limits.timeout, remaining).count());

    auto* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, m_limits.max_redirects);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, timeout);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // Rejects early when the server declares a larger size; on_data catches bodies that do not
    // declare one.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
    // libcurl copies string options, so the temporary returned by user_agent() need not outlive
    // this call.
    curl_easy_setopt(handle, CURLOPT_USERAGENT, user_agent().c_str());
    // An empty string lets libcurl offer every encoding it supports and decode the body.
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    // A proxy would be the address connected to, and the check of the page's own address void.
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &state);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, on_open_socket);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, &state);

    const auto code = curl_easy_perform(handle);
    // A refused socket or an oversized body also surfaces as a generic curl error, so the flags
    // are checked before the code.
    if (state.refused)
        return tl::unexpected<std::string>("refused: " + state.refused_address + " is not public");
    if (state.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        return tl::unexpected<std::string>("larger than " + std::to_string(max_bytes / 1024) +
                                           " KiB");
    }
    if (code == CURLE_ABORTED_BY_CALLBACK)
        return tl::unexpected<std::string>("stopped: the run's time is up");
    if (code == CURLE_TOO_MANY_REDIRECTS) return tl::unexpected<std::string>("too many redirects");
    if (code != CURLE_OK) return tl::unexpected(std::string(curl_easy_strerror(code)));

    Page page;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &page.status);
    // Redirects are followed, so this is the final response's status; a non-2xx status becomes
    // "HTTP nnn", which robots_allow inspects for 5xx.
    if (page.status < 200 || page.status >= 300) {
        return tl::unexpected<std::string>("HTTP " + std::to_string(page.status));
    }
    char* effective = nullptr;
    curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective);
    // The URL after any redirects, with the requested one as a fallback.
    page.url = effective ? effective : url;
    char* content_type = nullptr;
    curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &content_type);
    // When the server sends no Content-Type, content_type stays default-constructed.
    if (content_type) page.content_type = content_type;
    page.body = std::move(state.body);
    return page;
}

}  // namespace quorvane::local_service::fetch
