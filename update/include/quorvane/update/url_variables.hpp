// The texts an update check builds and reads: an endpoint's URL variables, and the length a
// download announces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quorvane/update/version.hpp"

namespace quorvane::update {

// The endpoint text with its URL variables replaced, in both their plain and encoded forms.
std::string substitute_url_variables(std::string endpoint, const Version& current_version,
                                     const std::string& os_name, const std::string& arch);

// Percent-encodes control bytes, bytes from 0x7F and "+"; everything else is kept.
std::string percent_encode_version(const std::string& version);

// Content-Length as a total: an optional "+", then decimal digits that fit 64 bits.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

}  // namespace quorvane::update
