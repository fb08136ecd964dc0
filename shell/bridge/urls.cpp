/*
 * Parses the text as a URL, keeping its percent-encoding as given, and writes it out again; text
 * that does not parse yields nothing.
 */
#include "urls.hpp"

#include <glib.h>

namespace quorvane::shell {

std::optional<std::string> normalised_url(std::string_view text) {
    g_autoptr(GUri) uri = g_uri_parse(std::string(text).c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (uri == nullptr) return std::nullopt;
    g_autofree char* serialised = g_uri_to_string(uri);
    return std::string(serialised);
}

}  // namespace quorvane::shell
