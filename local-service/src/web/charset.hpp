// Which character set a fetched page is in: the HTTP header's word first, then the page's own
// <meta>, else nothing (the HTML parser then detects it from the bytes).
#pragma once

#include <string>
#include <string_view>

namespace quorvane::local_service::web {

// The charset parameter of a Content-Type value, lower-case, or "".
std::string charset_of_content_type(std::string_view content_type);

// The charset that a <meta charset> or <meta http-equiv="Content-Type"> in the page's first
// kilobytes names, lower-case, or "".
std::string charset_of_meta(std::string_view html);

// The encoding name to give libxml2 for what a page declares, or "" when libxml2 does not
// know it (a broken declaration is then ignored). Latin-1 and ASCII become windows-1252, as
// browsers read them.
std::string usable_encoding(std::string_view declared);

}  // namespace quorvane::local_service::web
