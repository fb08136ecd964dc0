/*
 * Pulls the readable article out of an HTML page. It parses the bytes with libxml2 under the
 * declared charset and surveys the tree once to leave out boilerplate subtrees and total each kept
 * element's text and link text. It then scores the ancestors of paragraph-like elements to pick
 * the element, and any sibling elements, that hold the article, and walks those to collect
 * paragraph strings. The survey's Page is shared by all later steps, which rely on every kept
 * element having a stats entry. Limits on input size, '<' count and attribute length bound the
 * work on oversized pages.
 */
#include "web/extractor.hpp"

#include <libxml/HTMLparser.h>

#include <algorithm>
#include <array>
#include <climits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "web/charset.hpp"
#include "web/page_metadata.hpp"
#include "web/text.hpp"
#include "web/xml.hpp"

namespace quorvane::local_service::web {

namespace {

// Only this much of a class or id is looked at: a 5 MiB attribute costs no more than a short one.
constexpr std::size_t k_max_attribute_scan = 512;
// Paragraph-like elements with fewer characters than this, as survey counts them, give no points
// to their ancestors.
constexpr std::size_t k_min_paragraph_chars = 25;
// The tree costs a few hundred bytes per element. Real articles have a few thousand elements,
// big portals some tens of thousands; a page of hundreds of thousands is an attack on memory.
constexpr std::size_t k_max_tags = 250'000;

using NodeSet = std::unordered_set<const xmlNode*>;

bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Names whose start and end split text into separate paragraphs in paragraphs_of, and which stop a
// div or section from counting as paragraph-like.
bool is_block_element(std::string_view name) {
    return one_of(
        name,
        {"address",    "article", "aside",  "blockquote", "dd",   "div",   "dl", "dt", "fieldset",
         "figcaption", "figure",  "footer", "form",       "h1",   "h2",    "h3", "h4", "h5",
         "h6",         "header",  "hr",     "li",         "main", "nav",   "ol", "p",  "pre",
         "section",    "table",   "tbody",  "td",         "th",   "thead", "tr", "ul"});
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
    return std::any_of(parts.begin(), parts.end(), [&](std::string_view part) {
        return text.find(part) != std::string_view::npos;
    });
}

// "class id" in lower case, bounded.
std::string class_and_id(const xmlNode* node) {
    // Class and id are joined by one space, each cut to the scan bound: class "Post Main" and id
    // "story" give "post main story".
    auto text = std::string(utf8_prefix(attribute(node, "class"), k_max_attribute_scan)) + ' ' +
                std::string(utf8_prefix(attribute(node, "id"), k_max_attribute_scan));
    return ascii_lower(text);
}

// Boilerplate that no article text lives in, whatever the rest of its class says.
bool is_boilerplate_name(std::string_view names) {
    // Plain substring tests, so a fragment inside a longer word also matches: "tags" matches
    // "tags-list" and "popular" matches "most-popular".
    return contains_any(
        names,
        {"comment",      "cookie",     "consent",     "gdpr",     "newsletter",   "subscribe",
         "signup",       "sign-up",    "most-read",   "mostread", "most-popular", "popular",
         "trending",     "related",    "recommended", "promo",    "outbrain",     "taboola",
         "disqus",       "breadcrumb", "share",       "sharing",  "social",       "sidebar",
         "skyscraper",   "sponsor",    "advert",      "paywall",  "read-more",    "readmore",
         "more-stories", "author-bio", "byline",      "tags",     "pagination",   "pager",
         "footer",       "masthead",   "site-header", "navbar",   "menu",         "modal",
         "popup",        "banner",     "toolbar"});
}

// Likely boilerplate unless the name also says it holds the content ("main-header" is not,
// "content-header" may be).
bool is_unlikely_name(std::string_view names) {
    // The padded " ad " needs a blank on each side, which a space inside the class or the space
    // before the id can supply; any word of the second list cancels every match.
    return contains_any(names, {"header", "nav", "extra", "community", "remark", "replies",
                                "shoutbox", "supplemental", "rss", "agegate", "legends", " ad ",
                                "-ad-", " ads ", "ad-slot", "ad-container", "widget"}) &&
           !contains_any(names, {"article", "body", "column", "content", "main", "story"});
}

int class_weight(const xmlNode* node) {
    const auto names = class_and_id(node);
    int weight = 0;
    // Both lists can match the same element and cancel out: class "post-sidebar" scores +25 and
    // -25, which gives 0.
    if (contains_any(names, {"article", "body", "content", "entry", "hentry", "h-entry", "main",
                             "page", "post", "text", "blog", "story"})) {
        weight += 25;
    }
    if (contains_any(names, {"-ad-",    "hidden",   "banner",   "combx",    "comment",
                             "com-",    "contact",  "foot",     "footnote", "masthead",
                             "media",   "meta",     "outbrain", "promo",    "related",
                             "scroll",  "share",    "shoutbox", "sidebar",  "skyscraper",
                             "sponsor", "shopping", "tags",     "tool",     "widget"})) {
        weight -= 25;
    }
    return weight;
}

bool is_hidden(const xmlNode* node) {
    if (xmlHasProp(node, reinterpret_cast<const xmlChar*>("hidden")) != nullptr) return true;
    if (ascii_lower(attribute(node, "aria-hidden")) == "true") return true;
    auto style = ascii_lower(utf8_prefix(attribute(node, "style"), k_max_attribute_scan));
    // Blanks are removed before matching, so "display: none" is found too.
    std::erase(style, ' ');
    return contains_any(style, {"display:none", "visibility:hidden"});
}

// Elements whose whole subtree is left out of the article before anything is scored.
bool is_dropped(const xmlNode* node) {
    const auto name = local_name(node);
    // Order matters here. html and body are never dropped, and the tag list, hidden test and role
    // test apply to any other element. article and main are spared only from the class and id
    // tests that follow.
    if (one_of(name, {"html", "body"})) return false;
    if (one_of(name,
               {"script", "style",  "noscript", "template",      "iframe",     "svg",   "canvas",
                "form",   "button", "input",    "select",        "textarea",   "nav",   "footer",
                "aside",  "header", "menu",     "dialog",        "object",     "embed", "head",
                "link",   "meta",   "amp-ad",   "amp-analytics", "amp-sidebar"})) {
        return true;
    }
    if (is_hidden(node)) return true;
    const auto role = ascii_lower(attribute(node, "role"));
    if (one_of(role, {"navigation", "banner", "contentinfo", "complementary", "menu", "menubar",
                      "dialog", "alert", "alertdialog", "search"})) {
        return true;
    }
    if (one_of(name, {"article", "main"})) return false;
    const auto names = class_and_id(node);
    return is_boilerplate_name(names) || is_unlikely_name(names);
}

// Per-node facts gathered in one pass: text length, text inside links, commas.
struct NodeStats {
    // text counts characters as text_length does; link_text is the part of that count inside <a>
    // elements.
    std::size_t text = 0, link_text = 0;
};

struct Page {
    const xmlNode* root = nullptr;
    // Holds the tops of left-out subtrees, since survey stops descending at each of them.
    NodeSet dropped;
    std::vector<const xmlNode*> order;  // kept elements, document order
    // Holds an entry for every element in order, even one with no text; dropped elements have
    // none.
    std::unordered_map<const xmlNode*, NodeStats> stats;

    double link_density(const xmlNode* node) const {
        const auto it = stats.find(node);
        if (it == stats.end()) return 0;
        const auto& s = it->second;
        // Zero for an element without stats or without text, so such an element keeps its whole
        // score.
        return s.text == 0 ? 0 : static_cast<double>(s.link_text) / static_cast<double>(s.text);
    }
};

std::size_t text_length(const xmlNode* text) {
    std::size_t n = 0;
    bool space = true;
    for (const auto* c = reinterpret_cast<const unsigned char*>(text->content); *c != 0; ++c) {
        const bool is_space = *c == ' ' || *c == '\n' || *c == '\t' || *c == '\r';
        // Counts UTF-8 code points by skipping continuation bytes, and a run of blanks counts as
        // one; a leading run counts for nothing, so "  a  b" gives 3.
        if (!(is_space && space) && (*c & 0xC0) != 0x80) ++n;
        space = is_space;
    }
    return n;
}

Page survey(const xmlNode* root) {
    Page page;
    page.root = root;
    std::vector<std::pair<const xmlNode*, std::size_t>> texts;  // text node, length
    for (const xmlNode* node = root; node != nullptr;) {
        bool descend = true;
        if (node->type == XML_ELEMENT_NODE) {
            // The root is never dropped, so order always holds at least the root.
            if (node != root && is_dropped(node)) {
                page.dropped.insert(node);
                descend = false;
            } else {
                page.order.push_back(node);
                // Creates the zeroed entry that later at() lookups depend on.
                page.stats[node];
            }
        } else if (node->type == XML_TEXT_NODE && node->content != nullptr) {
            texts.push_back({node, text_length(node)});
        }
        node = next_node(node, root, descend);
    }
    // Text counts for every ancestor: the sums flow from children to parents in reverse
    // document order, linear in the tree whatever its depth. All text inside an <a> is link text.
    for (const auto& [text, length] : texts) page.stats[text->parent].text += length;
    // A descendant always comes after its ancestor in document order, so walking order backwards
    // finishes each child's sums before they are added to its parent.
    for (auto it = page.order.rbegin(); it != page.order.rend(); ++it) {
        const auto* node = *it;
        if (node == root || node->parent == nullptr) continue;
        const auto& s = page.stats[node];
        auto& p = page.stats[node->parent];
        p.text += s.text;
        // An <a> passes all its text up as link text; any other element passes on only the link
        // text it holds.
        p.link_text += local_name(node) == "a" ? s.text : s.link_text;
    }
    return page;
}

// A <div> that holds only inline content is a paragraph in all but name.
bool is_paragraph_like(const xmlNode* node) {
    const auto name = local_name(node);
    if (one_of(name, {"p", "pre", "td", "blockquote"})) return true;
    // A div or section is paragraph-like when no direct child has a block element's name; text and
    // inline children do not count against it.
    if (name != "div" && name != "section") return false;
    for (auto* child = node->children; child != nullptr; child = child->next) {
        if (is_block_element(local_name(child))) return false;
    }
    return true;
}

int tag_weight(std::string_view name) {
    if (name == "div" || name == "article" || name == "main") return 5;
    if (one_of(name, {"pre", "td", "blockquote"})) return 3;
    if (one_of(name, {"address", "ol", "ul", "dl", "dd", "dt", "li", "form"})) return -3;
    if (one_of(name, {"h1", "h2", "h3", "h4", "h5", "h6", "th"})) return -5;
    return 0;
}

std::size_t commas(const xmlNode* node) {
    std::size_t n = 0;
    // Counts ASCII commas in the text nodes of the subtree, walked with next_node and bounded by
    // node.
    for (const xmlNode* it = node; it != nullptr; it = next_node(it, node)) {
        if (it->type == XML_TEXT_NODE && it->content != nullptr) {
            for (const auto* c = it->content; *c != 0; ++c) n += *c == ',' ? 1 : 0;
        }
    }
    return n;
}

// Readability's scoring: every paragraph of enough text gives points for its length and
// commas to its parent, half to its grandparent and less to the next three ancestors; the
// ancestor with the most points, discounted by its share of link text, holds the article.
std::vector<const xmlNode*> main_content(const Page& page) {
    std::unordered_map<const xmlNode*, double> score;
    std::vector<const xmlNode*> candidates;
    // Returns the node's running score, seeding it on first use with its tag and class weight and
    // recording it as a candidate in order of first credit.
    auto candidate = [&](const xmlNode* node) -> double& {
        const auto [it, added] = score.try_emplace(node, 0.0);
        if (added) {
            it->second = tag_weight(local_name(node)) + class_weight(node);
            candidates.push_back(node);
        }
        return it->second;
    };
    for (const auto* node : page.order) {
        if (!is_paragraph_like(node)) continue;
        const auto length = page.stats.at(node).text;
        if (length < k_min_paragraph_chars) continue;
        // Length counts in whole hundreds and is capped at 3: 250 characters and 2 commas give 1 +
        // 2 + 2 = 5 points.
        const double points = 1.0 + static_cast<double>(commas(node)) +
                              std::min(static_cast<double>(length / 100), 3.0);
        const xmlNode* up = node->parent;
        for (int level = 0; level < 5 && up != nullptr && up->type == XML_ELEMENT_NODE;
             ++level, up = up->parent) {
            // Dividers by level are 1, 2, 6, 9 and 12, so 5 points give 5, 2.5, about 0.83, 0.56
            // and 0.42.
            const double divider = level == 0 ? 1 : level == 1 ? 2 : level * 3;
            candidate(up) += points / divider;
        }
    }
    // No paragraph reached the length bound, so the whole root is returned.
    if (candidates.empty()) return {page.root};
    const xmlNode* top = nullptr;
    double top_score = 0;
    for (const auto* node : candidates) {
        auto& s = score[node];
        // Scores are discounted in place, so every later lookup sees the adjusted value: a link
        // density of 0.4 keeps 60% of the score.
        s *= 1 - page.link_density(node);
        // On a tie the earlier candidate stays, since only a strictly greater score replaces it.
        if (top == nullptr || s > top_score) top = node, top_score = s;
    }
    // A lone child adds nothing over its parent, and text split among sibling containers
    // lives in their parent: climb while the parent scores about as well.
    while (top->parent != nullptr && top->parent->type == XML_ELEMENT_NODE && top != page.root) {
        const auto parent_score = score.find(top->parent);
        const bool only_child = xmlChildElementCount(const_cast<xmlNode*>(top->parent)) == 1;
        if (!only_child &&
            (parent_score == score.end() || parent_score->second < top_score * 0.75)) {
            break;
        }
        top = top->parent;
        if (parent_score != score.end()) top_score = std::max(top_score, parent_score->second);
    }
    // At the root, or with no parent to take siblings from, the chosen element alone is the
    // article.
    if (top == page.root || top->parent == nullptr) return {top};
    // Siblings that look like more of the same article join it.
    std::vector<const xmlNode*> parts;
    // Siblings need a fifth of the top score but never less than 10: a top of 100 gives 20, a top
    // of 30 gives 10.
    const double threshold = std::max(10.0, top_score * 0.2);
    const auto top_class = attribute(top, "class");
    for (auto* sibling = top->parent->children; sibling != nullptr; sibling = sibling->next) {
        // Dropped siblings never join, and the top keeps its own place among its siblings, so
        // parts stay in document order.
        if (sibling->type != XML_ELEMENT_NODE || page.dropped.contains(sibling)) continue;
        if (sibling == top) {
            parts.push_back(sibling);
            continue;
        }
        double bonus = 0;
        // A sibling with exactly the top's class gets a fifth of the top score as a bonus. From a
        // top of 50 up, that bonus alone meets the threshold, so any scored sibling with the class
        // and a non-negative score joins.
        if (!top_class.empty() && attribute(sibling, "class") == top_class) bonus = top_score * 0.2;
        const auto it = score.find(sibling);
        if (it != score.end() && it->second + bonus >= threshold) {
            parts.push_back(sibling);
            continue;
        }
        // A <p> that did not join by score still joins when it is long with under a quarter of
        // link text, or short with no links; a <p> with no text never joins.
        if (local_name(sibling) == "p" && page.stats.contains(sibling)) {
            const auto length = page.stats.at(sibling).text;
            const auto density = page.link_density(sibling);
            if ((length > 80 && density < 0.25) || (length > 0 && length <= 80 && density == 0)) {
                parts.push_back(sibling);
            }
        }
    }
    return parts;
}

// Inside the article, lists and boxes of mostly links are related-stories boxes and tag
// clouds, not text.
bool is_link_box(const Page& page, const xmlNode* node) {
    const auto name = local_name(node);
    if (!one_of(name, {"ul", "ol", "div", "section", "table", "dl", "figure"})) return false;
    const auto it = page.stats.find(node);
    if (it == page.stats.end()) return false;
    const auto density = page.link_density(node);
    // An element whose class or id weighs negative is a box when it holds under 1000 characters,
    // whatever its links. Lists need only more than half link text, and other containers must also
    // hold under 2000 characters.
    if (class_weight(node) < 0 && it->second.text < 1000) return true;
    if (one_of(name, {"ul", "ol"})) return density > 0.5;
    return density > 0.5 && it->second.text < 2000;
}

// A date shown above or below the text, not inside a sentence of it.
bool is_standalone_time(const xmlNode* node) {
    return local_name(node) == "time" &&
           !one_of(local_name(node->parent),
                   {"p", "li", "span", "em", "strong", "b", "i", "a", "td"});
}

// Whether `heading` just repeats the title shown above the text.
bool repeats_title(std::string_view heading, std::string_view title) {
    // Compared case-insensitively after folding whitespace; an empty title matches nothing.
    return !title.empty() &&
           ascii_lower(fold_whitespace(heading)) == ascii_lower(fold_whitespace(title));
}

std::vector<std::string> paragraphs_of(const Page& page, const std::vector<const xmlNode*>& parts,
                                       std::string_view title) {
    std::vector<std::string> out;
    std::string current;
    // Ends the paragraph being built: empty text is discarded, and a first paragraph equal to the
    // title is dropped as a repeat.
    auto flush = [&] {
        auto text = valid_utf8(fold_whitespace(current));
        current.clear();
        if (!text.empty() && !(out.empty() && repeats_title(text, title)))
            out.push_back(std::move(text));
    };
    for (const auto* part : parts) {
        flush();
        const xmlNode* node = part;
        while (node != nullptr) {
            const auto name = local_name(node);
            bool descend = true;
            if (node->type == XML_ELEMENT_NODE) {
                // The part itself is always read, even when it would meet one of these tests.
                if (node != part && (page.dropped.contains(node) || is_link_box(page, node) ||
                                     is_standalone_time(node))) {
                    descend = false;
                } else if (is_block_element(name) || name == "br") {
                    flush();
                }
                // A heading that repeats the title is left out along with all its content.
                if (name == "h1" && descend && repeats_title(text_of(node), title)) descend = false;
            } else if ((node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) &&
                       node->content != nullptr) {
                // Text is appended raw; whitespace is folded only when the paragraph is flushed.
                current += reinterpret_cast<const char*>(node->content);
            }
            if (descend && node->type == XML_ELEMENT_NODE && node->children != nullptr) {
                node = node->children;
                continue;
            }
            // Climbing back up ends the paragraph of each block element it leaves and stops at the
            // part. For a part holding <p>a<b>b</b></p><p>c</p>, this gives "ab" and "c".
            while (node != part) {
                if (node->type == XML_ELEMENT_NODE && is_block_element(local_name(node))) flush();
                if (node->next != nullptr) break;
                node = node->parent;
            }
            node = node == part ? nullptr : node->next;
        }
        flush();
    }
    return out;
}

}  // namespace

tl::expected<Article, std::string> extract_article(std::string_view html,
                                                   std::string_view content_type_header,
                                                   std::string_view page_url) {
    const QuietLibxml quiet;
    // htmlReadMemory takes the size as an int.
    if (html.size() > INT_MAX) return tl::unexpected(std::string("the page is too large"));
    // Every element needs a '<', so the count of '<' bounds the number of elements before any tree
    // is built.
    if (static_cast<std::size_t>(std::count(html.begin(), html.end(), '<')) > k_max_tags) {
        return tl::unexpected(std::string("the page has too many elements to read"));
    }
    // The header's charset is tried first, and the page's <meta> only when the header names none
    // or names one libxml2 does not know.
    auto encoding = usable_encoding(charset_of_content_type(content_type_header));
    if (encoding.empty()) encoding = usable_encoding(charset_of_meta(html));
    // NONET keeps libxml2 off the network, and RECOVER lets it build a tree from broken markup
    // while errors and warnings stay silent.
    int options = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER;
    // The declared charset we chose wins over any other <meta> further down.
    if (!encoding.empty()) options |= HTML_PARSE_IGNORE_ENC;
    const std::string url(page_url);
    XmlDoc doc(htmlReadMemory(html.data(), static_cast<int>(html.size()), url.c_str(),
                              encoding.empty() ? nullptr : encoding.c_str(), options));
    const auto* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (root == nullptr) return tl::unexpected(std::string("the page holds no HTML"));

    auto meta = read_metadata(doc.get(), page_url);
    const auto page = survey(root);
    Article article;
    // The title is passed so that a heading or first paragraph repeating it is not kept as article
    // text.
    article.paragraphs = paragraphs_of(page, main_content(page), meta.title);
    if (article.paragraphs.empty())
        return tl::unexpected(std::string("the page holds no readable text"));
    for (const auto& paragraph : article.paragraphs) {
        if (!article.text.empty()) article.text += "\n\n";
        article.text += paragraph;
    }
    // Metadata strings go through valid_utf8 like the paragraphs do.
    article.title = valid_utf8(meta.title);
    article.site_name = valid_utf8(meta.site_name);
    article.canonical_url = valid_utf8(meta.canonical_url);
    article.language = valid_utf8(meta.language);
    article.published = meta.published;
    return article;
}

}  // namespace quorvane::local_service::web
