// The application's whole configuration, compiled in: there is no file to read and nothing
// the user can change.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <tl/expected.hpp>
#include <vector>

#include "build_settings.hpp"
#include "startup_error.hpp"

namespace quorvane::shell {

struct WindowSpec {
    std::string label;
    std::string title;
    std::string start_page;  // resolved in the asset store
    int width;
    int height;
    bool resizable;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;  // also keys the web view's persistent storage
    std::vector<WindowSpec> windows;
    std::string dev_server_url;
    std::vector<std::string> bundle_icons;
    nlohmann::json updater;   // {"endpoints": [...], "pubkey": "..."}
    std::string service_url;  // where /api/... is forwarded
};

inline constexpr std::string_view k_app_id = "com.quorvane.app";
inline constexpr std::string_view k_main_window = "main";
inline constexpr std::string_view k_origin = "app://localhost";

// Whether `url` is a page of the embedded origin (and not, say, of "app://localhost.example").
inline bool is_embedded_origin(std::string_view url) {
    return url.starts_with(k_origin) && url.size() > k_origin.size() && url[k_origin.size()] == '/';
}

tl::expected<AppConfig, StartupError> build_app_config(const BuildSettings& settings);

}  // namespace quorvane::shell
