#include "event_bus.hpp"

#include <algorithm>
#include <cctype>

namespace quorvane::shell {

bool is_valid_event_name(std::string_view name) {
    return !name.empty() && std::ranges::all_of(name, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '/' ||
               c == ':' || c == '_';
    });
}

std::uint32_t EventBus::subscribe(WebKitWebView* view, std::string event, EventTarget target,
                                  std::uint32_t handler) {
    const char* label = static_cast<const char*>(g_object_get_data(G_OBJECT(view), "window-label"));
    const std::uint32_t listener = m_next_listener++;
    m_subscriptions.push_back({view, label != nullptr ? label : "", std::move(event),
                               std::move(target), handler, listener});
    return listener;
}

void EventBus::unsubscribe(WebKitWebView* view, std::string_view event, std::uint32_t listener) {
    std::erase_if(m_subscriptions, [&](const Subscription& s) {
        return s.view == view && s.event == event && s.listener == listener;
    });
}

void EventBus::forget_view(WebKitWebView* view) {
    std::erase_if(m_subscriptions, [&](const Subscription& s) { return s.view == view; });
}

void EventBus::emit(std::string_view event, const nlohmann::json& payload,
                    const std::optional<std::string>& target_label) {
    for (const Subscription& s : m_subscriptions) {
        if (s.event != event) continue;
        const bool accepts = !target_label || s.target.kind == EventTarget::Kind::Any ||
                             s.target.label == *target_label;
        if (!accepts) continue;
        const nlohmann::json shell_event = {
            {"event", s.event}, {"id", s.listener}, {"payload", payload}};
        // The JSON text is a valid script literal; the page looks the function up by its id.
        const std::string script =
            "window.__quorvaneShellDeliver(" + std::to_string(s.handler) + ", " +
            shell_event.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ");";
        webkit_web_view_evaluate_javascript(s.view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
    }
}

}  // namespace quorvane::shell
