// The web agent reads every fetched page through the extractor, and the extracted text through
// the date scanner and the sentence splitter. The first byte picks the HTTP Content-Type the
// page came with, so that declared, undeclared and bogus charsets all get their turn.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "require.hpp"
#include "web/dates.hpp"
#include "web/extractor.hpp"
#include "web/story.hpp"
#include "web/summarise.hpp"
#include "web/text.hpp"

using quorvane::fuzz::require;
namespace web = quorvane::local_service::web;

namespace {

bool valid(std::string_view text) { return web::valid_utf8(text) == text; }

constexpr std::array<std::string_view, 6> k_content_types = {"text/html",
                                                             "text/html; charset=utf-8",
                                                             "text/html; charset=iso-8859-1",
                                                             "text/html; charset=shift_jis",
                                                             "text/html; charset=bogus-42",
                                                             ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto content_type = k_content_types[data[0] % k_content_types.size()];
    const std::string_view html(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto article = web::extract_article(html, content_type, "https://news.example/a/b?c=d");
    if (!article) {
        require(!article.error().empty(), "a refused page says why");
        return 0;
    }
    require(!article->paragraphs.empty(), "an article has text");
    std::string joined;
    for (const auto& paragraph : article->paragraphs) {
        require(!paragraph.empty() && valid(paragraph), "paragraphs are non-empty UTF-8");
        joined += (joined.empty() ? "" : "\n\n") + paragraph;
    }
    require(joined == article->text, "the text is the paragraphs");
    require(valid(article->title) && valid(article->site_name) && valid(article->canonical_url) &&
                valid(article->language),
            "metadata is UTF-8");
    web::canonical_url(article->canonical_url);
    web::future_dates(article->text, std::chrono::year{2000} / 1 / 1);
    web::lead_summary(*article);
    return 0;
}
