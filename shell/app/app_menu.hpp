// The application-wide menu bar: "App" (Check for Updates, Quit) and "Edit" (the standard
// editing commands, acting on the page's focused text field).
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace quorvane::shell {

inline constexpr const char* k_check_update_id = "check_update";

struct MenuHooks {
    std::function<void(const std::string& item_id)> on_menu_event;  // custom items only
    // The web view when editing commands should act on it (it has the focus, or had it before a
    // menu opened), else null.
    std::function<GtkWidget*()> focused_web_view;
};

// Installs the menu bar with its actions and shortcuts on `app`.
void install_app_menu(GtkApplication* app, const std::string& app_name, MenuHooks hooks);

}  // namespace quorvane::shell
