/*
 * Bridge operations that answer pages with facts: a fixed value captured once, the GTK and
 * WebKitGTK versions at run time, and the state of the calling view and its window. Each one
 * replies at once through the callback it is given. The window queries reach the window through
 * the view's root widget and answer null or false when that root is not a window.
 */
#include "app_queries.hpp"

#include <gtk/gtk.h>

#include <string>

namespace quorvane::shell {
namespace {

// A view that is not inside a GtkWindow yields null here; callers turn that into a null or false
// answer.
GtkWindow* window_of(const BridgeCaller& caller) {
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(caller.view));
    return root != nullptr && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

}  // namespace

BridgeOperation fixed_answer(nlohmann::json value) {
    // The value is moved into the closure once, so every call replies with the same stored JSON
    // and ignores its arguments.
    return [value = std::move(value)](const nlohmann::json&, const BridgeCaller&,
                                      BridgeReply reply) { reply(value); };
}

void shell_version(const nlohmann::json&, const BridgeCaller&, BridgeReply reply) {
    // These getters report the libraries loaded at run time, so the answer can differ from the
    // headers the program was built with.
    reply("GTK " + std::to_string(gtk_get_major_version()) + "." +
          std::to_string(gtk_get_minor_version()) + "." + std::to_string(gtk_get_micro_version()) +
          ", WebKitGTK " + std::to_string(webkit_get_major_version()) + "." +
          std::to_string(webkit_get_minor_version()) + "." +
          std::to_string(webkit_get_micro_version()));
}

void window_title(const nlohmann::json&, const BridgeCaller& caller, BridgeReply reply) {
    GtkWindow* window = window_of(caller);
    const char* title = window != nullptr ? gtk_window_get_title(window) : nullptr;
    reply(title != nullptr ? nlohmann::json(title) : nlohmann::json(nullptr));
}

void window_inner_size(const nlohmann::json&, const BridgeCaller& caller, BridgeReply reply) {
    // Measures the view widget itself, not the whole window, so window decorations and other
    // widgets are excluded.
    reply(nlohmann::json{{"width", gtk_widget_get_width(GTK_WIDGET(caller.view))},
                         {"height", gtk_widget_get_height(GTK_WIDGET(caller.view))}});
}

void window_scale_factor(const nlohmann::json&, const BridgeCaller& caller, BridgeReply reply) {
    reply(gtk_widget_get_scale_factor(GTK_WIDGET(caller.view)));
}

void window_is_maximized(const nlohmann::json&, const BridgeCaller& caller, BridgeReply reply) {
    GtkWindow* window = window_of(caller);
    // The null check comes first, so GTK is never called with a null window.
    reply(window != nullptr && gtk_window_is_maximized(window));
}

void window_is_focused(const nlohmann::json&, const BridgeCaller& caller, BridgeReply reply) {
    GtkWindow* window = window_of(caller);
    reply(window != nullptr && gtk_window_is_active(window));
}

}  // namespace quorvane::shell
