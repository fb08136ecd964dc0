#include "window_conventions.hpp"

namespace quorvane::shell {
namespace {

constexpr guint k_mouse_back = 8;
constexpr guint k_mouse_forward = 9;
constexpr const char* k_page_had_focus = "quorvane-page-had-focus";

// Whether `widget` belongs to the menu bar or one of its open menus.
bool in_menu(GtkWidget* widget) {
    if (gtk_widget_get_ancestor(widget, GTK_TYPE_POPOVER_MENU_BAR) != nullptr) return true;
    // A menu's popover is a native surface of its own: follow it back to the bar it hangs from.
    GtkWidget* popover = gtk_widget_get_ancestor(widget, GTK_TYPE_POPOVER_MENU);
    return popover != nullptr && gtk_widget_get_ancestor(gtk_widget_get_parent(popover),
                                                         GTK_TYPE_POPOVER_MENU_BAR) != nullptr;
}

// Whether one of the bar's menus is showing.
bool menu_showing(GtkWidget* bar) {
    for (GtkWidget* item = gtk_widget_get_first_child(bar); item != nullptr;
         item = gtk_widget_get_next_sibling(item)) {
        for (GtkWidget* child = gtk_widget_get_first_child(item); child != nullptr;
             child = gtk_widget_get_next_sibling(child)) {
            if (GTK_IS_POPOVER(child) && gtk_widget_get_visible(child)) return true;
        }
    }
    return false;
}

bool page_had_focus(GtkWindow* window) {
    return g_object_get_data(G_OBJECT(window), k_page_had_focus) != nullptr;
}

gboolean go_back(GtkWidget*, GVariant*, gpointer view) {
    webkit_web_view_go_back(WEBKIT_WEB_VIEW(view));
    return TRUE;
}

gboolean go_forward(GtkWidget*, GVariant*, gpointer view) {
    webkit_web_view_go_forward(WEBKIT_WEB_VIEW(view));
    return TRUE;
}

void on_button_pressed(GtkGestureClick* gesture, int, double, double, gpointer view) {
    const guint button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture));
    if (button == k_mouse_back) go_back(nullptr, nullptr, view);
    if (button == k_mouse_forward) go_forward(nullptr, nullptr, view);
}

// Runs once the focus has settled after it moved into the menu bar: a menu that closed left it
// on its title in the bar, and it goes back to the page.
gboolean return_focus_from_closed_menu(gpointer data) {
    auto* window = GTK_WINDOW(data);
    GtkWidget* focus = gtk_window_get_focus(window);
    GtkWidget* bar =
        focus != nullptr ? gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER_MENU_BAR) : nullptr;
    if (bar != nullptr && !menu_showing(bar) && page_had_focus(window)) {
        gtk_widget_grab_focus(gtk_window_get_child(window));
    }
    return G_SOURCE_REMOVE;
}

void on_focus_changed(GtkWindow* window, GParamSpec*, gpointer) {
    GtkWidget* focus = gtk_window_get_focus(window);
    GtkWidget* view = gtk_window_get_child(window);
    if (focus == view) {
        g_object_set_data(G_OBJECT(window), k_page_had_focus, GINT_TO_POINTER(1));
    } else if (focus != nullptr && in_menu(focus)) {
        // A menu took the focus: the page keeps its claim to it, so that menu commands act there
        // and the next Ctrl+C works without a click into the page first.
        if (page_had_focus(window)) {
            g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, return_focus_from_closed_menu,
                            g_object_ref(window), g_object_unref);
        }
    } else if (focus == nullptr && page_had_focus(window)) {
        gtk_widget_grab_focus(view);
    } else {
        g_object_set_data(G_OBJECT(window), k_page_had_focus, nullptr);
    }
}

}  // namespace

void install_history_navigation(GtkWindow* window, WebKitWebView* view) {
    GtkEventController* keys = gtk_shortcut_controller_new();
    // Captured before the page sees the keys, as a browser does: Alt+arrows edit nothing.
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    const struct {
        guint key;
        GtkShortcutFunc action;
    } bindings[] = {{GDK_KEY_Left, go_back}, {GDK_KEY_Right, go_forward}};
    for (const auto& binding : bindings) {
        gtk_shortcut_controller_add_shortcut(
            GTK_SHORTCUT_CONTROLLER(keys),
            gtk_shortcut_new(gtk_keyval_trigger_new(binding.key, GDK_ALT_MASK),
                             gtk_callback_action_new(binding.action, view, nullptr)));
    }
    gtk_widget_add_controller(GTK_WIDGET(window), keys);

    GtkGesture* buttons = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(buttons), 0);  // every button
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(buttons), GTK_PHASE_CAPTURE);
    g_signal_connect(buttons, "pressed", G_CALLBACK(on_button_pressed), view);
    gtk_widget_add_controller(GTK_WIDGET(view), GTK_EVENT_CONTROLLER(buttons));
}

void install_focus_memory(GtkWindow* window, WebKitWebView* view) {
    g_signal_connect(window, "notify::focus-widget", G_CALLBACK(on_focus_changed), nullptr);
    if (gtk_widget_has_focus(GTK_WIDGET(view))) {
        g_object_set_data(G_OBJECT(window), k_page_had_focus, GINT_TO_POINTER(1));
    }
}

void leave_context_keys_to_page(WebKitWebView* view) {
    // The web view holds a text view of its own, whose class binds those keys to a text menu
    // (Cut, Copy, Paste, Undo…, all unavailable) shown at the view's top left corner. It opened
    // whatever the page did with the keys, and took the keyboard from the page's own menu.
    for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(view)); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_TEXT_VIEW(child)) gtk_widget_action_set_enabled(child, "menu.popup", FALSE);
    }
}

WebKitWebView* editing_target(GtkWindow* window, WebKitWebView* view) {
    if (gtk_widget_has_focus(GTK_WIDGET(view))) return view;
    GtkWidget* focus = gtk_window_get_focus(window);
    const bool menu_took_focus = focus == nullptr || in_menu(focus);
    return menu_took_focus && page_had_focus(window) ? view : nullptr;
}

}  // namespace quorvane::shell
