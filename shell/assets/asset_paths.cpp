/*
 * Maps a request URL of the embedded origin to the store keys to try, and picks the content type
 * of the bytes found. request_path cuts query, fragment and origin; candidate_keys percent-decodes
 * the rest, repairs its UTF-8 and lists keys from the exact file down to the start page.
 * content_type first looks for binary magic numbers and HTML signatures in the bytes, and only
 * then falls back to the extension table, except for SVG requests, which go straight to the table.
 */
#include "asset_paths.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <utility>

namespace quorvane::assets {
namespace {

constexpr std::string_view k_start_page = "index.html";

// Returns -1 for a non-hex character, so percent_decode leaves that "%" as a literal.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must exist and be hex: "a%20b" becomes "a b", while "%2", "%zz" or a
        // trailing "%" are copied unchanged.
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            // For example "%41" gives 4 * 16 + 1 = 65, which is "A"; "%2F" becomes a real "/"
            // before the keys are built.
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Invalid UTF-8 becomes U+FFFD rather than failing the request. NUL is valid UTF-8 but ends
// GLib's strings, so each stretch between NULs is repaired on its own.
std::string make_valid_utf8(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nul = text.find('\0', start);
        // When no NUL is left, substr with npos takes the rest of the text.
        const std::string_view piece =
            std::string_view(text).substr(start, nul == std::string::npos ? nul : nul - start);
        // The explicit length lets GLib read the piece without a terminator; g_autofree releases
        // the repaired copy.
        g_autofree char* valid = g_utf8_make_valid(piece.data(), static_cast<gssize>(piece.size()));
        out += valid;
        if (nul == std::string::npos) return out;
        // Puts the NUL back, so the result keeps every NUL of the input in place.
        out += '\0';
        start = nul + 1;
    }
}

// The casts to unsigned char keep std::tolower defined for bytes above 127.
bool starts_with_ci(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// The HTML signatures of the WHATWG MIME sniffing standard: a tag name followed by a space
// or ">" after optional leading white space.
bool looks_like_html(std::span<const std::uint8_t> bytes) {
    // Only the first 512 bytes are examined.
    std::string_view text(reinterpret_cast<const char*>(bytes.data()),
                          std::min<std::size_t>(bytes.size(), 512));
    // Skips a UTF-8 byte order mark.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    while (!text.empty() && (text[0] == ' ' || text[0] == '\t' || text[0] == '\n' ||
                             text[0] == '\r' || text[0] == '\f')) {
        text.remove_prefix(1);
    }
    // An HTML comment counts whatever follows it.
    if (text.starts_with("<!--")) return true;
    static constexpr std::array k_tags = {
        "<!DOCTYPE HTML", "<HTML", "<HEAD",  "<SCRIPT", "<IFRAME", "<H1",   "<DIV", "<FONT",
        "<TABLE",         "<A",    "<STYLE", "<TITLE",  "<B",      "<BODY", "<BR",  "<P"};
    for (const std::string_view tag : k_tags) {
        // The tag must be followed by a space or ">", so "<Bx" fails "<B" but "<BODY>" then
        // matches "<BODY". A bare "<P" at the end of the text fails because a following character
        // is required.
        if (starts_with_ci(text, tag) && text.size() > tag.size() &&
            (text[tag.size()] == ' ' || text[tag.size()] == '>')) {
            return true;
        }
    }
    return false;
}

// Checks run in order and the first match wins; at() tests the length first, so short input never
// reads past the end.
std::optional<std::string_view> sniff_binary(std::span<const std::uint8_t> bytes) {
    const std::string_view b(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto at = [&](std::size_t offset, std::string_view magic) {
        return b.size() >= offset + magic.size() && b.substr(offset, magic.size()) == magic;
    };
    if (at(0, "\x89PNG\r\n\x1a\n")) return "image/png";
    if (at(0, "\xFF\xD8\xFF")) return "image/jpeg";
    if (at(0, "GIF87a") || at(0, "GIF89a")) return "image/gif";
    if (at(0, "RIFF") && at(8, "WEBP")) return "image/webp";
    if (at(0, "RIFF") && at(8, "WAVE")) return "audio/wav";
    // The length is given because the magic contains NULs, which would end a plain C-string
    // literal.
    if (at(0, std::string_view("\0\0\1\0", 4))) return "image/vnd.microsoft.icon";
    // Tested before the general "ftyp" check, so every other brand at offset 4 is reported as
    // video/mp4.
    if (at(4, "ftypavif")) return "image/avif";
    if (at(4, "ftyp")) return "video/mp4";
    if (at(0, "\x1A\x45\xDF\xA3")) return "video/webm";
    if (at(0, "OggS")) return "audio/ogg";
    if (at(0, "ID3")) return "audio/mpeg";
    if (at(0, "wOF2")) return "font/woff2";
    if (at(0, "wOFF")) return "font/woff";
    if (at(0, "%PDF-")) return "application/pdf";
    return std::nullopt;
}

// Takes the extension after the last dot of the last path segment: "/a.b/c" has no extension and
// gives application/octet-stream, "/style.CSS" gives text/css.
std::string_view type_for_extension(std::string_view path) {
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    std::string ext(name.substr(dot + 1));
    std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return std::tolower(c); });

    static constexpr std::array<std::pair<std::string_view, std::string_view>, 30> k_types{{
        {"html", "text/html"},
        {"htm", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"scss", "text/x-scss"},
        {"sass", "text/x-sass"},
        {"less", "text/x-less"},
        {"json", "application/json"},
        {"map", "application/json"},
        {"jsonld", "application/ld+json"},
        {"svg", "image/svg+xml"},
        {"ico", "image/vnd.microsoft.icon"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"avif", "image/avif"},
        {"mp4", "video/mp4"},
        {"webm", "video/webm"},
        {"woff2", "font/woff2"},
        {"woff", "font/woff"},
        {"ttf", "font/ttf"},
        {"otf", "font/otf"},
        {"wasm", "application/wasm"},
        {"rtf", "application/rtf"},
        {"txt", "text/plain"},
        {"csv", "text/csv"},
        {"bin", "application/octet-stream"},
    }};
    for (const auto& [known, type] : k_types) {
        if (ext == known) return type;
    }
    // An extension missing from the table yields text/html.
    return "text/html";
}

}  // namespace

std::string request_path(std::string_view url, std::string_view origin) {
    url = url.substr(0, url.find_first_of("?#"));
    if (!url.starts_with(origin)) return {};
    url.remove_prefix(origin.size());
    // "app://localhost.example/..." is another host, not a path below ours.
    if (!url.empty() && url.front() != '/') return {};
    return std::string(url);
}

std::vector<std::string> candidate_keys(std::string_view path) {
    // Only one trailing slash is removed, and before decoding, so an encoded "%2F" at the end
    // stays.
    if (path.ends_with('/')) path.remove_suffix(1);
    std::string decoded = make_valid_utf8(percent_decode(path));
    std::vector<std::string> keys;
    // "/" and "" both end here, with the start page as the only key.
    if (decoded.empty()) {
        keys.push_back("/" + std::string(k_start_page));
        return keys;
    }
    if (decoded.starts_with('/')) decoded.erase(0, 1);
    // "/docs/" yields "/docs", "/docs.html", "/docs/index.html" and then "/index.html".
    keys.push_back("/" + decoded);
    keys.push_back("/" + decoded + ".html");
    keys.push_back("/" + decoded + "/index.html");
    keys.push_back("/" + std::string(k_start_page));
    return keys;
}

// Only the requested path's extension is consulted; the key that matched, such as the start page
// for a deeper route, plays no part.
std::string content_type(std::string_view requested_path, std::span<const std::uint8_t> bytes) {
    // SVG is XML text that may begin with "<!--", which looks_like_html would take for HTML.
    if (!requested_path.ends_with(".svg")) {
        if (const auto sniffed = sniff_binary(bytes)) return std::string(*sniffed);
        if (looks_like_html(bytes)) return "text/html";
    }
    return std::string(type_for_extension(requested_path));
}

}  // namespace quorvane::assets
