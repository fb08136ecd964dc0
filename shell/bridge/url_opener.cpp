#include "url_opener.hpp"

#include <gio/gio.h>

#include "glib_helpers.hpp"
#include "urls.hpp"

namespace quorvane::shell {
namespace {

// The URL's scheme, as a handler's MIME type names it ("https" for "https://a.example/").
std::string scheme_of(const std::string& url) {
    const char* scheme = g_uri_peek_scheme(url.c_str());
    return scheme != nullptr ? scheme : "";
}

// An installed handler of `scheme` by its desktop id (with or without ".desktop") or its display
// name. Only handlers of the URL's own scheme are candidates: a page must not be able to start
// any other program, nor run a command, with an address of its choosing as its argument.
glib::Object<GAppInfo> find_scheme_handler(const std::string& scheme, const std::string& name) {
    const std::string type = "x-scheme-handler/" + scheme;
    // The registered handlers, and the default one: a handler chosen in mimeapps.list whose
    // folder has no MIME cache is not among the registered ones.
    GList* handlers = g_app_info_get_all_for_type(type.c_str());
    if (GAppInfo* default_handler = g_app_info_get_default_for_type(type.c_str(), FALSE)) {
        handlers = g_list_prepend(handlers, default_handler);
    }
    glib::Object<GAppInfo> found;
    for (GList* item = handlers; item != nullptr && found == nullptr; item = item->next) {
        auto* info = G_APP_INFO(item->data);
        const char* id = g_app_info_get_id(info);
        if (name == g_app_info_get_name(info) ||
            (id != nullptr && (name == id || name + ".desktop" == id))) {
            found = glib::ref(info);
        }
    }
    g_list_free_full(handlers, g_object_unref);
    return found;
}

// The launch's outcome as the page sees it.
LaunchDone reply_when_launched(BridgeReply reply) {
    return [reply = std::move(reply)](tl::expected<void, std::string> launched) {
        if (launched) {
            reply(nullptr);
        } else {
            reply(tl::unexpected("The URL could not be opened: " + launched.error()));
        }
    };
}

}  // namespace

void open_external_url(const nlohmann::json& args, const BridgeCaller&, BridgeReply reply) {
    const auto& url = args.at("url").get_ref<const std::string&>();
    if (!in_external_url_scope(url)) {
        reply(
            tl::unexpected(std::string("openExternalUrl: the URL is outside the permitted "
                                       "scope (mailto:, tel:, http:, https:)")));
        return;
    }
    const std::string target = *normalised_url(url);
    if (!args.contains("with")) {
        open_external(target, reply_when_launched(std::move(reply)));
        return;
    }
    const auto& with = args.at("with").get_ref<const std::string&>();
    const std::string scheme = scheme_of(target);
    const auto app = find_scheme_handler(scheme, with);
    if (app == nullptr) {
        reply(tl::unexpected("openExternalUrl: \"" + with + "\" is not an installed handler of " +
                             scheme + ": addresses"));
        return;
    }
    GList uris{const_cast<char*>(target.c_str()), nullptr, nullptr};
    const auto ready = glib::on_ready(
        [done = reply_when_launched(std::move(reply))](GObject* source, GAsyncResult* result) {
            g_autoptr(GError) error = nullptr;
            if (g_app_info_launch_uris_finish(G_APP_INFO(source), result, &error)) {
                done({});
            } else {
                done(tl::unexpected(glib::error_text(error)));
            }
        });
    g_app_info_launch_uris_async(app.get(), &uris, nullptr, nullptr, ready.callback, ready.data);
}

void reveal_in_file_manager(const nlohmann::json& args, const BridgeCaller&, BridgeReply reply) {
    const auto& paths = args.at("paths");
    if (paths.empty()) {
        reply(tl::unexpected(std::string("revealInFileManager needs a list of `paths`")));
        return;
    }
    g_auto(GVariantBuilder) uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    for (const auto& path : paths) {
        if (!g_path_is_absolute(path.get_ref<const std::string&>().c_str())) {
            reply(tl::unexpected(std::string("revealInFileManager: paths must be absolute")));
            return;
        }
        g_autoptr(GFile) file = g_file_new_for_path(path.get_ref<const std::string&>().c_str());
        g_autofree char* uri = g_file_get_uri(file);
        g_variant_builder_add(&uris, "s", uri);
    }
    const glib::Object<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (bus == nullptr) {
        reply(tl::unexpected(std::string("No session bus to reach a file manager")));
        return;
    }
    // The desktop's file manager shows the items selected in their folders. The call holds its
    // own reference to the connection until it completes.
    const auto ready =
        glib::on_ready([reply = std::move(reply)](GObject* source, GAsyncResult* result) {
            g_autoptr(GError) error = nullptr;
            g_autoptr(GVariant) answer =
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (answer == nullptr) {
                reply(tl::unexpected("No file manager could show the files: " +
                                     glib::error_text(error)));
            } else {
                reply(nullptr);
            }
        });
    g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1",
                           "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                           "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, ready.callback, ready.data);
}

}  // namespace quorvane::shell
