// Unpacks a .tar.gz package from memory into a directory, dropping each entry's first path
// component. Entries that would land outside the directory are skipped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <tl/expected.hpp>

#include "quorvane/update/update_error.hpp"

namespace quorvane::update {

tl::expected<void, UpdateError> extract_package(std::span<const std::uint8_t> package,
                                                const std::filesystem::path& directory);

}  // namespace quorvane::update
