// How a URL of the embedded origin maps to a file of the export, and which content type the
// answer carries. Shared by everything that serves the export, so that the desktop window and
// a web deployment resolve paths the same way.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::assets {

// The path part of a request URL: query and fragment cut, origin prefix removed. A URL that
// does not start with the origin has an empty path.
std::string request_path(std::string_view url, std::string_view origin);

// Store keys to try for a request path, best first; the last one is always the start page.
std::vector<std::string> candidate_keys(std::string_view path);

// Content type from the bytes' signature, else from the requested path's last extension.
std::string content_type(std::string_view requested_path, std::span<const std::uint8_t> bytes);

}  // namespace quorvane::assets
