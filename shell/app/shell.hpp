// The running application: the GTK application object, the web environment shared by its
// windows, the main window, the bridge and its page scripts. Lives on the main thread.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api_forwarder.hpp"
#include "app_context.hpp"
#include "app_scheme.hpp"
#include "bridge.hpp"
#include "deep_links.hpp"
#include "event_bus.hpp"
#include "glib_helpers.hpp"
#include "main_window.hpp"
#include "update_handle.hpp"

namespace quorvane::shell {

struct ShellOptions {
    // Test builds: accept --automation (WebKitWebDriver drives the window), --service-url and
    // --updater-config, so tests can point the program at servers they start themselves.
    bool test_build = false;
};

class Shell {
public:
    using MenuEventHandler = std::function<void(Shell&, const std::string& item_id)>;

    // `page_scripts` are injected into every page in this order, after the bridge's bootstrap.
    Shell(AppContext context, std::vector<std::string_view> page_scripts,
          MenuEventHandler on_menu_event, ShellOptions options);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Runs the event loop; returns the process exit status.
    int run(int argc, char** argv);

    const AppContext& context() const { return m_context; }
    GtkApplication* application() const { return m_app.get(); }
    std::shared_ptr<const update::AppHandle> update_handle() const { return m_update_handle; }
    // The main window's web view, or null before the window exists.
    WebKitWebView* main_view() const;

    // The updater section of the configuration; test builds may replace it at launch.
    nlohmann::json updater_config() const;

    bool is_running() const { return m_running; }
    bool restart_requested() const { return m_restart_requested; }
    // Main thread: ends the event loop so that the program can start again afterwards.
    void quit_for_restart();

private:
    void startup();
    void handle_command_line(GApplicationCommandLine* command_line);
    void ensure_main_window();
    void set_up_automation();

    AppContext m_context;
    std::vector<std::string_view> m_page_scripts;
    MenuEventHandler m_on_menu_event;
    ShellOptions m_options;
    glib::Object<GtkApplication> m_app;
    WebEnvironment m_web;
    ApiForwarder m_forwarder;
    AppScheme m_scheme;
    EventBus m_events;
    DeepLinks m_deep_links;
    Bridge m_bridge;
    std::shared_ptr<UpdateHandle> m_update_handle;
    GtkWindow* m_main_window = nullptr;
    std::optional<nlohmann::json> m_updater_override;  // test builds only
    mutable std::mutex m_updater_mutex;
    bool m_automation = false;  // this run is driven by WebDriver
    std::atomic<bool> m_running = false;
    bool m_restart_requested = false;
};

}  // namespace quorvane::shell
