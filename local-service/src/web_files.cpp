#include "web_files.hpp"

#include <algorithm>
#include <map>
#include <ranges>

namespace quorvane::local_service {
namespace fs = std::filesystem;

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool has_parent_segment(std::string_view path) {
    return std::ranges::any_of(std::views::split(path, '/'), [](auto segment) {
        return std::string_view(segment.begin(), segment.end()) == "..";
    });
}

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            result += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            result += text[i];
        }
    }
    return result;
}

std::string content_type_for(const fs::path& file) {
    static const std::map<std::string, std::string, std::less<>> types = {
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/vnd.microsoft.icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".txt", "text/plain; charset=utf-8"},
        {".wasm", "application/wasm"},
    };
    const auto found = types.find(file.extension().string());
    return found != types.end() ? found->second : "application/octet-stream";
}

WebFiles::WebFiles(const fs::path& root) : m_root(fs::weakly_canonical(fs::absolute(root))) {}

bool WebFiles::is_served(const fs::path& candidate) const {
    std::error_code error;
    // The real path, symlinks followed: a link inside the root that points out of it is not
    // served.
    const auto real = fs::canonical(candidate, error);
    if (error || !fs::is_regular_file(real, error)) return false;
    const auto [root_end, real_end] = std::ranges::mismatch(m_root, real);
    return root_end == m_root.end() && real_end != real.end();
}

Result<WebFile> WebFiles::resolve(std::string_view target) const {
    auto path = target.substr(0, target.find_first_of("?#"));
    if (path.ends_with('/')) path.remove_suffix(1);
    auto decoded = percent_decode(path);
    if (decoded.find('\0') != std::string::npos || has_parent_segment(decoded)) {
        return fail(400, "Bad path");
    }
    std::string relative =
        decoded.empty() ? "index.html" : decoded.substr(decoded.starts_with('/'));
    for (const auto& candidate :
         {relative, relative + ".html", relative + "/index.html", std::string("index.html")}) {
        // Joined as text: a candidate that starts with "/" must stay below the root.
        const fs::path file = m_root.string() + "/" + candidate;
        if (is_served(file)) return WebFile{fs::canonical(file), content_type_for(file)};
    }
    return fail(404, "Not Found");
}

}  // namespace quorvane::local_service
