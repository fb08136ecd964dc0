// The main window: one web view showing the embedded origin, its storage kept per
// application identifier so that renaming or updating the binary keeps the user signed in.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>

#include "app/app_config.hpp"

namespace quorvane::shell {

struct WebEnvironment {
    WebKitWebContext* context;
    WebKitNetworkSession* session;
    WebKitUserContentManager* content;
};

// Builds the window for `window_spec` and starts loading its start page.
GtkWindow* create_main_window(GtkApplication* app, const WindowSpec& window_spec,
                              const WebEnvironment& web, bool controlled_by_automation);

WebKitWebView* web_view_of(GtkWindow* window);

// The start page name, as a URL of the embedded origin: "index.html" is the origin's root.
std::string start_url(const WindowSpec& window_spec);

}  // namespace quorvane::shell
