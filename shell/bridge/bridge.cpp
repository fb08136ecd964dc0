#include "bridge.hpp"

#include <sodium.h>

#include <array>
#include <memory>
#include <utility>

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

// A page's message is refused before it is taken apart when it is larger or deeper than
// these. Our pages send a URL, a dialog text or an event payload, a few KiB nested a few
// levels; the limits are far above that, and low enough that refusing costs little: the size
// is measured before parsing, and the depth counted while parsing, before anything walks the
// value recursively (copying, comparing or printing a 100,000-deep value overflows the stack).
constexpr std::size_t k_max_message_bytes = 1024 * 1024;
constexpr int k_max_depth = 64;

tl::expected<nlohmann::json, std::string> read_request(std::string_view text) {
    if (text.size() > k_max_message_bytes) {
        return tl::unexpected(std::string("Bridge request refused: larger than 1 MiB"));
    }
    bool too_deep = false;
    // Depth is 0 for the outermost value; past the limit every value is discarded unread.
    auto request = nlohmann::json::parse(
        text,
        [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
            const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                               event == nlohmann::json::parse_event_t::array_start;
            if (opens && depth >= k_max_depth) too_deep = true;
            return !too_deep;
        },
        false);
    if (too_deep) {
        return tl::unexpected("Bridge request refused: nested deeper than " +
                              std::to_string(k_max_depth) + " levels");
    }
    const auto cmd = request.is_object() ? request.find("cmd") : request.end();
    if (!request.is_object() || cmd == request.end() || !cmd->is_string()) {
        return tl::unexpected(std::string("Invalid bridge request"));
    }
    return request;
}

// The page's reply, answered exactly once: an answer after the first is dropped, and an
// operation that throws, or lets go of the reply unanswered, still answers the page, whose
// promise would otherwise wait forever.
class OnceReply {
public:
    OnceReply(std::string command, BridgeReply reply)
        : m_command(std::move(command)), m_reply(std::move(reply)) {}
    OnceReply(const OnceReply&) = delete;
    OnceReply& operator=(const OnceReply&) = delete;
    ~OnceReply() {
        try {
            fail("ended without an answer");
        } catch (...) {
            // Nothing is left to tell: the page is gone or the reply could not be built.
        }
    }

    void operator()(BridgeResult result) {
        if (BridgeReply reply = std::exchange(m_reply, nullptr)) reply(std::move(result));
    }
    void fail(const std::string& why) { (*this)(tl::unexpected(m_command + " " + why)); }

private:
    std::string m_command;
    BridgeReply m_reply;
};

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

void Bridge::dispatch(std::string_view message, const BridgeCaller& caller, BridgeReply reply) {
    const auto request = read_request(message);
    if (!request) {
        reply(tl::unexpected(request.error()));
        return;
    }
    const std::string& name = request->at("cmd").get_ref<const std::string&>();
    const auto command = m_commands.find(name);
    if (command == m_commands.end()) {
        reply(tl::unexpected("Command " + name + " not found"));
        return;
    }
    // The window is the one the view belongs to and the origin is the view's own address,
    // both known to the shell; nothing the page claims about itself is trusted.
    const auto token = request->find("token");
    const bool permitted = token != request->end() && token->is_string() &&
                           token->get_ref<const std::string&>() == m_token &&
                           is_embedded_origin(caller.page_url) &&
                           caller.window_label == command->second.permission.window;
    if (!permitted) {
        reply(tl::unexpected("Command " + name + " not allowed by ACL"));
        return;
    }
    static const nlohmann::json k_no_arguments = nlohmann::json::object();
    const auto args = request->find("args");
    const nlohmann::json& given = args != request->end() ? *args : k_no_arguments;
    if (const auto misfit = check_arguments(name, command->second.arguments, given)) {
        reply(tl::unexpected(*misfit));
        return;
    }
    const auto once = std::make_shared<OnceReply>(name, std::move(reply));
    try {
        command->second.operation(given, caller,
                                  [once](BridgeResult result) { (*once)(std::move(result)); });
    } catch (const std::exception& error) {
        once->fail(std::string("failed: ") + error.what());
    } catch (...) {
        once->fail("failed");
    }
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
