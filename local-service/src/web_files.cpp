#include "web_files.hpp"

#include <algorithm>
#include <map>
#include <ranges>

#include "asset_paths.hpp"

namespace quorvane::local_service {
namespace fs = std::filesystem;

namespace {

bool has_parent_segment(std::string_view path) {
    return std::ranges::any_of(std::views::split(path, '/'), [](auto segment) {
        return std::string_view(segment.begin(), segment.end()) == "..";
    });
}

}  // namespace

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
    // The same candidates as the desktop window's embedded files, so both deployments resolve
    // every route alike; the first is the decoded path itself.
    const auto keys = assets::candidate_keys(target.substr(0, target.find_first_of("?#")));
    if (keys.front().find('\0') != std::string::npos || has_parent_segment(keys.front())) {
        return fail(400, "Bad path");
    }
    for (const auto& key : keys) {
        // Joined as text: every key starts with "/" and must stay below the root.
        const fs::path file = m_root.string() + key;
        if (is_served(file)) return WebFile{fs::canonical(file), content_type_for(file)};
    }
    return fail(404, "Not Found");
}

}  // namespace quorvane::local_service
