#include "main_window.hpp"

#include "identity.hpp"
#include "window_conventions.hpp"

namespace quorvane::shell {
namespace {

// The menu bar takes the sidebar's colours, so that the window reads as one surface.
constexpr const char* k_window_css = R"css(
window#main menubar {
  background-color: #f9fafb;
  box-shadow: inset 0 -1px #e5e7eb;
}
)css";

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

}  // namespace

std::string start_url(const WindowSpec& window_spec) {
    const std::string root = std::string(k_origin) + "/";
    return window_spec.start_page == "index.html" ? root : root + window_spec.start_page;
}

GtkWindow* create_main_window(GtkApplication* app, const WindowSpec& window_spec,
                              const WebEnvironment& web, bool controlled_by_automation) {
    style_window_once();
    GtkWidget* window = gtk_application_window_new(app);
    gtk_window_set_title(GTK_WINDOW(window), window_spec.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), window_spec.width, window_spec.height);
    gtk_window_set_resizable(GTK_WINDOW(window), window_spec.resizable);
    gtk_window_set_icon_name(GTK_WINDOW(window), k_app_id.data());
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);
    gtk_widget_set_name(window, window_spec.label.c_str());

    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web.context.get(), "network-session",
                     web.session.get(), "user-content-manager", web.content.get(),
                     "is-controlled-by-automation", controlled_by_automation, nullptr));
    gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
    install_history_navigation(GTK_WINDOW(window), view);
    install_focus_memory(GTK_WINDOW(window), view);
    webkit_web_view_load_uri(view, start_url(window_spec).c_str());
    gtk_window_present(GTK_WINDOW(window));
    return GTK_WINDOW(window);
}

WebKitWebView* web_view_of(GtkWindow* window) {
    return WEBKIT_WEB_VIEW(gtk_window_get_child(window));
}

}  // namespace quorvane::shell
