// The client's web build, served the way the desktop program's embedded store answers: a path
// without a file of its own gets the start page, so client-side routes load.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "error.hpp"

namespace quorvane::local_service {

struct WebFile {
    std::filesystem::path path;
    std::string content_type;
};

class WebFiles {
public:
    explicit WebFiles(const std::filesystem::path& root);

    // Resolves a request target (path with query and fragment) to a file inside the root.
    // A path that tries to leave the root is refused (400); a root without "index.html" gives
    // 404 for every path that has no file of its own.
    [[nodiscard]] Result<WebFile> resolve(std::string_view target) const;

private:
    [[nodiscard]] bool is_served(const std::filesystem::path& candidate) const;
    std::filesystem::path m_root;
};

std::string content_type_for(const std::filesystem::path& file);

}  // namespace quorvane::local_service
