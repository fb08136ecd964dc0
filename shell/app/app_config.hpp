// The application's whole configuration, compiled in: there is no file to read and nothing
// the user can change.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <tl/expected.hpp>
#include <vector>

#include "build_settings.hpp"
#include "identity.hpp"
#include "startup_error.hpp"
#include "window_spec.hpp"

namespace quorvane::shell {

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

tl::expected<AppConfig, StartupError> build_app_config(const BuildSettings& settings);

}  // namespace quorvane::shell
