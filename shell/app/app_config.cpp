/*
 * Builds the compiled-in configuration from the build settings and refuses it when either the
 * development server address or the service address does not parse as a URL. Fixed facts such as
 * names, the main window and icons are set directly. The updater JSON gets an endpoint and the
 * insecure-transport flag only when the settings ask for them.
 */
#include "app_config.hpp"

#include <glib.h>

#include "glib_helpers.hpp"

namespace quorvane::shell {
namespace {

// Parses with GLib's URI parser and keeps only whether it succeeded; a failure becomes a
// StartupError that names `what` and carries GLib's error text.
tl::expected<void, StartupError> check_url(std::string_view what, std::string_view text) {
    g_autoptr(GError) error = nullptr;
    // A string_view need not end in a NUL, so the text is copied into a std::string before its
    // c_str() goes to GLib.
    g_autoptr(GUri) uri = g_uri_parse(std::string(text).c_str(), G_URI_FLAGS_NONE, &error);
    if (uri == nullptr) {
        return tl::unexpected(
            StartupError{std::string(what) + " is not a URL: " + glib::error_text(error)});
    }
    return {};
}

}  // namespace

tl::expected<AppConfig, StartupError> build_app_config(const BuildSettings& settings) {
    AppConfig config{
        .product_name = "Quorvane",
        .version = std::string(settings.version),
        .identifier = std::string(k_app_id),
        .windows = {WindowSpec{
            .label = std::string(k_main_window),
            .title = "Quorvane",
            .start_page = "index.html",
            .width = 800,
            .height = 600,
            .resizable = true,
        }},
        .dev_server_url = "http://localhost:3000/",
        .bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"},
        .updater = {{"endpoints", nlohmann::json::array()},
                    {"pubkey", std::string(settings.update_pubkey)}},
        .service_url = std::string(settings.service_url),
    };
    // An empty setting leaves the updater without endpoints; it then reports that itself.
    if (!settings.update_endpoint.empty()) {
        config.updater["endpoints"].push_back(std::string(settings.update_endpoint));
    }
    if (settings.update_allow_insecure) {
        config.updater["dangerousInsecureTransportProtocol"] = true;
    }
    // The development server address is checked first, so when both addresses are bad only its
    // error is reported.
    if (auto ok = check_url("the development server address", config.dev_server_url); !ok) {
        return tl::unexpected(ok.error());
    }
    if (auto ok = check_url("the service address", config.service_url); !ok) {
        return tl::unexpected(ok.error());
    }
    return config;
}

}  // namespace quorvane::shell
