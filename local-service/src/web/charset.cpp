/*
 * Reads the character set a page declares, either from a Content-Type value or from the charset in
 * one of the page's leading <meta> tags. It then turns that name into one libxml2 can open, or
 * into "" when libxml2 cannot. Both scans read a bounded, lower-cased prefix, so a long input
 * costs no more than a short one.
 */
#include "web/charset.hpp"

#include <libxml/encoding.h>

#include "web/text.hpp"

namespace quorvane::local_service::web {

namespace {

constexpr std::size_t k_meta_scan_bytes = 8192;

// Drops leading blanks and quotes, then keeps the text up to the first blank, quote, semicolon,
// '>' or '/', lower-cased: "\"UTF-8\";" gives "utf-8".
std::string trim_value(std::string_view value) {
    const auto begin = value.find_first_not_of(" \t\"'");
    if (begin == std::string_view::npos) return {};
    value.remove_prefix(begin);
    const auto end = value.find_first_of(" \t\"';>/");
    return ascii_lower(value.substr(0, end));
}

}  // namespace

std::string charset_of_content_type(std::string_view content_type) {
    const auto lower = ascii_lower(utf8_prefix(content_type, 1024));
    const auto at = lower.find("charset=");
    if (at == std::string::npos) return {};
    return trim_value(std::string_view(lower).substr(at + 8));
}

std::string charset_of_meta(std::string_view html) {
    const auto head = ascii_lower(utf8_prefix(html, k_meta_scan_bytes));
    for (auto meta = head.find("<meta"); meta != std::string::npos;
         meta = head.find("<meta", meta + 5)) {
        const auto end = head.find('>', meta);
        // With no closing '>' the tag runs to the end of the scanned prefix.
        const auto tag = std::string_view(head).substr(meta, end - meta);
        const auto at = tag.find("charset");
        if (at == std::string_view::npos) continue;
        auto rest = tag.substr(at + 7);
        const auto eq = rest.find_first_not_of(" \t");
        // Only "charset" followed by optional blanks and '=' counts, which also finds the charset
        // inside an http-equiv content value.
        if (eq == std::string_view::npos || rest[eq] != '=') continue;
        auto value = trim_value(rest.substr(eq + 1));
        if (!value.empty()) return value;
    }
    return {};
}

std::string usable_encoding(std::string_view declared) {
    auto known = [](const std::string& name) {
        // A name is known when libxml2 returns a handler for it; the handler is closed at once.
        auto* handler = xmlFindCharEncodingHandler(name.c_str());
        if (handler == nullptr) return false;
        xmlCharEncCloseFunc(handler);
        return true;
    };
    const std::string name(declared);
    if (name.empty()) return {};
    if ((name == "iso-8859-1" || name == "latin1" || name == "us-ascii" || name == "ascii" ||
         name == "iso8859-1" || name == "l1") &&
        known("windows-1252")) {
        return "windows-1252";
    }
    return known(name) ? name : "";
}

}  // namespace quorvane::local_service::web
