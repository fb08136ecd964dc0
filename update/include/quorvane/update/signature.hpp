// Minisign signature test of a package held in memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <tl/expected.hpp>

#include "quorvane/update/update_error.hpp"

namespace quorvane::update {

// `signature` and `public_key` are the Base64 texts of a Minisign signature file and public
// key file.
tl::expected<void, UpdateError> verify_package_signature(std::span<const std::uint8_t> package,
                                                         const std::string& signature,
                                                         const std::string& public_key);

}  // namespace quorvane::update
