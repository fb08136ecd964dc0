#include "urls.hpp"

#include <gio/gio.h>

#include <array>

#include "glib_helpers.hpp"

namespace quorvane::shell {

std::optional<std::string> normalised_url(std::string_view text) {
    // The host is not taken as a DNS name, so its percent-encoding stays as it came: decoded,
    // "quorvane://auth%2Fcallback%3Fcode=x" would be written out as another URL, with a path
    // and a query that were never there.
    const auto flags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS);
    g_autoptr(GUri) uri = g_uri_parse(std::string(text).c_str(), flags, nullptr);
    if (uri == nullptr) return std::nullopt;
    // GLib parses some texts that it cannot write out again: without a host, a path that
    // starts with "//" ("s:/..//x" once its dots are resolved) would read back as a host.
    // Such a text names nothing we could open or hand on.
    if (g_uri_get_host(uri) == nullptr && g_str_has_prefix(g_uri_get_path(uri), "//")) {
        return std::nullopt;
    }
    g_autofree char* serialised = g_uri_to_string(uri);
    if (serialised == nullptr) return std::nullopt;
    return std::string(serialised);
}

bool in_external_url_scope(std::string_view url) {
    const auto serialised = normalised_url(url);
    if (!serialised) return false;
    static constexpr std::array k_prefixes = {"mailto:", "tel:", "http://", "https://"};
    for (const std::string_view prefix : k_prefixes) {
        if (serialised->starts_with(prefix)) return true;
    }
    return false;
}

void open_external(const std::string& url, LaunchDone done) {
    const auto ready = glib::on_ready([done = std::move(done)](GObject*, GAsyncResult* result) {
        g_autoptr(GError) error = nullptr;
        if (g_app_info_launch_default_for_uri_finish(result, &error)) {
            done({});
        } else {
            done(tl::unexpected(glib::error_text(error)));
        }
    });
    g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, ready.callback,
                                            ready.data);
}

}  // namespace quorvane::shell
