// What desktop users expect of the main window that the web view does not do by itself: going
// back and forward in the page's history from the keyboard and the mouse, menu commands that
// act on the page even though opening the menu took the keyboard focus away from it, and the
// context-menu keys left to the page.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace quorvane::shell {

// Alt+Left / Alt+Right and the mouse's back and forward buttons.
void install_history_navigation(GtkWindow* window, WebKitWebView* view);

// Remembers whether the page had the focus before a menu took it, and gives the focus back to
// the page when the menu closes.
void install_focus_memory(GtkWindow* window, WebKitWebView* view);

// The Menu key and Shift+F10 belong to the page (a Topic row opens its own menu with them);
// nothing native pops up over it.
void leave_context_keys_to_page(WebKitWebView* view);

// The view that editing commands act on: the page when it has the focus, or had it last before
// a menu opened; null otherwise (a native dialog or another widget has it).
WebKitWebView* editing_target(GtkWindow* window, WebKitWebView* view);

}  // namespace quorvane::shell
