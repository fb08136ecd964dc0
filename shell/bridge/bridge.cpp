#include "bridge.hpp"

#include <sodium.h>

#include <array>
#include <memory>

#include "app/app_config.hpp"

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
          context(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() {
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    }

    WebKitScriptMessageReply* reply;
    JSCContext* context;
};

std::string_view text_or_empty(const nlohmann::json& value) {
    return value.is_string() ? std::string_view(value.get_ref<const std::string&>()) : "";
}

}  // namespace

Bridge::Bridge(PermissionTables permissions)
    : m_permissions(std::move(permissions)), m_token(random_token()) {
    add_event_operations();
}

void Bridge::add_operation(std::string name, BridgeOperation operation) {
    m_operations.insert_or_assign(std::move(name), std::move(operation));
}

void Bridge::dispatch(const std::string& message, const BridgeCaller& caller, BridgeReply reply) {
    const auto request = nlohmann::json::parse(message, nullptr, false);
    if (!request.is_object() || !request.value("cmd", nlohmann::json()).is_string()) {
        reply(tl::unexpected(std::string("Invalid bridge request")));
        return;
    }
    const std::string name = request["cmd"];
    const auto operation = m_operations.find(name);
    if (operation == m_operations.end()) {
        reply(tl::unexpected("Command " + name + " not found"));
        return;
    }
    // The window is the one the view belongs to and the origin is the view's own address,
    // both known to the shell; nothing the page claims about itself is trusted.
    const bool permitted = text_or_empty(request.value("token", nlohmann::json())) == m_token &&
                           caller.window_label == k_main_window &&
                           is_embedded_origin(caller.page_url) &&
                           m_permissions.main_window.contains(name);
    if (!permitted) {
        reply(tl::unexpected("Command " + name + " not allowed by ACL"));
        return;
    }
    nlohmann::json args = request.value("args", nlohmann::json::object());
    if (!args.is_object()) args = nlohmann::json::object();
    operation->second(args, caller, std::move(reply));
}

void Bridge::attach(WebKitWebView* view, const std::string& window_label) {
    g_object_set_data_full(G_OBJECT(view), "window-label", g_strdup(window_label.c_str()), g_free);
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content, k_bridge_channel, nullptr);
    struct Attachment {
        Bridge* bridge;
        WebKitWebView* view;
    };
    g_signal_connect_data(
        content, (std::string("script-message-with-reply-received::") + k_bridge_channel).c_str(),
        G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                       gpointer data) -> gboolean {
            const auto* attachment = static_cast<Attachment*>(data);
            auto pending = std::make_shared<PendingReply>(reply, value);
            g_autofree char* text =
                jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
            const char* uri = webkit_web_view_get_uri(attachment->view);
            const char* label = static_cast<const char*>(
                g_object_get_data(G_OBJECT(attachment->view), "window-label"));
            attachment->bridge->dispatch(
                text != nullptr ? text : "",
                BridgeCaller{label != nullptr ? label : "", uri != nullptr ? uri : "",
                             attachment->view},
                [pending](BridgeResult result) {
                    if (result) {
                        const std::string json =
                            result->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
                        g_autoptr(JSCValue) answer =
                            jsc_value_new_string(pending->context, json.c_str());
                        webkit_script_message_reply_return_value(pending->reply, answer);
                    } else {
                        webkit_script_message_reply_return_error_message(pending->reply,
                                                                         result.error().c_str());
                    }
                });
            return TRUE;
        }),
        new Attachment{this, view},
        [](gpointer data, GClosure*) { delete static_cast<Attachment*>(data); },
        static_cast<GConnectFlags>(0));

    // A new document has an empty callback table, so its predecessor's subscriptions go.
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
                         if (event == WEBKIT_LOAD_COMMITTED) {
                             static_cast<Bridge*>(data)->m_events.forget_view(v);
                         }
                     }),
                     this);
}

void Bridge::add_event_operations() {
    add_operation("subscribe", [this](const nlohmann::json& args, const BridgeCaller& caller,
                                      BridgeReply reply) {
        const std::string event(text_or_empty(args.value("event", nlohmann::json())));
        if (!is_valid_event_name(event)) {
            reply(tl::unexpected(
                "invalid event name \"" + event +
                "\": only letters, digits, \"-\", \"/\", \":\" and \"_\" are allowed"));
            return;
        }
        const auto& handler = args.value("handler", nlohmann::json());
        if (!handler.is_number_unsigned() || handler.get<std::uint64_t>() > UINT32_MAX) {
            reply(tl::unexpected(std::string("subscribe needs a numeric handler id")));
            return;
        }
        EventTarget target;
        const auto& given = args.value("target", nlohmann::json::object());
        if (text_or_empty(given.value("kind", nlohmann::json())) == "AnyLabel") {
            target = {EventTarget::Kind::AnyLabel,
                      std::string(text_or_empty(given.value("label", nlohmann::json())))};
        }
        reply(m_events.subscribe(caller.view, event, std::move(target),
                                 handler.get<std::uint32_t>()));
    });
    add_operation("unsubscribe", [this](const nlohmann::json& args, const BridgeCaller& caller,
                                        BridgeReply reply) {
        const auto& id = args.value("eventId", nlohmann::json());
        if (id.is_number_unsigned() && id.get<std::uint64_t>() <= UINT32_MAX) {
            m_events.unsubscribe(caller.view, text_or_empty(args.value("event", nlohmann::json())),
                                 id.get<std::uint32_t>());
        }
        reply(nullptr);
    });
    add_operation("emitEvent",
                  [this](const nlohmann::json& args, const BridgeCaller&, BridgeReply reply) {
                      const std::string event(text_or_empty(args.value("event", nlohmann::json())));
                      if (!is_valid_event_name(event)) {
                          reply(tl::unexpected("invalid event name \"" + event + "\""));
                          return;
                      }
                      std::optional<std::string> target;
                      if (args.contains("target") && args["target"].is_string())
                          target = args["target"];
                      m_events.emit(event, args.value("payload", nlohmann::json()), target);
                      reply(nullptr);
                  });
}

}  // namespace quorvane::shell
