#include "app_menu.hpp"

#include <webkit/webkit.h>

#include <array>

namespace quorvane::shell {
namespace {

struct EditItem {
    const char* action;
    const char* label;
    const char* accel;
    const char* command;  // WebKit editing command
};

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

struct MenuState {
    MenuHooks hooks;
};

void add_edit_action(GtkApplication* app, MenuState* state, const EditItem& item) {
    GSimpleAction* action = g_simple_action_new(item.action, nullptr);
    struct Binding {
        MenuState* state;
        const char* command;
    };
    g_signal_connect_data(
        action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
            const auto* binding = static_cast<Binding*>(data);
            // Application shortcuts run before the focused widget sees the key, so they act on
            // the page only while the web view has the focus.
            if (GtkWidget* view = binding->state->hooks.focused_web_view()) {
                webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(view), binding->command);
            }
        }),
        new Binding{state, item.command},
        [](gpointer data, GClosure*) { delete static_cast<Binding*>(data); },
        static_cast<GConnectFlags>(0));
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
    g_object_unref(action);
    const std::string name = std::string("app.") + item.action;
    const char* accels[] = {item.accel, nullptr};
    gtk_application_set_accels_for_action(app, name.c_str(), accels);
}

GMenuItem* item(const char* label, const char* action) { return g_menu_item_new(label, action); }

void append(GMenu* menu, GMenuItem* menu_item) {
    g_menu_append_item(menu, menu_item);
    g_object_unref(menu_item);
}

}  // namespace

void install_app_menu(GtkApplication* app, const std::string& app_name, MenuHooks hooks) {
    // The state lives as long as the application: the menu is fixed for the whole run.
    auto* state = new MenuState{std::move(hooks)};
    g_object_set_data_full(G_OBJECT(app), "quorvane-menu-state", state,
                           [](gpointer data) { delete static_cast<MenuState*>(data); });

    // Action names allow no "_", so the action differs from the item id it reports.
    GSimpleAction* check = g_simple_action_new("check-update", nullptr);
    g_signal_connect(check, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                         static_cast<MenuState*>(data)->hooks.on_menu_event(k_check_update_id);
                     }),
                     state);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(check));
    g_object_unref(check);

    GSimpleAction* quit = g_simple_action_new("quit", nullptr);
    g_signal_connect_swapped(quit, "activate", G_CALLBACK(g_application_quit), app);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(quit));
    g_object_unref(quit);
    const char* quit_accels[] = {"<Control>q", nullptr};
    gtk_application_set_accels_for_action(app, "app.quit", quit_accels);

    for (const auto& edit : k_history_items) add_edit_action(app, state, edit);
    for (const auto& edit : k_clipboard_items) add_edit_action(app, state, edit);

    // Sections draw the separators between groups of items.
    GMenu* app_menu = g_menu_new();
    GMenu* updates = g_menu_new();
    append(updates, item("Check for Updates", "app.check-update"));
    g_menu_append_section(app_menu, nullptr, G_MENU_MODEL(updates));
    GMenu* session = g_menu_new();
    append(session, item(("Quit " + app_name).c_str(), "app.quit"));
    g_menu_append_section(app_menu, nullptr, G_MENU_MODEL(session));

    GMenu* edit_menu = g_menu_new();
    GMenu* history = g_menu_new();
    for (const auto& edit : k_history_items) {
        append(history, item(edit.label, (std::string("app.") + edit.action).c_str()));
    }
    g_menu_append_section(edit_menu, nullptr, G_MENU_MODEL(history));
    GMenu* clipboard = g_menu_new();
    for (const auto& edit : k_clipboard_items) {
        append(clipboard, item(edit.label, (std::string("app.") + edit.action).c_str()));
    }
    g_menu_append_section(edit_menu, nullptr, G_MENU_MODEL(clipboard));

    GMenu* bar = g_menu_new();
    g_menu_append_submenu(bar, "App", G_MENU_MODEL(app_menu));
    g_menu_append_submenu(bar, "Edit", G_MENU_MODEL(edit_menu));
    for (GMenu* menu : {app_menu, updates, session, edit_menu, history, clipboard}) {
        g_object_unref(menu);
    }
    gtk_application_set_menubar(app, G_MENU_MODEL(bar));
    g_object_unref(bar);
}

}  // namespace quorvane::shell
