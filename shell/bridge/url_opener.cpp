#include "url_opener.hpp"

#include <gio/gio.h>

#include "glib_helpers.hpp"
#include "urls.hpp"

namespace quorvane::shell {
namespace {

// An installed application by its display name, its desktop id or its command's name.
glib::Object<GAppInfo> find_application(const std::string& name) {
    GList* all = g_app_info_get_all();
    glib::Object<GAppInfo> found;
    for (GList* item = all; item != nullptr && found == nullptr; item = item->next) {
        auto* info = G_APP_INFO(item->data);
        const char* id = g_app_info_get_id(info);
        g_autofree char* command = g_app_info_get_executable(info) != nullptr
                                       ? g_path_get_basename(g_app_info_get_executable(info))
                                       : nullptr;
        if (name == g_app_info_get_name(info) ||
            (id != nullptr && (name == id || name + ".desktop" == id)) ||
            (command != nullptr && name == command)) {
            found = glib::ref(info);
        }
    }
    g_list_free_full(all, g_object_unref);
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
    const auto app = find_application(with);
    if (app == nullptr) {
        reply(
            tl::unexpected("openExternalUrl: no application named \"" + with + "\" is installed"));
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
