// The web agent reads every search answer and followed feed through these readers. Each input
// goes to both.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "require.hpp"
#include "web/feed_reader.hpp"
#include "web/text.hpp"

using quorvane::fuzz::require;
namespace web = quorvane::local_service::web;

namespace {

// A text counts as UTF-8 when valid_utf8 hands it back unchanged, so anything it drops or replaces
// fails the check.
bool valid(std::string_view text) { return web::valid_utf8(text) == text; }

bool web_address(std::string_view url) {
    const auto scheme = web::ascii_lower(url.substr(0, 8));
    return scheme.starts_with("http://") || scheme.starts_with("https://");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    // Each input goes to both parse_feed and parse_opml, whatever the other made of it.
    if (const auto entries = web::parse_feed(body)) {
        // Neither reader may return more than its limit, however many entries the input holds.
        require(entries->size() <= web::k_max_feed_entries, "a feed yields a bounded list");
        for (const auto& entry : *entries) {
            require(web_address(entry.url), "an entry links to a web address");
            require(valid(entry.url) && valid(entry.title) && valid(entry.summary),
                    "an entry's texts are UTF-8");
        }
    } else {
        require(!entries.error().empty(), "a refused feed says why");
    }
    if (const auto feeds = web::parse_opml(body)) {
        require(feeds->size() <= web::k_max_opml_feeds, "an OPML list is bounded");
        for (const auto& feed : *feeds)
            require(web_address(feed), "a followed feed is a web address");
    } else {
        require(!feeds.error().empty(), "a refused OPML file says why");
    }
    return 0;
}
