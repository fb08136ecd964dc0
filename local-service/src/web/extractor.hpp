// Turns a fetched page into an article: its main text (a readability-style scorer over the
// parsed DOM, boilerplate dropped) and its metadata. Pages are outside input, so the parser
// keeps libxml2's depth and size limits and every walk over the tree is iterative.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <vector>

namespace quorvane::local_service::web {

struct Article {
    std::string title;
    std::string text;  // the paragraphs joined by "\n\n"
    std::string site_name;
    std::string canonical_url;
    std::string language;  // as the page declares it, e.g. "en" or "de-CH"; empty when absent
    std::optional<std::chrono::sys_seconds> published;
    std::vector<std::string> paragraphs;  // plain text, valid UTF-8
};

// `content_type_header` is the HTTP Content-Type (its charset wins over the page's own),
// `page_url` the address the page was fetched from (relative links resolve against it).
// Fails when the page holds no readable text.
tl::expected<Article, std::string> extract_article(std::string_view html,
                                                   std::string_view content_type_header,
                                                   std::string_view page_url);

}  // namespace quorvane::local_service::web
