// Unpacks a .tar.gz package file (read from its start) into a directory, dropping each entry's
// first path component. Entries that would land outside the directory are skipped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tl/expected.hpp>

#include "quorvane/update/install.hpp"
#include "quorvane/update/update_error.hpp"

namespace quorvane::update {

// The directory's own mode is left alone (the caller keeps it private until the tree is in
// place); everything below it ends with the modes a package would give: folders 0755, files
// 0755 or 0644, whatever the archive says.
// The entry's path below the archive's top-level directory: "" for that directory itself, none
// when the entry is absolute or climbs with "..". The result never starts with "/" and holds no
// empty, "." or ".." component.
std::optional<std::string> path_below_top(const char* name);

tl::expected<void, UpdateError> extract_package(int package, const std::filesystem::path& directory,
                                                const ExtractLimits& limits);

}  // namespace quorvane::update
