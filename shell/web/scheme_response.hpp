// Finishing a private-scheme request with a complete answer held in memory.
#pragma once

#include <webkit/webkit.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quorvane::shell {

void finish_scheme_request(WebKitURISchemeRequest* request, int status,
                           const std::string& content_type,
                           const std::vector<std::pair<std::string, std::string>>& headers,
                           std::vector<std::uint8_t> body);

// A JSON error body {"detail": message}, as the service itself answers refusals.
void finish_with_error_detail(WebKitURISchemeRequest* request, int status,
                              const std::string& message);

}  // namespace quorvane::shell
