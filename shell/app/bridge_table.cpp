#include "bridge_table.hpp"

#include "app_queries.hpp"
#include "clipboard.hpp"
#include "dialogs.hpp"
#include "identity.hpp"
#include "notifications.hpp"
#include "url_opener.hpp"

namespace quorvane::shell {

BridgeTable bridge_table(const BridgeTargets& targets) {
    const Permission main_window{k_main_window};
    const std::string& product = targets.context.product.name;
    const Arguments none;
    // Each command with the arguments it takes; anything else a page sends is refused before
    // the command runs.
    return {
        // opening URLs and files outside the program
        {"openExternalUrl",
         main_window,
         {{"url", k_text}, {"with", k_text, k_optional}},
         open_external_url},
        {"revealInFileManager", main_window, {{"paths", k_text_list}}, reveal_in_file_manager},
        // deep links and events
        {"currentDeepLinks", main_window, none, targets.deep_links.current_operation()},
        {"subscribe",
         main_window,
         {{"event", k_text}, {"target", k_event_target}, {"handler", k_whole_number}},
         subscribe_operation(targets.events)},
        {"unsubscribe",
         main_window,
         {{"event", k_text}, {"eventId", k_whole_number}},
         unsubscribe_operation(targets.events)},
        // Without a target every listener hears the event; with one, those of that label.
        {"emitEvent",
         main_window,
         {{"event", k_text}, {"payload", k_any_value, k_optional}, {"target", k_text, k_optional}},
         emit_event_operation(targets.events)},
        // native dialogs
        {"showMessageDialog",
         main_window,
         {{"message", k_text}},
         message_dialog_operation(targets.app, product)},
        {"showConfirmDialog",
         main_window,
         {{"message", k_text}},
         confirm_dialog_operation(targets.app, product)},
        // system notifications, sent as the application's
        {"showNotification",
         main_window,
         {{"topicId", k_text}, {"title", k_text}, {"body", k_text}},
         show_notification_operation(targets.app)},
        // A page that leaves a stream of the service's ends it here: WebKit would keep it open.
        {"closeStream",
         main_window,
         {{"stream", k_text}},
         [&forwarder = targets.forwarder](const nlohmann::json& args, const BridgeCaller&,
                                          const BridgeReply& reply) {
             forwarder.close_stream(args.at("stream").get<std::string>());
             reply(nullptr);
         }},
        // text put on the system clipboard, never read from it
        {"writeClipboardText", main_window, {{"text", k_text}}, write_clipboard_operation()},
        // read-only queries of the application and its windows
        {"appName", main_window, none, fixed_answer(product)},
        {"appVersion", main_window, none,
         fixed_answer(targets.context.product.version.to_string())},
        {"appIdentifier", main_window, none, fixed_answer(targets.context.config.identifier)},
        {"shellVersion", main_window, none, shell_version},
        {"windowTitle", main_window, none, window_title},
        {"windowInnerSize", main_window, none, window_inner_size},
        {"windowScaleFactor", main_window, none, window_scale_factor},
        {"windowIsMaximized", main_window, none, window_is_maximized},
        {"windowIsFocused", main_window, none, window_is_focused},
    };
}

}  // namespace quorvane::shell
