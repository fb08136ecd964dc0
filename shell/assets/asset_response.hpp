// The answer to a request for a file of the embedded origin, independent of the web view.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asset_store.hpp"

namespace quorvane::assets {

struct AssetResponse {
    int status = 200;
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
};

// Serves `url` from the store. A path without a file of its own gets the start page, so the
// Client UI's router can show deeper routes; only a store without a start page fails (500).
AssetResponse respond_with_asset(const AssetStore& store, std::string_view url,
                                 std::string_view origin);

}  // namespace quorvane::assets
