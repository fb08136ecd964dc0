/*
 * Registers read-only bridge queries that answer at once with facts about the product, the GTK and
 * WebKitGTK libraries in use, and the window holding the asking view. Each query ignores the
 * page's arguments and gives one JSON answer through add_query. The product queries capture
 * `context` by reference, so the context must outlive the bridge's operations.
 */
#include "app_queries.hpp"

#include <gtk/gtk.h>

namespace quorvane::shell {
namespace {

// The view's root is null while the view is outside a widget tree, and it may be a root that is
// not a GtkWindow. Both cases give null, which the window queries below turn into null or false.
GtkWindow* window_of(const BridgeCaller& caller) {
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(caller.view));
    return root != nullptr && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

using Query = std::function<nlohmann::json(const BridgeCaller&)>;

// Adapts an argument-free query to an operation. The reply runs synchronously with the query's
// result, so an exception from the query reaches the dispatcher before any answer is given.
void add_query(Bridge& bridge, std::string name, Query query) {
    bridge.add_operation(std::move(name), [query = std::move(query)](
                                              const nlohmann::json&, const BridgeCaller& caller,
                                              BridgeReply reply) { reply(query(caller)); });
}

}  // namespace

void add_app_queries(Bridge& bridge, const AppContext& context) {
    add_query(bridge, "appName", [&](const BridgeCaller&) { return context.product.name; });
    add_query(bridge, "appVersion",
              [&](const BridgeCaller&) { return context.product.version.to_string(); });
    add_query(bridge, "appIdentifier",
              [&](const BridgeCaller&) { return context.config.identifier; });
    add_query(bridge, "shellVersion", [](const BridgeCaller&) {
        return "GTK " + std::to_string(gtk_get_major_version()) + "." +
               std::to_string(gtk_get_minor_version()) + "." +
               std::to_string(gtk_get_micro_version()) + ", WebKitGTK " +
               std::to_string(webkit_get_major_version()) + "." +
               std::to_string(webkit_get_minor_version()) + "." +
               std::to_string(webkit_get_micro_version());
    });
    add_query(bridge, "windowTitle", [](const BridgeCaller& caller) -> nlohmann::json {
        GtkWindow* window = window_of(caller);
        const char* title = window != nullptr ? gtk_window_get_title(window) : nullptr;
        return title != nullptr ? nlohmann::json(title) : nlohmann::json(nullptr);
    });
    // Measures the view itself, not its window, so the window's decorations and any other widgets
    // are left out.
    add_query(bridge, "windowInnerSize", [](const BridgeCaller& caller) {
        return nlohmann::json{{"width", gtk_widget_get_width(GTK_WIDGET(caller.view))},
                              {"height", gtk_widget_get_height(GTK_WIDGET(caller.view))}};
    });
    add_query(bridge, "windowScaleFactor", [](const BridgeCaller& caller) {
        return gtk_widget_get_scale_factor(GTK_WIDGET(caller.view));
    });
    add_query(bridge, "windowIsMaximized", [](const BridgeCaller& caller) {
        GtkWindow* window = window_of(caller);
        return window != nullptr && gtk_window_is_maximized(window);
    });
    add_query(bridge, "windowIsFocused", [](const BridgeCaller& caller) {
        GtkWindow* window = window_of(caller);
        return window != nullptr && gtk_window_is_active(window);
    });
}

}  // namespace quorvane::shell
