#include "shell.hpp"

#include <iostream>

#include "app_menu.hpp"
#include "bridge/app_queries.hpp"
#include "bridge/page_scripts.hpp"
#include "bridge/url_opener.hpp"
#include "web/window_conventions.hpp"

namespace quorvane::shell {
namespace {

std::string storage_dir(const char* base) {
    g_autofree char* dir = g_build_filename(base, k_app_id.data(), nullptr);
    return dir;
}

void add_page_script(WebKitUserContentManager* content, const std::string& source) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

}  // namespace

Shell::Shell(AppContext context, ServiceRegistry services, MenuEventHandler on_menu_event,
             ShellOptions options)
    : m_context(std::move(context)),
      m_services(std::move(services)),
      m_on_menu_event(std::move(on_menu_event)),
      m_options(options),
      m_forwarder(m_context.config.service_url),
      m_scheme(m_context.assets, m_forwarder),
      m_bridge(m_context.permissions),
      m_update_handle(std::make_shared<UpdateHandle>(*this)) {
    // The primary instance sees every later launch's arguments as written, so a second
    // launch with a URL hands it over, and texts that are not URLs can be told apart.
    m_app = gtk_application_new(m_context.config.identifier.c_str(),
                                G_APPLICATION_HANDLES_COMMAND_LINE);
    if (m_options.test_build) {
        g_application_add_main_option(G_APPLICATION(m_app), "automation", 0, G_OPTION_FLAG_NONE,
                                      G_OPTION_ARG_NONE, "Allow WebDriver to drive the window",
                                      nullptr);
        // Tests run their own servers on ports chosen at run time.
        g_application_add_main_option(G_APPLICATION(m_app), "service-url", 0, G_OPTION_FLAG_NONE,
                                      G_OPTION_ARG_STRING, "Forward /api to this service", "URL");
        g_application_add_main_option(G_APPLICATION(m_app), "updater-config", 0, G_OPTION_FLAG_NONE,
                                      G_OPTION_ARG_STRING, "Replace the updater configuration",
                                      "JSON");
        g_signal_connect(m_app, "handle-local-options",
                         G_CALLBACK(+[](GApplication*, GVariantDict* local, gpointer data) {
                             auto* self = static_cast<Shell*>(data);
                             self->m_automation = g_variant_dict_contains(local, "automation");
                             return -1;
                         }),
                         this);
    }

    g_signal_connect_swapped(m_app, "startup", G_CALLBACK(+[](Shell* self) { self->startup(); }),
                             this);
    g_signal_connect_swapped(m_app, "activate",
                             G_CALLBACK(+[](Shell* self) { self->ensure_main_window(); }), this);
    g_signal_connect(
        m_app, "command-line",
        G_CALLBACK(+[](GApplication*, GApplicationCommandLine* command_line, gpointer data) {
            static_cast<Shell*>(data)->handle_command_line(command_line);
            return 0;
        }),
        this);
}

Shell::~Shell() {
    if (m_web.content != nullptr) g_object_unref(m_web.content);
    if (m_web.session != nullptr) g_object_unref(m_web.session);
    if (m_web.context != nullptr) g_object_unref(m_web.context);
    g_object_unref(m_app);
}

int Shell::run(int argc, char** argv) {
    m_running = true;
    const int status = g_application_run(G_APPLICATION(m_app), argc, argv);
    m_running = false;
    if (m_restart_requested) {
        // Give up the application's name on the bus now, not at exit, so that the program
        // started next becomes the running instance instead of handing its launch to us.
        if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(m_app))) {
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
        }
    }
    return m_exit_status != 0 ? m_exit_status : status;
}

WebKitWebView* Shell::main_view() const {
    return m_main_window != nullptr ? web_view_of(m_main_window) : nullptr;
}

void Shell::quit_for_restart() {
    m_restart_requested = true;
    g_application_quit(G_APPLICATION(m_app));
}

void Shell::startup() {
    install_app_menu(
        m_app, m_context.config.product_name,
        MenuHooks{
            .on_menu_event = [this](const std::string& id) { m_on_menu_event(*this, id); },
            .focused_web_view = [this]() -> GtkWidget* {
                WebKitWebView* view = main_view();
                if (view == nullptr) return nullptr;
                return GTK_WIDGET(editing_target(m_main_window, view));
            },
        });

    m_web.context = webkit_web_context_new();
    if (m_automation) {
        // WebDriver sessions keep no website data of their own.
        m_web.session = webkit_network_session_new_ephemeral();
    } else {
        // Keyed by the application identifier, not the binary's name, so that renaming or
        // updating the program keeps the stored sign-in.
        const auto data = storage_dir(g_get_user_data_dir());
        const auto cache = storage_dir(g_get_user_cache_dir());
        m_web.session = webkit_network_session_new(data.c_str(), cache.c_str());
    }
    m_web.content = webkit_user_content_manager_new();
    m_scheme.register_on(m_web.context);
    if (m_automation) set_up_automation();

    // The shell's own operations and the bootstrap come first; then each service in order.
    add_app_queries(m_bridge, m_context);
    add_page_script(m_web.content, page_scripts::bootstrap(m_bridge.token()));
    for (const ShellService& service : m_services.services()) {
        if (!service.page_script.empty()) add_page_script(m_web.content, service.page_script);
        if (!service.setup) continue;
        if (auto ok = service.setup(*this); !ok) {
            std::cerr << "error while running the application: " << service.name << ": "
                      << ok.error() << "\n";
            m_exit_status = 101;
            g_application_quit(G_APPLICATION(m_app));
            return;
        }
    }
}

nlohmann::json Shell::updater_config() const {
    const std::lock_guard lock(m_updater_mutex);
    return m_updater_override.value_or(m_context.config.updater);
}

void Shell::handle_command_line(GApplicationCommandLine* command_line) {
    if (m_options.test_build) {
        GVariantDict* options = g_application_command_line_get_options_dict(command_line);
        const char* value = nullptr;
        if (g_variant_dict_lookup(options, "service-url", "&s", &value)) {
            m_forwarder.set_service_url(value);
        }
        if (g_variant_dict_lookup(options, "updater-config", "&s", &value)) {
            auto config = nlohmann::json::parse(value, nullptr, false);
            if (config.is_object()) {
                const std::lock_guard lock(m_updater_mutex);
                m_updater_override = std::move(config);
            }
        }
    }
    ensure_main_window();

    int argc = 0;
    g_auto(GStrv) argv = g_application_command_line_get_arguments(command_line, &argc);
    std::vector<std::string> texts;
    for (int i = 1; i < argc; ++i) {
        if (g_str_has_prefix(argv[i], "-")) continue;  // options, never URLs
        texts.emplace_back(argv[i]);
    }
    // Only a launch that brought texts to open is a delivery; a plain launch is not.
    if (!texts.empty()) m_deep_links.deliver(texts, m_bridge.events());
}

void Shell::ensure_main_window() {
    if (m_exit_status != 0 || m_main_window != nullptr) return;
    const WindowSpec& window_spec = m_context.config.windows.front();
    m_main_window = create_main_window(m_app, window_spec, m_web, m_automation);
    g_object_add_weak_pointer(G_OBJECT(m_main_window), reinterpret_cast<gpointer*>(&m_main_window));
    WebKitWebView* view = web_view_of(m_main_window);
    m_bridge.attach(view, window_spec.label);
    install_navigation_policy(
        view, [this](const std::string& uri) { m_deep_links.deliver({uri}, m_bridge.events()); });
}

void Shell::set_up_automation() {
    webkit_web_context_set_automation_allowed(m_web.context, TRUE);
    g_signal_connect(
        m_web.context, "automation-started",
        G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
            auto* self = static_cast<Shell*>(data);
            WebKitApplicationInfo* info = webkit_application_info_new();
            webkit_application_info_set_name(info, self->m_context.config.product_name.c_str());
            const auto& v = self->m_context.product.version;
            webkit_application_info_set_version(info, static_cast<guint64>(v.major),
                                                static_cast<guint64>(v.minor),
                                                static_cast<guint64>(v.patch));
            webkit_automation_session_set_application_info(session, info);
            webkit_application_info_unref(info);
            // WebDriver drives the one main window rather than opening views of its own.
            g_signal_connect(session, "create-web-view",
                             G_CALLBACK(+[](WebKitAutomationSession*, gpointer inner) {
                                 auto* shell = static_cast<Shell*>(inner);
                                 shell->ensure_main_window();
                                 return shell->main_view();
                             }),
                             self);
        }),
        this);
}

}  // namespace quorvane::shell
