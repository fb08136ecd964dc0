#include "notifications.hpp"

#include "glib_helpers.hpp"

namespace quorvane::shell {
namespace {

// Bounds on what a page may put in a notification: the text is shown by the desktop as it is,
// and a page is untrusted.
constexpr std::size_t k_max_title = 200;
constexpr std::size_t k_max_body = 1000;
constexpr std::size_t k_max_topic_id = 64;

std::string cut(std::string text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // Cut at a character boundary: never inside a UTF-8 sequence.
    const char* end = g_utf8_find_prev_char(text.c_str(), text.c_str() + limit + 1);
    text.resize(end != nullptr ? static_cast<std::size_t>(end - text.c_str()) : 0);
    return text;
}

}  // namespace

BridgeOperation show_notification_operation(GtkApplication* app) {
    return [app](const nlohmann::json& args, const BridgeCaller&, BridgeReply reply) {
        const auto topic_id = args.at("topicId").get<std::string>();
        if (topic_id.empty() || topic_id.size() > k_max_topic_id ||
            !g_utf8_validate(topic_id.c_str(), -1, nullptr)) {
            reply(tl::unexpected(std::string("showNotification: `topicId` is not a Topic id")));
            return;
        }
        const auto title = cut(args.at("title").get<std::string>(), k_max_title);
        const auto body = cut(args.at("body").get<std::string>(), k_max_body);
        g_autoptr(GNotification) notification = g_notification_new(title.c_str());
        g_notification_set_body(notification, body.c_str());
        const std::string action = std::string("app.") + k_show_topic_action;
        g_notification_set_default_action_and_target_value(notification, action.c_str(),
                                                           g_variant_new_string(topic_id.c_str()));
        // One per Topic: a later run's notification replaces the one before.
        const std::string id = "topic-" + topic_id;
        g_application_send_notification(G_APPLICATION(app), id.c_str(), notification);
        reply(nlohmann::json());
    };
}

void install_show_topic_action(GtkApplication* app,
                               std::function<void(const std::string& topic_id)> on_show) {
    g_autoptr(GSimpleAction) action =
        g_simple_action_new(k_show_topic_action, G_VARIANT_TYPE_STRING);
    glib::connect<void(GSimpleAction*, GVariant*)>(
        action, "activate", [on_show = std::move(on_show)](GSimpleAction*, GVariant* target) {
            if (target == nullptr) return;
            on_show(g_variant_get_string(target, nullptr));
        });
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
}

}  // namespace quorvane::shell
