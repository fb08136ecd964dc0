// What the feed reader and the extractor share over libxml2: owners, a bounded-stack walk over
// a tree, text of a subtree, and HTML fragments turned into plain text.
#pragma once

#include <libxml/globals.h>
#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>

namespace quorvane::local_service::web {

struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDoc = std::unique_ptr<xmlDoc, XmlDocFree>;

// libxml2 wants its globals set up once, before threads use it.
void init_libxml();

// While alive, libxml2 writes nothing to stderr on this thread: a hostile page's thousands of
// encoding errors are not news for the service's log.
class QuietLibxml {
public:
    QuietLibxml();
    ~QuietLibxml();
    QuietLibxml(const QuietLibxml&) = delete;
    QuietLibxml& operator=(const QuietLibxml&) = delete;

private:
    xmlGenericErrorFunc m_previous;
    void* m_previous_context;
};

// The element's name without prefix ("encoded" for <content:encoded>), or "" for other nodes.
std::string_view local_name(const xmlNode* node);

std::string attribute(const xmlNode* node, const char* name);

const xmlNode* child_element(const xmlNode* parent, std::string_view name);

// The next node of a depth-first walk under `root`, or nullptr at the end. With `descend`
// false the walk skips the children of `node`. No recursion, so a tree as deep as the parser
// allows costs no stack.
const xmlNode* next_node(const xmlNode* node, const xmlNode* root, bool descend = true);

// The text under `node` with whitespace folded: script and style left out, entity references
// left unexpanded (an entity bomb stays a few bytes), block elements separated by a space.
std::string text_of(const xmlNode* node);

// An HTML fragment (a feed's description, a JSON feed's content_html) as plain text.
std::string html_to_text(std::string_view html);

bool is_http_url(std::string_view url);

}  // namespace quorvane::local_service::web
