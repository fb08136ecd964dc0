// The running application: the GTK application object, the web environment shared by its
// windows, the main window, and the registered services. Lives on the main thread.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_context.hpp"
#include "service_registry.hpp"
#include "web/api_forwarder.hpp"
#include "web/app_scheme.hpp"
#include "web/main_window.hpp"

namespace quorvane::shell {

struct ShellOptions {
    bool automation = false;  // test builds: WebKitWebDriver drives the window
};

class Shell {
public:
    using MenuEventHandler = std::function<void(Shell&, const std::string& item_id)>;
    using OpenHandler = std::function<void(const std::vector<std::string>& uris)>;

    Shell(AppContext context, ServiceRegistry services, MenuEventHandler on_menu_event,
          ShellOptions options);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Runs the event loop; returns the process exit status.
    int run(int argc, char** argv);

    const AppContext& context() const { return m_context; }
    GtkApplication* application() const { return m_app; }
    WebKitUserContentManager* content_manager() const { return m_web.content; }
    // The main window's web view, or null before the window exists.
    WebKitWebView* main_view() const;

    // URLs the system asked the program to open (its own scheme), on the main thread.
    void on_open(OpenHandler handler) { m_open_handlers.push_back(std::move(handler)); }

private:
    void startup();
    void ensure_main_window();
    void set_up_automation();

    AppContext m_context;
    ServiceRegistry m_services;
    MenuEventHandler m_on_menu_event;
    ShellOptions m_options;
    GtkApplication* m_app = nullptr;
    WebEnvironment m_web{};
    ApiForwarder m_forwarder;
    AppScheme m_scheme;
    GtkWindow* m_main_window = nullptr;
    std::vector<OpenHandler> m_open_handlers;
    int m_exit_status = 0;
};

}  // namespace quorvane::shell
