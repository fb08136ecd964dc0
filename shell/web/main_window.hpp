// The main window: one web view showing the embedded origin, its storage kept per
// application identifier so that renaming or updating the binary keeps the user signed in.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>

#include "glib_helpers.hpp"
#include "window_spec.hpp"

namespace quorvane::shell {

// What the program's web views share: made once at start, released at exit.
struct WebEnvironment {
    glib::Object<WebKitWebContext> context;
    glib::Object<WebKitNetworkSession> session;
    glib::Object<WebKitUserContentManager> content;
};

// Builds the window for `window_spec` and starts loading its start page.
GtkWindow* create_main_window(GtkApplication* app, const WindowSpec& window_spec,
                              const WebEnvironment& web, bool controlled_by_automation);

WebKitWebView* web_view_of(GtkWindow* window);

// The start page name, as a URL of the embedded origin: "index.html" is the origin's root.
std::string start_url(const WindowSpec& window_spec);

}  // namespace quorvane::shell
