// Opening URLs outside the program: links for the system browser, mail and phone handlers.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <string>
#include <string_view>

#include "bridge.hpp"

namespace quorvane::shell {

// The scope pages may open: "mailto:*", "tel:*", "http://*" and "https://*", matched on the
// URL's parsed and re-serialised form so that letter case or spacing cannot slip past.
bool in_external_url_scope(std::string_view url);

void add_url_opener_operations(Bridge& bridge);

// Keeps the window on the Client UI: navigations to anything but the embedded origin, and
// new-window requests, go to the system's handlers when the link scope allows it and are
// ignored otherwise; URLs of the program's own scheme go to `on_own_scheme`.
void install_navigation_policy(WebKitWebView* view,
                               std::function<void(const std::string& uri)> on_own_scheme);

}  // namespace quorvane::shell
