// The metadata a page declares about itself: Open Graph and article tags, JSON-LD, <link
// rel=canonical>, <title>, <time>, <html lang>.
#pragma once

#include <libxml/tree.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::local_service::web {

struct PageMetadata {
    std::string title, site_name, canonical_url, language;
    std::optional<std::chrono::sys_seconds> published;
};

PageMetadata read_metadata(const xmlDoc* doc, std::string_view page_url);

// `title` without a site's name around it: "Storm hits coast | Daily Tide" → "Storm hits coast".
std::string strip_site_name(std::string_view title, std::string_view site_name);

// The host of an http(s) URL without "www.", or "".
std::string host_of(std::string_view url);

}  // namespace quorvane::local_service::web
