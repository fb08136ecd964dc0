/*
 * Reads the metadata a page declares about itself from a parsed libxml2 document and settles it
 * into PageMetadata. read_metadata walks the tree once, keeping the first <meta> content per key,
 * the first <title>, canonical <link>, parseable <time> and <h1>, and facts from every JSON-LD
 * script. It then picks each field from a fixed order of sources. strip_site_name and host_of
 * serve it and are also callable on their own. Text taken from the page goes through field(),
 * which caps, validates and folds it.
 */
#include "web/page_metadata.hpp"

#include <libxml/uri.h>

#include <array>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "web/dates.hpp"
#include "web/text.hpp"
#include "web/xml.hpp"

namespace quorvane::local_service::web {

namespace {

// JSON-LD blocks above this size are skipped whole instead of parsed.
constexpr std::size_t k_max_json_ld_bytes = 1 << 20;
// Every text value taken from the page is cut to this many bytes before validation and folding,
// which also bounds the work those steps do.
constexpr std::size_t k_max_field_bytes = 4096;

std::string field(std::string_view text) {
    return fold_whitespace(valid_utf8(utf8_prefix(text, k_max_field_bytes)));
}

// `href` resolved against `base`, when the result is an http(s) URL.
std::string resolve(std::string_view href, std::string_view base) {
    const std::string h(utf8_prefix(href, k_max_field_bytes));
    const std::string b(base);
    // xmlBuildURI returns memory the caller must free; the deleter hands it to xmlFree on every
    // return path.
    std::unique_ptr<xmlChar, void (*)(void*)> uri(
        xmlBuildURI(reinterpret_cast<const xmlChar*>(h.c_str()),
                    reinterpret_cast<const xmlChar*>(b.c_str())),
        [](void* p) { xmlFree(p); });
    if (!uri) return {};
    std::string out = field(reinterpret_cast<const char*>(uri.get()));
    return is_http_url(out) ? out : "";
}

// An @type is one string or an array of them; an array matches when any member is a listed article
// type, non-string members never match, and the comparison is exact and case-sensitive.
bool is_article_type(const nlohmann::json& type) {
    static constexpr std::array<std::string_view, 6> k_types = {
        "Article",         "NewsArticle",        "BlogPosting", "ReportageNewsArticle",
        "LiveBlogPosting", "AnalysisNewsArticle"};
    auto matches = [](const nlohmann::json& t) {
        if (!t.is_string()) return false;
        const auto& s = t.get_ref<const std::string&>();
        return std::find(k_types.begin(), k_types.end(), s) != k_types.end();
    };
    if (type.is_array()) return std::any_of(type.begin(), type.end(), matches);
    return matches(type);
}

// What read_json_ld keeps across all JSON-LD blocks of a page; read_metadata passes the same
// instance to each block in turn.
struct JsonLdFacts {
    std::string date_published, headline, publisher;
};

// Looks through every object of a JSON-LD block (arrays and @graph included), preferring an
// article's facts over any other object's. Iterative: the block is outside input.
void read_json_ld(std::string_view text, JsonLdFacts& facts) {
    // Oversized or invalid blocks leave `facts` as they were.
    if (text.size() > k_max_json_ld_bytes) return;
    const auto json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded()) return;
    JsonLdFacts any;
    // Facts that already hold a date count as found, so an article in a later block does not
    // replace them and only a missing date is filled at the end.
    bool article_found = !facts.date_published.empty();
    // An explicit stack of pointers into `json` stands in for recursion; they stay valid because
    // `json` is not changed while they are used.
    std::vector<const nlohmann::json*> stack{&json};
    while (!stack.empty()) {
        const auto* node = stack.back();
        stack.pop_back();
        if (node->is_array()) {
            // Array elements are pushed in reverse so they pop in document order; object members
            // below are pushed forward and so pop last-first.
            for (auto it = node->rbegin(); it != node->rend(); ++it) stack.push_back(&*it);
            continue;
        }
        if (!node->is_object()) continue;
        auto str = [&](const char* key) {
            const auto it = node->find(key);
            return it != node->end() && it->is_string() ? it->get<std::string>() : "";
        };
        const auto type = node->find("@type");
        const bool article = type != node->end() && is_article_type(*type);
        // The first article object reached supplies date, headline and publisher together, even
        // where some are empty; later article objects are ignored.
        if (article && !article_found) {
            article_found = true;
            facts.date_published = str("datePublished");
            facts.headline = str("headline");
            if (const auto pub = node->find("publisher"); pub != node->end() && pub->is_object()) {
                const auto name = pub->find("name");
                if (name != pub->end() && name->is_string())
                    facts.publisher = name->get<std::string>();
            }
        }
        // Any object's datePublished, article or not, is remembered as a fallback; the first one
        // met in this block is kept.
        if (any.date_published.empty()) any.date_published = str("datePublished");
        for (auto it = node->begin(); it != node->end(); ++it) {
            if (it->is_structured()) stack.push_back(&*it);
        }
    }
    // If no article gave a date, for example when only a WebPage object carries datePublished,
    // that fallback is used and headline and publisher stay empty.
    if (facts.date_published.empty()) facts.date_published = any.date_published;
}

// Checks, ignoring ASCII case, whether `token` is one of the space-separated words in the first
// 256 bytes of an attribute value: "Canonical alternate" contains "canonical", "noncanonical" does
// not. `token` must already be lowercase.
bool has_token(std::string_view list, std::string_view token) {
    const auto lower = ascii_lower(utf8_prefix(list, 256));
    std::size_t begin = 0;
    while (begin < lower.size()) {
        auto end = lower.find(' ', begin);
        if (end == std::string::npos) end = lower.size();
        if (std::string_view(lower).substr(begin, end - begin) == token) return true;
        begin = end + 1;
    }
    return false;
}

}  // namespace

std::string host_of(std::string_view url) {
    if (!is_http_url(url)) return {};
    auto rest = url.substr(url.find("://") + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    if (!rest.starts_with('[')) rest = rest.substr(0, rest.find(':'));
    auto host = ascii_lower(rest);
    if (host.starts_with("www.")) host.erase(0, 4);
    return host;
}

// Finds the last and the first of the listed separators in the title. The part after the last is
// dropped if it equals the site name, ignoring ASCII case; otherwise the part before the first is
// dropped if it equals it, so "Daily Tide | Storm hits coast" with site "Daily Tide" gives "Storm
// hits coast". With no separator the title comes back whole.
std::string strip_site_name(std::string_view title, std::string_view site_name) {
    static constexpr std::array<std::string_view, 7> k_separators = {
        " | ", " - ", " \xE2\x80\x93 ", " \xE2\x80\x94 ", " :: ", " \xC2\xB7 ", " \xC2\xBB "};
    const auto site = ascii_lower(site_name);
    // Words are counted as spaces plus one in the unfolded text; a blank part counts zero.
    auto count_words = [](std::string_view s) {
        return fold_whitespace(s).empty() ? 0 : std::count(s.begin(), s.end(), ' ') + 1;
    };
    std::size_t best = std::string_view::npos, best_len = 0;
    std::size_t first = std::string_view::npos, first_len = 0;
    for (const auto sep : k_separators) {
        const auto last = title.rfind(sep);
        // Among separators found, the greatest position wins for `best` and the smallest for
        // `first`; on a tie the one earlier in k_separators stays.
        if (last != std::string_view::npos && (best == std::string_view::npos || last > best)) {
            best = last, best_len = sep.size();
        }
        const auto early = title.find(sep);
        if (early != std::string_view::npos && (first == std::string_view::npos || early < first)) {
            first = early, first_len = sep.size();
        }
    }
    if (best == std::string_view::npos) return std::string(title);
    const auto before = title.substr(0, best);
    const auto after = title.substr(best + best_len);
    const auto lead = title.substr(0, first);
    if (!site.empty() && ascii_lower(after) == site) return std::string(before);
    if (!site.empty() && ascii_lower(lead) == site)
        return std::string(title.substr(first + first_len));
    // Without a known site name, a short last part after a longer title is the site's.
    if (count_words(after) <= 4 && count_words(before) >= 3) return std::string(before);
    return std::string(title);
}

// Visits the nodes next_node yields from the root and keeps the first value of each kind, while
// every JSON-LD block adds to the same facts; each output field is then chosen from an ordered
// list of sources, so a later tag never overrides an earlier one of its kind.
PageMetadata read_metadata(const xmlDoc* doc, std::string_view page_url) {
    PageMetadata out;
    const auto* root = xmlDocGetRootElement(doc);
    // A document without a root element yields empty metadata and no date.
    if (root == nullptr) return out;
    std::map<std::string, std::string> meta;  // first content per property or name
    std::string title_tag, canonical, time_datetime, h1, content_language;
    JsonLdFacts json_ld;
    // The <html lang> attribute wins; a Content-Language meta tag is used only when lang is absent
    // or blank.
    out.language = field(attribute(root, "lang"));
    for (const xmlNode* node = root; node != nullptr; node = next_node(node, root)) {
        const auto name = local_name(node);
        if (name.empty()) continue;
        if (name == "meta") {
            // A meta tag is keyed by property, else name, else itemprop, in lowercase, so og:title
            // and OG:Title share one entry; keys of 64 bytes or more are not stored.
            auto key = ascii_lower(attribute(node, "property"));
            if (key.empty()) key = ascii_lower(attribute(node, "name"));
            if (key.empty()) key = ascii_lower(attribute(node, "itemprop"));
            // An http-equiv Content-Language tag is read whether or not it also has a key, and a
            // later such tag replaces an earlier one.
            if (ascii_lower(attribute(node, "http-equiv")) == "content-language") {
                content_language = field(attribute(node, "content"));
            }
            if (!key.empty() && key.size() < 64)
                meta.try_emplace(key, field(attribute(node, "content")));
        } else if (name == "title" && title_tag.empty()) {
            title_tag = field(text_of(node));
        } else if (name == "link" && canonical.empty() &&
                   has_token(attribute(node, "rel"), "canonical")) {
            canonical = resolve(attribute(node, "href"), page_url);
        } else if (name == "script" &&
                   ascii_lower(attribute(node, "type")) == "application/ld+json") {
            // The script's text is gathered from the content of all its child nodes, so a block
            // split over several text or CDATA nodes is parsed whole.
            std::string text;
            for (auto* child = node->children; child != nullptr; child = child->next) {
                if (child->content != nullptr)
                    text += reinterpret_cast<const char*>(child->content);
            }
            read_json_ld(text, json_ld);
        } else if (name == "time" && time_datetime.empty()) {
            const auto datetime = attribute(node, "datetime");
            // Only a datetime that parse_timestamp accepts is kept, so an unparseable first <time>
            // does not block a later one.
            if (parse_timestamp(datetime)) time_datetime = datetime;
        } else if (name == "h1" && h1.empty()) {
            h1 = field(text_of(node));
        }
    }
    auto meta_value = [&](const char* key) {
        const auto it = meta.find(key);
        return it == meta.end() ? std::string{} : it->second;
    };
    if (out.language.empty()) out.language = content_language;
    out.canonical_url = canonical;
    // The canonical URL falls back from <link rel=canonical> to og:url, both resolved against the
    // page, and then to the page address itself, which field only cleans and does not check for a
    // scheme.
    if (out.canonical_url.empty()) out.canonical_url = resolve(meta_value("og:url"), page_url);
    if (out.canonical_url.empty()) out.canonical_url = field(page_url);
    out.site_name = meta_value("og:site_name");
    if (out.site_name.empty()) out.site_name = field(json_ld.publisher);
    // The site name falls back from og:site_name to the JSON-LD publisher, then to the host of the
    // canonical URL, then to the host of the page URL.
    if (out.site_name.empty()) out.site_name = host_of(out.canonical_url);
    if (out.site_name.empty()) out.site_name = host_of(page_url);
    out.title = meta_value("og:title");
    if (out.title.empty()) out.title = meta_value("twitter:title");
    if (!out.title.empty()) {
        // Some sites put their name into og:title as well; only an exact match is cut then.
        const auto stripped = strip_site_name(out.title, out.site_name);
        // The og:title or twitter:title is replaced by its stripped form only when it contains the
        // site name, compared in ASCII lowercase.
        if (ascii_lower(out.title).find(ascii_lower(out.site_name)) != std::string::npos)
            out.title = stripped;
    }
    // The <title> tag is passed through strip_site_name without the containment check above; after
    // it come the JSON-LD headline and the first <h1>.
    if (out.title.empty()) out.title = strip_site_name(title_tag, out.site_name);
    if (out.title.empty()) out.title = field(json_ld.headline);
    if (out.title.empty()) out.title = h1;
    // The first candidate that parses wins: article:published_time, the datePublished meta (keys
    // are lowercase), JSON-LD, <time>, then the plain date and pubdate metas.
    for (const auto& candidate :
         {meta_value("article:published_time"), meta_value("datepublished"), json_ld.date_published,
          time_datetime, meta_value("date"), meta_value("pubdate")}) {
        if (auto time = parse_timestamp(candidate)) {
            out.published = time;
            break;
        }
    }
    return out;
}

}  // namespace quorvane::local_service::web
