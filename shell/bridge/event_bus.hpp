// Shell events to page functions. Each subscription belongs to one web view and calls the page
// function registered under its handler id; a new page load starts with none.
#pragma once

#include <webkit/webkit.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "operation.hpp"

namespace quorvane::shell {

struct EventTarget {
    enum class Kind { Any, AnyLabel } kind = Kind::Any;
    std::string label;
};

// Letters, digits, "-", "/", ":" and "_" only, and not empty.
bool is_valid_event_name(std::string_view name);

// {kind: "Any"} or {kind: "AnyLabel", label: <text>} exactly; nothing else is a target.
std::optional<EventTarget> event_target_of(const nlohmann::json& value);
inline constexpr Shape k_event_target{
    R"({kind: "Any"} or {kind: "AnyLabel", label: <text>})",
    [](const nlohmann::json& value) { return event_target_of(value).has_value(); }};

class EventBus {
public:
    // `label` is the label of the subscribing view's window.
    std::uint32_t subscribe(WebKitWebView* view, std::string label, std::string event,
                            EventTarget target, std::uint32_t handler);
    void unsubscribe(WebKitWebView* view, std::string_view event, std::uint32_t listener);
    // Without a target every subscriber receives it; with one, only "Any" subscribers and those
    // listening for that label.
    void emit(std::string_view event, const nlohmann::json& payload,
              const std::optional<std::string>& target_label = std::nullopt);
    void forget_view(WebKitWebView* view);

private:
    struct Subscription {
        WebKitWebView* view;
        std::string label;  // of the subscribing view's window
        std::string event;
        EventTarget target;
        std::uint32_t handler;
        std::uint32_t listener;
    };
    std::vector<Subscription> m_subscriptions;
    std::uint32_t m_next_listener = 1;
};

// The pages' side of the bus: "subscribe", "unsubscribe" and "emitEvent".
BridgeOperation subscribe_operation(EventBus& events);
BridgeOperation unsubscribe_operation(EventBus& events);
BridgeOperation emit_event_operation(EventBus& events);

}  // namespace quorvane::shell
