#include "bridge.hpp"

#include <sodium.h>

#include <array>
#include <memory>

#include "glib_helpers.hpp"
#include "identity.hpp"

namespace quorvane::shell {
namespace {

std::string random_token() {
    std::array<unsigned char, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    std::array<char, 33> hex{};
    sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
    return hex.data();
}

// Holds WebKit's reply until the operation answers, possibly later and in any order.
struct PendingReply {
    PendingReply(WebKitScriptMessageReply* reply_, JSCValue* message)
        : reply(webkit_script_message_reply_ref(reply_)),
          context(glib::ref(jsc_value_get_context(message))) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    // A boxed type, not a GObject: it has its own unref.
    ~PendingReply() { webkit_script_message_reply_unref(reply); }

    WebKitScriptMessageReply* reply;
    glib::Object<JSCContext> context;
};

}  // namespace

Bridge::Bridge(BridgeTable commands, EventBus& events) : m_events(events), m_token(random_token()) {
    for (BridgeCommand& command : commands) {
        m_commands.insert_or_assign(std::string(command.name), std::move(command));
    }
}

void Bridge::dispatch(const std::string& message, const BridgeCaller& caller, BridgeReply reply) {
    const auto request = nlohmann::json::parse(message, nullptr, false);
    if (!request.is_object() || !request.value("cmd", nlohmann::json()).is_string()) {
        reply(tl::unexpected(std::string("Invalid bridge request")));
        return;
    }
    const std::string name = request["cmd"];
    const auto command = m_commands.find(name);
    if (command == m_commands.end()) {
        reply(tl::unexpected("Command " + name + " not found"));
        return;
    }
    // The window is the one the view belongs to and the origin is the view's own address,
    // both known to the shell; nothing the page claims about itself is trusted.
    const bool permitted = text_or_empty(request.value("token", nlohmann::json())) == m_token &&
                           is_embedded_origin(caller.page_url) &&
                           caller.window_label == command->second.permission.window;
    if (!permitted) {
        reply(tl::unexpected("Command " + name + " not allowed by ACL"));
        return;
    }
    nlohmann::json args = request.value("args", nlohmann::json::object());
    if (!args.is_object()) args = nlohmann::json::object();
    command->second.operation(args, caller, std::move(reply));
}

void Bridge::attach(WebKitWebView* view, const std::string& window_label) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content, k_bridge_channel, k_bridge_world);
    glib::connect<gboolean(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*)>(
        content, (std::string("script-message-with-reply-received::") + k_bridge_channel).c_str(),
        [this, view, window_label](WebKitUserContentManager*, JSCValue* value,
                                   WebKitScriptMessageReply* reply) -> gboolean {
            auto pending = std::make_shared<PendingReply>(reply, value);
            g_autofree char* text =
                jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
            const char* uri = webkit_web_view_get_uri(view);
            dispatch(text != nullptr ? text : "",
                     BridgeCaller{window_label, uri != nullptr ? uri : "", view},
                     [pending](BridgeResult result) {
                         if (result) {
                             const std::string json = result->dump(
                                 -1, ' ', false, nlohmann::json::error_handler_t::replace);
                             g_autoptr(JSCValue) answer =
                                 jsc_value_new_string(pending->context.get(), json.c_str());
                             webkit_script_message_reply_return_value(pending->reply, answer);
                         } else {
                             webkit_script_message_reply_return_error_message(
                                 pending->reply, result.error().c_str());
                         }
                     });
            return TRUE;
        });

    // A new document has an empty callback table, so its predecessor's subscriptions go.
    glib::connect<void(WebKitWebView*, WebKitLoadEvent)>(
        view, "load-changed", [this](WebKitWebView* loading, WebKitLoadEvent event) {
            if (event == WEBKIT_LOAD_COMMITTED) m_events.forget_view(loading);
        });
}

}  // namespace quorvane::shell
