#include "bridge_table.hpp"

#include "app_queries.hpp"
#include "dialogs.hpp"
#include "identity.hpp"
#include "url_opener.hpp"

namespace quorvane::shell {

BridgeTable bridge_table(const BridgeTargets& targets) {
    const Permission main_window{k_main_window};
    const std::string& product = targets.context.product.name;
    return {
        // opening URLs and files outside the program
        {"openExternalUrl", main_window, open_external_url},
        {"revealInFileManager", main_window, reveal_in_file_manager},
        // deep links and events
        {"currentDeepLinks", main_window, targets.deep_links.current_operation()},
        {"subscribe", main_window, subscribe_operation(targets.events)},
        {"unsubscribe", main_window, unsubscribe_operation(targets.events)},
        {"emitEvent", main_window, emit_event_operation(targets.events)},
        // native dialogs
        {"showMessageDialog", main_window, message_dialog_operation(targets.app, product)},
        {"showConfirmDialog", main_window, confirm_dialog_operation(targets.app, product)},
        // read-only queries of the application and its windows
        {"appName", main_window, fixed_answer(product)},
        {"appVersion", main_window, fixed_answer(targets.context.product.version.to_string())},
        {"appIdentifier", main_window, fixed_answer(targets.context.config.identifier)},
        {"shellVersion", main_window, shell_version},
        {"windowTitle", main_window, window_title},
        {"windowInnerSize", main_window, window_inner_size},
        {"windowScaleFactor", main_window, window_scale_factor},
        {"windowIsMaximized", main_window, window_is_maximized},
        {"windowIsFocused", main_window, window_is_focused},
    };
}

}  // namespace quorvane::shell
