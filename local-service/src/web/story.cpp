/*
 * Decides whether two extracted articles tell the same story, and supplies the URL normalization
 * this uses. canonical_url puts an http(s) address into one form. same_story compares the articles
 * first by that form of their canonical URLs, then by the word sets of their titles, then by
 * hashed four-word shingles of their text. It answers true at the first test that passes.
 */
#include "web/story.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

#include "web/text.hpp"

namespace quorvane::local_service::web {

namespace {

// Names are compared in ASCII lowercase, so UTM_Source and Fbclid count as tracking parameters
// too, as does any name with a utm_ prefix.
bool is_tracking_parameter(std::string_view name) {
    static const std::unordered_set<std::string_view> k_tracking = {
        "fbclid",  "gclid",       "dclid",      "gbraid",     "wbraid",   "msclkid", "mc_cid",
        "mc_eid",  "igshid",      "ref_src",    "ref_url",    "yclid",    "_hsenc",  "_hsmi",
        "mkt_tok", "oly_anon_id", "oly_enc_id", "vero_id",    "wt.mc_id", "s_cid",   "cmpid",
        "ncid",    "sr_share",    "at_medium",  "at_campaign"};
    const auto lower = ascii_lower(name);
    return lower.starts_with("utm_") || k_tracking.contains(lower);
}

std::string trim(std::string_view s) {
    const auto begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) return {};
    const auto end = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(begin, end - begin + 1));
}

// Word shingles of the first words of a text, hashed.
std::unordered_set<std::uint64_t> shingles(std::string_view text) {
    // Each run of four consecutive words among the first 250 words of the first 4000 bytes becomes
    // one hash, built word by word with xor and multiply. Repeated runs collapse in the set, so
    // 250 words give at most 247 shingles.
    constexpr std::size_t k_words = 250;
    constexpr std::size_t k_size = 4;
    auto ws = words(utf8_prefix(text, 4000));
    if (ws.size() > k_words) ws.resize(k_words);
    std::unordered_set<std::uint64_t> out;
    for (std::size_t i = 0; i + k_size <= ws.size(); ++i) {
        std::uint64_t h = 1469598103934665603ULL;
        for (std::size_t k = 0; k < k_size; ++k) {
            h = (h ^ std::hash<std::string>{}(ws[i + k])) * 1099511628211ULL;
        }
        out.insert(h);
    }
    return out;
}

// Shared elements over the size of the union; an empty side gives 0, never a match. Example: two
// titles of 10 distinct words with 9 in common give 9 / 11, about 0.82.
template <typename Set>
double jaccard(const Set& a, const Set& b) {
    if (a.empty() || b.empty()) return 0;
    std::size_t common = 0;
    for (const auto& x : a) common += b.contains(x) ? 1U : 0U;
    return static_cast<double>(common) / static_cast<double>(a.size() + b.size() - common);
}

// A word repeated in a title counts once.
std::unordered_set<std::string> title_terms(std::string_view title) {
    std::unordered_set<std::string> out;
    for (auto& w : words(title)) out.insert(std::move(w));
    return out;
}

}  // namespace

std::string canonical_url(std::string_view raw) {
    auto url = trim(raw);
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string::npos) return url;
    const auto scheme = ascii_lower(std::string_view(url).substr(0, scheme_end));
    if (scheme != "http" && scheme != "https") return url;

    std::string rest = url.substr(scheme_end + 3);
    if (const auto hash = rest.find('#'); hash != std::string::npos) rest.resize(hash);
    const auto path_begin = std::min(rest.find_first_of("/?"), rest.size());
    auto authority = rest.substr(0, path_begin);
    auto path_and_query = rest.substr(path_begin);

    // Only the host is case-insensitive; user information keeps its case.
    const auto at = authority.rfind('@');
    const auto host_begin = at == std::string::npos ? 0 : at + 1;
    std::string host = ascii_lower(std::string_view(authority).substr(host_begin));
    const auto default_port = scheme == "http" ? ":80" : ":443";
    if (host.ends_with(default_port))
        host.resize(host.size() - std::string_view(default_port).size());
    // A ':' left with no port number after it is dropped as well.
    if (host.ends_with(':')) host.pop_back();
    authority = authority.substr(0, host_begin) + host;

    std::string path = path_and_query;
    std::string query;
    if (const auto q = path_and_query.find('?'); q != std::string::npos) {
        path = path_and_query.substr(0, q);
        query = path_and_query.substr(q + 1);
    }
    if (path.empty()) path = "/";
    std::string kept;
    std::size_t begin = 0;
    // Splits the query on '&'; empty pieces, as from "a=1&&b=2" or a trailing '&', are dropped,
    // and the remaining parameters keep their order and exact text.
    while (begin <= query.size() && !query.empty()) {
        auto end = query.find('&', begin);
        if (end == std::string::npos) end = query.size();
        const auto param = std::string_view(query).substr(begin, end - begin);
        const auto name = param.substr(0, param.find('='));
        if (!param.empty() && !is_tracking_parameter(name)) {
            if (!kept.empty()) kept += '&';
            kept += param;
        }
        begin = end + 1;
    }
    return scheme + "://" + authority + path + (kept.empty() ? "" : "?" + kept);
}

// The URL test needs a non-empty canonical URL on `a`. The title test needs at least five distinct
// words on each side and a Jaccard of 0.8. The text test needs at least 20 shingles each, so at
// least 23 words, and a Jaccard of 0.6.
bool same_story(const Article& a, const Article& b) {
    if (!a.canonical_url.empty() &&
        canonical_url(a.canonical_url) == canonical_url(b.canonical_url)) {
        return true;
    }
    // Titles of five words or more that (almost) match name one story; shorter ones ("Live
    // updates", "Weather") repeat across unrelated pages.
    const auto ta = title_terms(a.title);
    const auto tb = title_terms(b.title);
    if (std::min(ta.size(), tb.size()) >= 5 && jaccard(ta, tb) >= 0.8) return true;
    // Syndicated copies share their text word for word, give or take a dateline or a credit.
    const auto sa = shingles(a.text);
    const auto sb = shingles(b.text);
    return std::min(sa.size(), sb.size()) >= 20 && jaccard(sa, sb) >= 0.6;
}

}  // namespace quorvane::local_service::web
