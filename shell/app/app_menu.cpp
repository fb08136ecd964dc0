/*
 * Installs a GTK menu bar with "App" and "Edit" submenus and registers the GAction behind each
 * item. Every item except check-update gets a keyboard accelerator. Each edit action runs a WebKit
 * editing command on whatever web view the hooks report as focused. Check-update forwards its item
 * id to the menu-event hook, and quit ends the application. The hooks are moved into one
 * shared_ptr that every edit and check handler captures, so they last as long as those actions do.
 */
#include "app_menu.hpp"

#include <webkit/webkit.h>

#include <array>
#include <memory>

#include "glib_helpers.hpp"

namespace quorvane::shell {
namespace {

// One Edit entry: the action name without its "app." prefix, the menu label, an accelerator in
// GTK's syntax, and the WebKit command to run.
struct EditItem {
    const char* action;
    const char* label;
    const char* accel;
    const char* command;  // WebKit editing command
};

// The two arrays become separate sections of the Edit menu, and their order here is the order of
// the items shown.
constexpr std::array k_history_items = {
    EditItem{"undo", "Undo", "<Control>z", WEBKIT_EDITING_COMMAND_UNDO},
    EditItem{"redo", "Redo", "<Shift><Control>z", WEBKIT_EDITING_COMMAND_REDO},
};
constexpr std::array k_clipboard_items = {
    EditItem{"cut", "Cut", "<Control>x", WEBKIT_EDITING_COMMAND_CUT},
    EditItem{"copy", "Copy", "<Control>c", WEBKIT_EDITING_COMMAND_COPY},
    EditItem{"paste", "Paste", "<Control>v", WEBKIT_EDITING_COMMAND_PASTE},
    EditItem{"select-all", "Select All", "<Control>a", WEBKIT_EDITING_COMMAND_SELECT_ALL},
};

// Shared by the actions' handlers, which go with the application.
using MenuState = std::shared_ptr<const MenuHooks>;

// Registers the action on the application's action map, which makes its full name "app." plus
// `item.action`, and binds its single accelerator to that name.
void add_edit_action(GtkApplication* app, const MenuState& state, const EditItem& item) {
    g_autoptr(GSimpleAction) action = g_simple_action_new(item.action, nullptr);
    glib::connect<void(GSimpleAction*, GVariant*)>(
        action, "activate", [state, command = item.command](GSimpleAction*, GVariant*) {
            // Application shortcuts run before the focused widget sees the key, so they act on
            // the page only while the web view has the focus.
            if (GtkWidget* view = state->focused_web_view()) {
                webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(view), command);
            }
        });
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
    const std::string name = std::string("app.") + item.action;
    // GTK reads the accelerator list up to a null entry, so the array ends with one.
    const char* accels[] = {item.accel, nullptr};
    gtk_application_set_accels_for_action(app, name.c_str(), accels);
}

// GMenu copies the item when it is appended, so the local item can be released at the end of this
// scope.
void append(GMenu* menu, const char* label, const char* action) {
    g_autoptr(GMenuItem) menu_item = g_menu_item_new(label, action);
    g_menu_append_item(menu, menu_item);
}

}  // namespace

void install_app_menu(GtkApplication* app, const std::string& app_name, MenuHooks hooks) {
    // One shared copy of the hooks, captured by each handler below instead of copying the
    // std::functions into every closure.
    const auto state = std::make_shared<const MenuHooks>(std::move(hooks));

    // Action names allow no "_", so the action differs from the item id it reports.
    g_autoptr(GSimpleAction) check = g_simple_action_new("check-update", nullptr);
    glib::connect<void(GSimpleAction*, GVariant*)>(
        check, "activate",
        [state](GSimpleAction*, GVariant*) { state->on_menu_event(k_check_update_id); });
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(check));

    g_autoptr(GSimpleAction) quit = g_simple_action_new("quit", nullptr);
    glib::connect<void(GSimpleAction*, GVariant*)>(
        quit, "activate",
        [app](GSimpleAction*, GVariant*) { g_application_quit(G_APPLICATION(app)); });
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(quit));
    const char* quit_accels[] = {"<Control>q", nullptr};
    gtk_application_set_accels_for_action(app, "app.quit", quit_accels);

    for (const auto& edit : k_history_items) add_edit_action(app, state, edit);
    for (const auto& edit : k_clipboard_items) add_edit_action(app, state, edit);

    // Sections draw the separators between groups of items.
    g_autoptr(GMenu) app_menu = g_menu_new();
    g_autoptr(GMenu) updates = g_menu_new();
    append(updates, "Check for Updates", "app.check-update");
    g_menu_append_section(app_menu, nullptr, G_MENU_MODEL(updates));
    g_autoptr(GMenu) session = g_menu_new();
    // The label reads "Quit " followed by the product name. The temporary string lasts until the
    // end of the full expression, which covers the call that copies it.
    append(session, ("Quit " + app_name).c_str(), "app.quit");
    g_menu_append_section(app_menu, nullptr, G_MENU_MODEL(session));

    g_autoptr(GMenu) edit_menu = g_menu_new();
    g_autoptr(GMenu) history = g_menu_new();
    for (const auto& edit : k_history_items) {
        // The detailed action name is built from the same `action` field that add_edit_action
        // registered, so the item and its action stay matched.
        append(history, edit.label, (std::string("app.") + edit.action).c_str());
    }
    g_menu_append_section(edit_menu, nullptr, G_MENU_MODEL(history));
    g_autoptr(GMenu) clipboard = g_menu_new();
    for (const auto& edit : k_clipboard_items) {
        append(clipboard, edit.label, (std::string("app.") + edit.action).c_str());
    }
    g_menu_append_section(edit_menu, nullptr, G_MENU_MODEL(clipboard));

    g_autoptr(GMenu) bar = g_menu_new();
    g_menu_append_submenu(bar, "App", G_MENU_MODEL(app_menu));
    g_menu_append_submenu(bar, "Edit", G_MENU_MODEL(edit_menu));
    gtk_application_set_menubar(app, G_MENU_MODEL(bar));
}

}  // namespace quorvane::shell
