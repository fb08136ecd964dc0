/*
 * Keeps every web view's event subscriptions in one list and delivers emitted events by running a
 * script in each matching view. Pages reach it through subscribe, unsubscribe and emitEvent.
 * Subscribe stores the view, its window label, the target and the page's handler id, then answers
 * a listener id; unsubscribe needs that id together with the same view and event name. forget_view
 * drops all of a view's entries at once.
 */
#include "event_bus.hpp"

#include <algorithm>
#include <cctype>

namespace quorvane::shell {

bool is_valid_event_name(std::string_view name) {
    return !name.empty() && std::ranges::all_of(name, [](char c) {
        // The cast keeps std::isalnum defined for bytes above 127, which a plain char would pass
        // as negative values.
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '/' ||
               c == ':' || c == '_';
    });
}

std::optional<EventTarget> event_target_of(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto kind = value.find("kind");
    if (kind == value.end() || !kind->is_string()) return std::nullopt;
    // The member counts make the match exact. {kind:"Any",label:"x"} has two members and is
    // refused, as is an AnyLabel target with a third member.
    if (*kind == "Any" && value.size() == 1) return EventTarget{};
    const auto label = value.find("label");
    if (*kind == "AnyLabel" && value.size() == 2 && label != value.end() && label->is_string()) {
        return EventTarget{EventTarget::Kind::AnyLabel, label->get<std::string>()};
    }
    return std::nullopt;
}

std::uint32_t EventBus::subscribe(WebKitWebView* view, std::string label, std::string event,
                                  EventTarget target, std::uint32_t handler) {
    const std::uint32_t listener = m_next_listener++;
    m_subscriptions.push_back(
        {view, std::move(label), std::move(event), std::move(target), handler, listener});
    return listener;
}

void EventBus::unsubscribe(WebKitWebView* view, std::string_view event, std::uint32_t listener) {
    std::erase_if(m_subscriptions, [&](const Subscription& s) {
        // All three fields must match, so a page cannot remove another view's subscription by its
        // id alone. An unknown id removes nothing.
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
        // With target "main", an Any subscriber and an AnyLabel subscriber for "main" both receive
        // the event, while one for "other" does not; without a target, all three do.
        const bool accepts = !target_label || s.target.kind == EventTarget::Kind::Any ||
                             s.target.label == *target_label;
        if (!accepts) continue;
        const nlohmann::json shell_event = {
            {"event", s.event}, {"id", s.listener}, {"payload", payload}};
        // The JSON text is a valid script literal; the page looks the function up by its id.
        const std::string script =
            "window.__quorvaneShellDeliver(" + std::to_string(s.handler) + ", " +
            shell_event.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ");";
        // No callback is passed, so a page that lacks the delivery function, or fails inside it,
        // goes unnoticed here.
        webkit_web_view_evaluate_javascript(s.view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
    }
}

BridgeOperation subscribe_operation(EventBus& events) {
    return [&events](const nlohmann::json& args, const BridgeCaller& caller, BridgeReply reply) {
        const auto& event = args.at("event").get_ref<const std::string&>();
        if (!is_valid_event_name(event)) {
            reply(tl::unexpected(
                "invalid event name \"" + event +
                "\": only letters, digits, \"-\", \"/\", \":\" and \"_\" are allowed"));
            return;
        }
        // `.value()` throws if the target does not parse, and the dispatcher turns that into a
        // failed answer. The page receives the listener id to pass back later as `eventId`.
        reply(events.subscribe(caller.view, caller.window_label, event,
                               event_target_of(args.at("target")).value(),
                               args.at("handler").get<std::uint32_t>()));
    };
}

BridgeOperation unsubscribe_operation(EventBus& events) {
    return [&events](const nlohmann::json& args, const BridgeCaller& caller, BridgeReply reply) {
        events.unsubscribe(caller.view, args.at("event").get_ref<const std::string&>(),
                           args.at("eventId").get<std::uint32_t>());
        reply(nullptr);
    };
}

BridgeOperation emit_event_operation(EventBus& events) {
    return [&events](const nlohmann::json& args, const BridgeCaller&, BridgeReply reply) {
        const auto& event = args.at("event").get_ref<const std::string&>();
        if (!is_valid_event_name(event)) {
            reply(tl::unexpected("invalid event name \"" + event + "\""));
            return;
        }
        std::optional<std::string> target;
        // Here `target` is a window label given as text, unlike the target object that subscribe
        // takes. An absent payload is sent as null.
        if (args.contains("target")) target = args.at("target").get<std::string>();
        events.emit(event, args.value("payload", nlohmann::json()), target);
        reply(nullptr);
    };
}

}  // namespace quorvane::shell
