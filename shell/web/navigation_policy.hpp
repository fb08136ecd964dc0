// Keeps the window on the Client UI: navigations to anything but the embedded origin, and
// new-window requests, go to the system's handlers when the link scope allows it and are
// ignored otherwise; a new-window link clicked with Meta, Alt or another button than the
// primary one is ignored. URLs of the program's own scheme go to `on_own_scheme` when our page
// in the main window navigates to them, and nowhere otherwise.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <string>

namespace quorvane::shell {

void install_navigation_policy(WebKitWebView* view,
                               std::function<void(const std::string& uri)> on_own_scheme);

}  // namespace quorvane::shell
