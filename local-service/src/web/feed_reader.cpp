/*
 * Parses what a feed or news search returns, and OPML subscription lists, into FeedEntry values or
 * feed addresses, with an error string when the body is not what it should be. parse_feed trims
 * the start of the body and picks a parser by its first character: '{' goes to the JSON path, '<'
 * to the streaming XML path. The XML path reads with libxml2's text reader and checks the root
 * element. It then expands one item or entry at a time and maps it with rss_item or atom_entry.
 * The JSON path parses with a callback that drops list elements past the limit, then maps JSON
 * Feed or metasearch items. Every path keeps only http(s) addresses.
 */
#include "web/feed_reader.hpp"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <climits>
#include <memory>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "web/dates.hpp"
#include "web/text.hpp"
#include "web/xml.hpp"

namespace quorvane::local_service::web {

namespace {

using Entries = tl::expected<std::vector<FeedEntry>, std::string>;

// Summaries are for a list of results; a feed that puts whole articles there gets them cut.
constexpr std::size_t k_max_summary_bytes = 2000;

// No network, no external entities, no DTD loading, no entity substitution; libxml2's limits
// on depth and sizes stay on (no XML_PARSE_HUGE).
constexpr int k_xml_options =
    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;

// Only the start is trimmed; a body of nothing but whitespace becomes empty, which the callers
// report as an empty answer.
std::string_view skip_bom_and_space(std::string_view body) {
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    const auto begin = body.find_first_not_of(" \t\r\n");
    return begin == std::string_view::npos ? std::string_view{} : body.substr(begin);
}

// Text within k_max_summary_bytes is returned unchanged; longer text is cut to the utf8_prefix of
// that size, then back to its last space, and an ellipsis is appended, so a 2500-byte summary ends
// as at most 2000 bytes plus the ellipsis.
std::string shorten(std::string text) {
    if (text.size() <= k_max_summary_bytes) return text;
    auto cut = utf8_prefix(text, k_max_summary_bytes);
    // A space at position 0 is not used, so the cut never leaves only the ellipsis; with no space
    // at all the byte cut stands.
    if (const auto space = cut.rfind(' '); space != std::string_view::npos && space > 0) {
        cut = cut.substr(0, space);
    }
    return std::string(cut) + "…";
}

// Every string taken from a feed passes through here, so entries only hold text that has been
// through valid_utf8 and then fold_whitespace.
std::string clean(std::string_view text) { return fold_whitespace(valid_utf8(text)); }

// RSS titles and descriptions are HTML more often than not, escaped or in CDATA.
std::string html_field(const xmlNode* node) {
    // A null node gives "", so callers can pass child_element's result straight in when the
    // element is absent.
    if (node == nullptr) return {};
    return clean(html_to_text(text_of(node)));
}

// Tries the named children in order and returns the first date parse_timestamp accepts; a present
// but unparseable date falls through to the next name, and no match gives nullopt.
std::optional<std::chrono::sys_seconds> date_field(const xmlNode* parent,
                                                   std::initializer_list<std::string_view> names) {
    for (const auto name : names) {
        if (const auto* node = child_element(parent, name)) {
            if (auto time = parse_timestamp(text_of(node))) return time;
        }
    }
    return std::nullopt;
}

// The URL comes from <link>, then the item's about attribute, then a <guid>; the summary from
// <description>, else <encoded>. When none of these yields an http(s) URL, the caller drops the
// entry.
FeedEntry rss_item(const xmlNode* item) {
    FeedEntry entry;
    entry.title = html_field(child_element(item, "title"));
    if (const auto* link = child_element(item, "link")) entry.url = clean(text_of(link));
    if (entry.url.empty()) entry.url = clean(attribute(item, "about"));  // RSS 1.0
    if (entry.url.empty()) {
        const auto* guid = child_element(item, "guid");
        // Only the exact value "false" rules a guid out as the item's address.
        if (guid != nullptr && attribute(guid, "isPermaLink") != "false") {
            entry.url = clean(text_of(guid));
        }
    }
    const auto* summary = child_element(item, "description");
    if (summary == nullptr) summary = child_element(item, "encoded");
    entry.summary = shorten(html_field(summary));
    // The first of these names with a parseable date wins, so pubDate takes precedence over an
    // updated date.
    entry.published = date_field(item, {"pubDate", "date", "published", "updated"});
    return entry;
}

// Atom's text constructs say how to read them: "text" as is, "html" escaped markup, "xhtml"
// inline elements.
std::string atom_text(const xmlNode* node) {
    if (node == nullptr) return {};
    // Only type="html" is converted from markup; "text", "xhtml" and any other type are all read
    // through text_of as they stand.
    if (attribute(node, "type") == "html") return clean(html_to_text(text_of(node)));
    return clean(text_of(node));
}

// Takes the first <link> whose rel is empty or "alternate", the Atom link to the entry's page;
// links with any other rel are passed over. The summary comes from <summary>, else <content>.
FeedEntry atom_entry(const xmlNode* entry_node) {
    FeedEntry entry;
    entry.title = atom_text(child_element(entry_node, "title"));
    for (auto* node = entry_node->children; node != nullptr; node = node->next) {
        if (local_name(node) != "link") continue;
        const auto rel = attribute(node, "rel");
        if (rel.empty() || rel == "alternate") {
            entry.url = clean(attribute(node, "href"));
            break;
        }
    }
    const auto* summary = child_element(entry_node, "summary");
    if (summary == nullptr) summary = child_element(entry_node, "content");
    entry.summary = shorten(atom_text(summary));
    entry.published = date_field(entry_node, {"published", "updated", "issued", "modified"});
    return entry;
}

// Collects the first libxml2 problem of level error or worse, with its line; warnings are ignored
// and later errors leave the message alone, so the reported cause is the earliest one.
struct ErrorSink {
    std::string message;
    // Static so that it fits libxml2's structured error callback, which hands back the ErrorSink
    // as the opaque pointer given at registration.
    static void record(void* self, xmlErrorPtr error) {
        auto& sink = *static_cast<ErrorSink*>(self);
        if (error == nullptr || error->level < XML_ERR_ERROR || !sink.message.empty()) return;
        auto text = fold_whitespace(error->message != nullptr ? error->message : "parse error");
        sink.message = text + " (line " + std::to_string(error->line) + ")";
    }
};

struct ReaderFree {
    void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
};
using Reader = std::unique_ptr<xmlTextReader, ReaderFree>;

struct XmlCharFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

// Returns null when the body exceeds INT_MAX bytes, since xmlReaderForMemory takes an int length,
// or when libxml2 cannot create the reader. `errors` is registered by address and must outlive the
// reader; both callers declare it before the reader, so the reader is destroyed first.
Reader open_reader(std::string_view body, ErrorSink& errors) {
    init_libxml();
    if (body.size() > INT_MAX) return nullptr;
    Reader reader(xmlReaderForMemory(body.data(), static_cast<int>(body.size()), nullptr, nullptr,
                                     k_xml_options));
    if (reader) xmlTextReaderSetStructuredErrorHandler(reader.get(), &ErrorSink::record, &errors);
    return reader;
}

// Local name without namespace prefix, so <rdf:RDF> compares as "RDF" and <atom:entry> as "entry";
// empty when libxml2 has none.
std::string_view reader_local_name(xmlTextReader* reader) {
    const auto* name = xmlTextReaderConstLocalName(reader);
    return name == nullptr ? std::string_view{} : reinterpret_cast<const char*>(name);
}

// Streams through the document and builds one item at a time, so that a feed of a million
// items costs no more memory than a feed of one, and reading stops at the limit.
Entries parse_xml_feed(std::string_view body) {
    ErrorSink errors;
    auto reader = open_reader(body, errors);
    if (!reader) return tl::unexpected(std::string("malformed feed: too large to read"));
    std::vector<FeedEntry> entries;
    std::string root;
    // xmlTextReaderRead returns 1 when a node was read, 0 at the end and -1 on an error; the loop
    // also stops once k_max_feed_entries entries are kept, leaving the rest of the document
    // unread.
    int status = xmlTextReaderRead(reader.get());
    while (status == 1 && entries.size() < k_max_feed_entries) {
        if (xmlTextReaderNodeType(reader.get()) != XML_READER_TYPE_ELEMENT) {
            status = xmlTextReaderRead(reader.get());
            continue;
        }
        const auto name = reader_local_name(reader.get());
        // The first element is the root; its name fixes the format for the whole document, and a
        // root that is no feed ends parsing at once.
        if (root.empty()) {
            root = name;
            if (root != "rss" && root != "RDF" && root != "feed") {
                // The name is document text, so it passes through valid_utf8 before going into the
                // message.
                return tl::unexpected("not a feed: the document is <" + valid_utf8(root) + ">");
            }
        }
        // Atom entries are <entry>; RSS 2.0 and RSS 1.0 both use <item>, the first inside
        // <channel> and the second beside it, and both are reached because every other element is
        // descended into.
        const auto item_name = root == "feed" ? "entry" : "item";
        if (name != item_name) {
            status = xmlTextReaderRead(reader.get());
            continue;
        }
        // Expands the current element into a subtree that rss_item or atom_entry walk as a tree;
        // the entry is built from it before the reader moves on, and a failed expansion ends the
        // loop with the entries kept so far.
        const auto* node = xmlTextReaderExpand(reader.get());
        if (node == nullptr) break;
        auto entry = root == "feed" ? atom_entry(node) : rss_item(node);
        // Entries without an http(s) URL are dropped and do not count toward the limit.
        if (is_http_url(entry.url)) entries.push_back(std::move(entry));
        // xmlTextReaderNext moves past the item's subtree instead of into it, so its children are
        // not visited again as elements.
        status = xmlTextReaderNext(reader.get());
    }
    // An error met before the loop stopped outweighs the entries read before it, so a feed cut off
    // halfway is reported as malformed, not returned in part.
    if (!errors.message.empty()) return tl::unexpected("malformed feed: " + errors.message);
    // An empty root means no element was read at all, which counts as malformed like a read error.
    if (status < 0 || root.empty()) return tl::unexpected(std::string("malformed feed: no XML"));
    return entries;
}

// An absent key or a non-string value gives "", so callers can chain fallbacks with empty().
std::string json_string(const nlohmann::json& object, std::string_view key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? clean(it->get_ref<const std::string&>()) : "";
}

// Handles two shapes: a JSON Feed, recognised by its version string, with an "items" list, and
// otherwise a metasearch answer with a "results" list whose items carry url, title, content and
// publishedDate.
Entries parse_json_feed(std::string_view body) {
    // The items past the limit are dropped as the parser completes them, so a long list costs
    // time in proportion to its size but no memory.
    std::string list_key;
    std::size_t kept = 0;
    // Parser callback; returning false discards the value just completed. A key at depth 1 names
    // the top-level member being parsed and resets the count. Each element completed at depth 2
    // inside an "items" or "results" member is kept only while fewer than k_max_feed_entries have
    // been, so of 700 items the first 500 stay and 200 are discarded.
    auto keep = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (depth == 1 && event == Event::key) {
            list_key = parsed.is_string() ? parsed.get<std::string>() : "";
            kept = 0;
        }
        const bool element_done =
            event == Event::object_end || event == Event::array_end || event == Event::value;
        if (depth == 2 && element_done && (list_key == "items" || list_key == "results")) {
            return kept++ < k_max_feed_entries;
        }
        return true;
    };
    // With exceptions turned off, invalid JSON gives a discarded value instead of throwing.
    const auto json = nlohmann::json::parse(body.begin(), body.end(), keep, false);
    if (json.is_discarded()) return tl::unexpected(std::string("malformed JSON feed"));
    if (!json.is_object()) return tl::unexpected(std::string("not a feed: JSON but no object"));
    std::vector<FeedEntry> entries;
    const auto version = json_string(json, "version");
    // Any version string containing jsonfeed.org selects JSON Feed; everything else, a missing
    // version included, is read as a metasearch answer.
    const bool json_feed = version.find("jsonfeed.org") != std::string::npos;
    const auto list = json.find(json_feed ? "items" : "results");
    if (list == json.end() || !list->is_array()) {
        return tl::unexpected(std::string(json_feed ? "malformed JSON feed: no \"items\" list"
                                                    : "not a feed: JSON without \"results\""));
    }
    for (const auto& item : *list) {
        if (!item.is_object()) continue;
        FeedEntry entry;
        if (json_feed) {
            entry.url = json_string(item, "url");
            if (entry.url.empty()) entry.url = json_string(item, "external_url");
            entry.title = json_string(item, "title");
            entry.summary = json_string(item, "summary");
            // The summary falls back from summary to content_text to content_html, the last one
            // converted from markup; the date falls back from date_published to date_modified.
            if (entry.summary.empty()) entry.summary = json_string(item, "content_text");
            if (entry.summary.empty()) {
                entry.summary = clean(html_to_text(json_string(item, "content_html")));
            }
            entry.published = parse_timestamp(json_string(item, "date_published"));
            if (!entry.published)
                entry.published = parse_timestamp(json_string(item, "date_modified"));
        } else {
            entry.url = json_string(item, "url");
            entry.title = json_string(item, "title");
            entry.summary = clean(html_to_text(json_string(item, "content")));
            entry.published = parse_timestamp(json_string(item, "publishedDate"));
        }
        // Both JSON shapes are shortened here, as rss_item and atom_entry do for XML.
        entry.summary = shorten(std::move(entry.summary));
        if (is_http_url(entry.url)) entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace

// Only the first character after the trimmed start picks the parser; an XML declaration, a comment
// or a root element all begin with '<'.
Entries parse_feed(std::string_view body) {
    const QuietLibxml quiet;
    body = skip_bom_and_space(body);
    if (body.empty()) return tl::unexpected(std::string("not a feed: the answer is empty"));
    if (body.front() == '{') return parse_json_feed(body);
    if (body.front() == '<') return parse_xml_feed(body);
    return tl::unexpected(std::string("not a feed: neither XML nor JSON"));
}

// Reads every element in document order, so outlines nested in folders are found like top-level
// ones. Each xmlUrl is cleaned and must be http(s); a repeat of a cleaned URL already kept is
// skipped. Reading stops once k_max_opml_feeds are collected.
tl::expected<std::vector<std::string>, std::string> parse_opml(std::string_view body) {
    const QuietLibxml quiet;
    body = skip_bom_and_space(body);
    ErrorSink errors;
    auto reader = open_reader(body, errors);
    // The reader is created before the emptiness check; an empty body and one too large to read
    // give the same error.
    if (body.empty() || !reader) return tl::unexpected(std::string("not an OPML file: empty"));
    std::vector<std::string> feeds;
    std::unordered_set<std::string> seen;
    bool root_seen = false;
    int status = 0;
    // The read happens in the loop condition, so `continue` advances to the next node, and status
    // keeps the last result for the check after the loop.
    while ((status = xmlTextReaderRead(reader.get())) == 1 && feeds.size() < k_max_opml_feeds) {
        if (xmlTextReaderNodeType(reader.get()) != XML_READER_TYPE_ELEMENT) continue;
        const auto name = reader_local_name(reader.get());
        if (!root_seen) {
            root_seen = true;
            if (name != "opml") {
                return tl::unexpected("not an OPML file: the document is <" + valid_utf8(name) +
                                      ">");
            }
        }
        if (name != "outline") continue;
        // xmlTextReaderGetAttribute returns an allocated copy, or null when the attribute is
        // absent; XmlCharFree returns it to libxml2 when `url` goes out of scope.
        std::unique_ptr<xmlChar, XmlCharFree> url(
            xmlTextReaderGetAttribute(reader.get(), reinterpret_cast<const xmlChar*>("xmlUrl")));
        if (!url) continue;
        auto feed = clean(reinterpret_cast<const char*>(url.get()));
        if (is_http_url(feed) && seen.insert(feed).second) feeds.push_back(std::move(feed));
    }
    // As in parse_xml_feed, a libxml2 error outweighs the feeds found before it.
    if (!errors.message.empty()) return tl::unexpected("malformed OPML file: " + errors.message);
    if (status < 0 || !root_seen) return tl::unexpected(std::string("malformed OPML file"));
    return feeds;
}

}  // namespace quorvane::local_service::web
