// Native notifications: the page hands over a Topic's alert and the shell sends it through the
// application (GNotification), so that the desktop shows it as this program's. Clicking it
// activates the application action "app.show-topic" with the Topic's id as its target.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "operation.hpp"

namespace quorvane::shell {

inline constexpr const char* k_show_topic_action = "show-topic";

// "showNotification": `topicId`, `title` and `body`, all texts; answers null once it is sent.
BridgeOperation show_notification_operation(GtkApplication* app);

// Adds "app.show-topic", which hands a clicked notification's Topic id to `on_show`.
void install_show_topic_action(GtkApplication* app,
                               std::function<void(const std::string& topic_id)> on_show);

}  // namespace quorvane::shell
