#include "url_opener.hpp"

#include <gio/gio.h>

#include <array>
#include <memory>

#include "app/app_config.hpp"
#include "urls.hpp"

namespace quorvane::shell {
namespace {

// An installed application by its display name, its desktop id or its command's name.
GAppInfo* find_application(const std::string& name) {
    GList* all = g_app_info_get_all();
    GAppInfo* found = nullptr;
    for (GList* item = all; item != nullptr && found == nullptr; item = item->next) {
        auto* info = G_APP_INFO(item->data);
        const char* id = g_app_info_get_id(info);
        g_autofree char* command = g_app_info_get_executable(info) != nullptr
                                       ? g_path_get_basename(g_app_info_get_executable(info))
                                       : nullptr;
        if (name == g_app_info_get_name(info) ||
            (id != nullptr && (name == id || name + ".desktop" == id)) ||
            (command != nullptr && name == command)) {
            found = G_APP_INFO(g_object_ref(info));
        }
    }
    g_list_free_full(all, g_object_unref);
    return found;
}

void on_launched(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<BridgeReply> reply(static_cast<BridgeReply*>(data));
    g_autoptr(GError) error = nullptr;
    const bool ok = source != nullptr
                        ? g_app_info_launch_uris_finish(G_APP_INFO(source), result, &error)
                        : g_app_info_launch_default_for_uri_finish(result, &error);
    if (ok) {
        (*reply)(nullptr);
    } else {
        (*reply)(tl::unexpected(std::string("The URL could not be opened: ") + error->message));
    }
}

void open_external(const std::string& url, BridgeReply reply) {
    g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, on_launched,
                                            new BridgeReply(std::move(reply)));
}

}  // namespace

bool in_external_url_scope(std::string_view url) {
    const auto serialised = normalised_url(url);
    if (!serialised) return false;
    static constexpr std::array k_prefixes = {"mailto:", "tel:", "http://", "https://"};
    for (const std::string_view prefix : k_prefixes) {
        if (serialised->starts_with(prefix)) return true;
    }
    return false;
}

void add_url_opener_operations(Bridge& bridge) {
    bridge.add_operation("openExternalUrl", [](const nlohmann::json& args, const BridgeCaller&,
                                               BridgeReply reply) {
        const auto& url = args.value("url", nlohmann::json());
        if (!url.is_string() || !in_external_url_scope(url.get<std::string>())) {
            reply(
                tl::unexpected(std::string("openExternalUrl: the URL is outside the permitted "
                                           "scope (mailto:, tel:, http:, https:)")));
            return;
        }
        const std::string target = *normalised_url(url.get<std::string>());
        const auto& with = args.value("with", nlohmann::json());
        if (with.is_null()) {
            open_external(target, std::move(reply));
            return;
        }
        if (!with.is_string()) {
            reply(tl::unexpected(std::string("openExternalUrl: `with` must name an application")));
            return;
        }
        g_autoptr(GAppInfo) app = find_application(with.get<std::string>());
        if (app == nullptr) {
            reply(tl::unexpected("openExternalUrl: no application named \"" +
                                 with.get<std::string>() + "\" is installed"));
            return;
        }
        GList uris{const_cast<char*>(target.c_str()), nullptr, nullptr};
        g_app_info_launch_uris_async(app, &uris, nullptr, nullptr, on_launched,
                                     new BridgeReply(std::move(reply)));
    });

    bridge.add_operation("revealInFileManager", [](const nlohmann::json& args, const BridgeCaller&,
                                                   BridgeReply reply) {
        const auto& paths = args.value("paths", nlohmann::json());
        if (!paths.is_array() || paths.empty()) {
            reply(tl::unexpected(std::string("revealInFileManager needs a list of `paths`")));
            return;
        }
        GVariantBuilder uris;
        g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
        for (const auto& path : paths) {
            if (!path.is_string() || !g_path_is_absolute(path.get<std::string>().c_str())) {
                reply(tl::unexpected(std::string("revealInFileManager: paths must be absolute")));
                g_variant_builder_clear(&uris);
                return;
            }
            g_autoptr(GFile) file = g_file_new_for_path(path.get<std::string>().c_str());
            g_autofree char* uri = g_file_get_uri(file);
            g_variant_builder_add(&uris, "s", uri);
        }
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (bus == nullptr) {
            g_variant_builder_clear(&uris);
            reply(tl::unexpected(std::string("No session bus to reach a file manager")));
            return;
        }
        // The desktop's file manager shows the items selected in their folders.
        g_dbus_connection_call(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
            "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<BridgeReply> done(static_cast<BridgeReply*>(data));
                g_autoptr(GError) error = nullptr;
                g_autoptr(GVariant) answer =
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                g_object_unref(source);
                if (answer == nullptr) {
                    (*done)(tl::unexpected(std::string("No file manager could show the files: ") +
                                           error->message));
                } else {
                    (*done)(nullptr);
                }
            },
            new BridgeReply(std::move(reply)));
    });
}

void install_navigation_policy(WebKitWebView* view,
                               std::function<void(const std::string& uri)> on_own_scheme) {
    g_signal_connect_data(
        view, "decide-policy",
        G_CALLBACK(+[](WebKitWebView* web_view, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer data) -> gboolean {
            if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
                return FALSE;
            }
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(
                    WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const std::string uri =
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            const auto& own_scheme = *static_cast<std::function<void(const std::string&)>*>(data);

            if (uri.starts_with("quorvane:")) {
                webkit_policy_decision_ignore(decision);
                own_scheme(uri);
                return TRUE;
            }
            if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_embedded_origin(uri)) {
                return FALSE;
            }
            // A WebDriver session loads what its test asks for (another origin, to check that
            // the bridge refuses it); the program never enables automation outside tests.
            if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                webkit_web_view_is_controlled_by_automation(web_view) &&
                webkit_navigation_action_get_navigation_type(action) ==
                    WEBKIT_NAVIGATION_TYPE_OTHER &&
                !webkit_navigation_action_is_user_gesture(action)) {
                return FALSE;
            }
            // The window shows the Client UI and nothing else: a page of another origin would
            // replace the whole program with no way back (a link in a summary or a chat answer,
            // say), and a new window or a mail or phone address cannot be shown at all. Such a
            // navigation goes to the system instead when the link scope allows it.
            webkit_policy_decision_ignore(decision);
            if (in_external_url_scope(uri))
                open_external(*normalised_url(uri), [](BridgeResult) {});
            return TRUE;
        }),
        new std::function<void(const std::string&)>(std::move(on_own_scheme)),
        [](gpointer data, GClosure*) {
            delete static_cast<std::function<void(const std::string&)>*>(data);
        },
        static_cast<GConnectFlags>(0));
}

}  // namespace quorvane::shell
