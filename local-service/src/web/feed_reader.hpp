// Reads what a news search or a followed feed answers: RSS 2.0, RSS 1.0 (RDF), Atom 1.0,
// JSON Feed 1.1 and a metasearch engine's JSON result list, plus OPML subscription lists.
// Everything here is outside input: XML is parsed without network, entities or DTDs, and no
// more than `k_max_feed_entries` entries are ever built.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <vector>

namespace quorvane::local_service::web {

inline constexpr std::size_t k_max_feed_entries = 500;
inline constexpr std::size_t k_max_opml_feeds = 2000;

struct FeedEntry {
    std::string url, title, summary;  // summary is plain text
    std::optional<std::chrono::sys_seconds> published;
};

// The entries in document order, at most k_max_feed_entries; the error says what is wrong.
tl::expected<std::vector<FeedEntry>, std::string> parse_feed(std::string_view body);

// The feed addresses (`xmlUrl`) of every outline, nested ones included, at most k_max_opml_feeds.
tl::expected<std::vector<std::string>, std::string> parse_opml(std::string_view body);

}  // namespace quorvane::local_service::web
