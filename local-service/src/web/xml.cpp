/*
 * Wraps what the feed reader and the extractor need from libxml2: one-time parser setup, a scoped
 * swap of the generic error handler for one that discards messages, node and attribute lookups, a
 * depth-first walk without recursion and a subtree-to-text reader. html_to_text ties them
 * together: it silences libxml2, parses the fragment leniently, reads the root's text with text_of
 * and repairs the result's UTF-8.
 */
#include "web/xml.hpp"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <climits>
#include <mutex>
#include <unordered_set>

#include "web/text.hpp"

namespace quorvane::local_service::web {

namespace {

// A space is written at both the start and the end of these elements, so "<p>a</p><p>b</p>" reads
// "a b" rather than "ab"; inline elements add nothing.
bool is_block(std::string_view name) {
    static const std::unordered_set<std::string_view> k_blocks = {
        "address", "article",    "aside",   "blockquote", "br", "dd",   "div", "dl",
        "dt",      "figcaption", "figure",  "footer",     "h1", "h2",   "h3",  "h4",
        "h5",      "h6",         "header",  "hr",         "li", "main", "nav", "ol",
        "p",       "pre",        "section", "table",      "td", "th",   "tr",  "ul"};
    return k_blocks.contains(name);
}

// The walk in text_of never enters these, so their text is left out.
bool is_invisible(std::string_view name) {
    return name == "script" || name == "style" || name == "noscript" || name == "template";
}

// Matches libxml2's generic error callback signature and discards every message.
void ignore_message(void*, const char*, ...) {}

}  // namespace

// std::call_once makes concurrent first callers wait for a single xmlInitParser.
void init_libxml() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// Saves the current handler and its context before replacing the handler, so the destructor can
// put back exactly what was there.
QuietLibxml::QuietLibxml()
    : m_previous(xmlGenericError), m_previous_context(xmlGenericErrorContext) {
    init_libxml();
    xmlSetGenericErrorFunc(nullptr, &ignore_message);
}

QuietLibxml::~QuietLibxml() { xmlSetGenericErrorFunc(m_previous_context, m_previous); }

// libxml2 keeps a namespace prefix apart from the element's name, so name alone is the local part.
std::string_view local_name(const xmlNode* node) {
    if (node == nullptr || node->type != XML_ELEMENT_NODE || node->name == nullptr) return {};
    return reinterpret_cast<const char*>(node->name);
}

// Names are compared case-insensitively and the first match wins; a missing attribute and an empty
// one both give "".
std::string attribute(const xmlNode* node, const char* name) {
    for (auto* attr = node->properties; attr != nullptr; attr = attr->next) {
        if (xmlStrcasecmp(attr->name, reinterpret_cast<const xmlChar*>(name)) != 0) continue;
        // Attribute values are text nodes (entity references stay unexpanded here too).
        std::string value;
        for (auto* text = attr->children; text != nullptr; text = text->next) {
            if (text->type == XML_TEXT_NODE && text->content != nullptr) {
                value += reinterpret_cast<const char*>(text->content);
            }
        }
        return value;
    }
    return {};
}

// Looks only at direct children and compares local names, so any namespace prefix is ignored.
const xmlNode* child_element(const xmlNode* parent, std::string_view name) {
    for (auto* node = parent->children; node != nullptr; node = node->next) {
        if (local_name(node) == name) return node;
    }
    return nullptr;
}

// Entity reference nodes are never entered, so their replacement content is not walked.
const xmlNode* next_node(const xmlNode* node, const xmlNode* root, bool descend) {
    if (descend && node->children != nullptr && node->type != XML_ENTITY_REF_NODE) {
        return node->children;
    }
    // Climbs until an ancestor has a next sibling; reaching root ends the walk, so root's own
    // siblings are never visited.
    while (node != nullptr && node != root) {
        if (node->next != nullptr) return node->next;
        node = node->parent;
    }
    return nullptr;
}

// An iterative walk: append text, write a space at a block's start, descend into visible elements
// with children, otherwise climb out writing a space at each closing block.
std::string text_of(const xmlNode* root) {
    if (root == nullptr) return {};
    // A text or CDATA node passed as root is returned directly.
    if (root->type == XML_TEXT_NODE || root->type == XML_CDATA_SECTION_NODE) {
        return fold_whitespace(reinterpret_cast<const char*>(root->content));
    }
    std::string raw;
    const xmlNode* node = root->children;
    while (node != nullptr) {
        const auto name = local_name(node);
        if ((node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) &&
            node->content != nullptr) {
            raw += reinterpret_cast<const char*>(node->content);
        }
        // For non-elements the name is empty, so this adds nothing.
        if (is_block(name)) raw += ' ';
        if (node->type == XML_ELEMENT_NODE && !is_invisible(name) && node->children != nullptr) {
            node = node->children;
            continue;
        }
        // Leave this node and every ancestor that has nothing after it; a block's end
        // separates it from the text that follows, like its start.
        while (node != root) {
            if (is_block(local_name(node))) raw += ' ';
            if (node->next != nullptr) break;
            node = node->parent;
        }
        // Stopping at root keeps the walk inside the subtree.
        node = node == root ? nullptr : node->next;
    }
    return fold_whitespace(raw);
}

// Text with no '<' or '&' has no markup or entities to handle, so it skips the parser and is only
// repaired and folded.
std::string html_to_text(std::string_view html) {
    const QuietLibxml quiet;
    if (html.find_first_of("<&") == std::string_view::npos)
        return fold_whitespace(valid_utf8(html));
    // htmlReadMemory takes its length as an int.
    if (html.size() > INT_MAX) return {};
    // Lenient flags: no network access, no error or warning output, and recovery from broken
    // markup; the document is read as UTF-8.
    XmlDoc doc(htmlReadMemory(
        html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
        HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER));
    if (!doc) return {};
    // Repaired after extraction, so invalid bytes in the page never reach the caller.
    return valid_utf8(text_of(xmlDocGetRootElement(doc.get())));
}

bool is_http_url(std::string_view url) {
    const auto lower = ascii_lower(url.substr(0, 8));
    return (lower.starts_with("http://") && url.size() > 7) ||
           (lower.starts_with("https://") && url.size() > 8);
}

}  // namespace quorvane::local_service::web
