/*
 * Builds the program's main window: the display gets the window stylesheet once, then a menu-bar
 * window is made from the window spec and filled with a single web view that uses the shared web
 * context, network session and content manager. Back and forward keys, focus memory and the page's
 * own context keys are installed on it, and on each "context-menu" signal WebKit's menu is cut
 * down to editing and copying entries. The start URL is loaded before the window is presented, and
 * `web_view_of` relies on the view being the window's only child, as set here.
 */
#include "main_window.hpp"

#include <vector>

#include "identity.hpp"
#include "window_conventions.hpp"
#include "window_state.hpp"

namespace quorvane::shell {
namespace {

// The menu bar takes the sidebar's colours, so that the window reads as one surface.
constexpr const char* k_window_css = R"css(
window#main menubar {
  background-color: #f9fafb;
  box-shadow: inset 0 -1px #e5e7eb;
}
)css";

// The provider is added to the whole display rather than to one window, so it reaches every
// window; the static flag keeps a later window from adding it a second time.
void style_window_once() {
    static bool styled = false;
    if (styled) return;
    styled = true;
    g_autoptr(GtkCssProvider) provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, k_window_css, -1);
    gtk_style_context_add_provider_for_display(gdk_display_get_default(),
                                               GTK_STYLE_PROVIDER(provider),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The right-click menu keeps what edits or copies: Back, Forward, Stop, Reload and opening
// links elsewhere belong to a browser, not to this window. "Inspect" shows only where the build
// turned on the developer tools.
bool keeps_action(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION:  // separators and the spelling guesses
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        case WEBKIT_CONTEXT_MENU_ACTION_CUT:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
        case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
        case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
        case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
        case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
        case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
        case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
            return true;
        default:
            return false;
    }
}

gboolean trim_context_menu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*,
                           gpointer) {
    // Items to drop are gathered first and removed after the walk, because removing an item
    // changes the list being walked.
    GList* items = webkit_context_menu_get_items(menu);
    std::vector<WebKitContextMenuItem*> dropped;
    for (GList* at = items; at != nullptr; at = at->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(at->data);
        if (!keeps_action(webkit_context_menu_item_get_stock_action(item))) dropped.push_back(item);
    }
    for (auto* item : dropped) webkit_context_menu_remove(menu, item);
    // No separator at either end or twice in a row once the browser's entries are gone.
    bool last_was_separator = true;
    // Starting as if a separator came first drops a leading one. Example: [Sep, Copy, Sep, Sep,
    // Paste] keeps Copy, the first middle Sep and Paste, giving [Copy, Sep, Paste].
    std::vector<WebKitContextMenuItem*> separators;
    for (GList* at = webkit_context_menu_get_items(menu); at != nullptr; at = at->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(at->data);
        const bool separator = webkit_context_menu_item_is_separator(item);
        if (separator && (last_was_separator || at->next == nullptr)) separators.push_back(item);
        last_was_separator = separator;
    }
    for (auto* item : separators) webkit_context_menu_remove(menu, item);
    // Nothing left to offer: no menu at all.
    return webkit_context_menu_get_n_items(menu) == 0;
}

}  // namespace

// Example: a start page "settings.html" gives the origin followed by "/settings.html", while
// "index.html" gives the origin followed by "/" alone.
std::string start_url(const WindowSpec& window_spec) {
    const std::string root = std::string(k_origin) + "/";
    return window_spec.start_page == "index.html" ? root : root + window_spec.start_page;
}

GtkWindow* create_main_window(GtkApplication* app, const WindowSpec& window_spec,
                              const WebEnvironment& web, bool controlled_by_automation) {
    // Called for every window, but only the first call changes anything.
    style_window_once();
    GtkWidget* window = gtk_application_window_new(app);
    gtk_window_set_title(GTK_WINDOW(window), window_spec.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), window_spec.width, window_spec.height);
    gtk_window_set_resizable(GTK_WINDOW(window), window_spec.resizable);
    gtk_window_set_icon_name(GTK_WINDOW(window), k_app_id.data());
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);
    // The widget name is the window's label, so the CSS selector window#main styles only the
    // window whose label is "main".
    gtk_widget_set_name(window, window_spec.label.c_str());
    remember_window_state(GTK_WINDOW(window));

    // The context, session, content manager and automation flag are properties that can only be
    // set when the view is made, hence g_object_new rather than a setter after construction.
    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web.context.get(), "network-session",
                     web.session.get(), "user-content-manager", web.content.get(),
                     "is-controlled-by-automation", controlled_by_automation, nullptr));
    gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
    install_history_navigation(GTK_WINDOW(window), view);
    install_focus_memory(GTK_WINDOW(window), view);
    leave_context_keys_to_page(view);
    // Returning TRUE from this handler means the menu was handled, so WebKit shows no menu once
    // every entry is gone.
    g_signal_connect(view, "context-menu", G_CALLBACK(trim_context_menu), nullptr);
    webkit_web_view_load_uri(view, start_url(window_spec).c_str());
    gtk_window_present(GTK_WINDOW(window));
    return GTK_WINDOW(window);
}

// The cast holds only for windows built by `create_main_window`, whose child is the web view.
WebKitWebView* web_view_of(GtkWindow* window) {
    return WEBKIT_WEB_VIEW(gtk_window_get_child(window));
}

}  // namespace quorvane::shell
