#include "asset_response.hpp"

#include "asset_paths.hpp"

namespace quorvane::assets {

AssetResponse respond_with_asset(const AssetStore& store, std::string_view url,
                                 std::string_view origin) {
    const std::string path = request_path(url, origin);
    AssetResponse response;
    // Only the embedded origin itself may read these files across origins. The pages carry
    // their content policy in a meta element, which cannot refuse framing: that is said here.
    response.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
    response.headers.emplace_back("Content-Security-Policy", "frame-ancestors 'none'");

    for (const std::string& key : candidate_keys(path)) {
        if (auto bytes = store.get(key)) {
            response.content_type = content_type(path, *bytes);
            response.body = std::move(*bytes);
            return response;
        }
    }
    response.status = 500;
    response.content_type = "text/plain";
    const std::string_view message =
        "the start page index.html is missing from the embedded assets";
    response.body.assign(message.begin(), message.end());
    return response;
}

}  // namespace quorvane::assets
