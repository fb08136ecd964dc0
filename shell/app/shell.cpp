#include "shell.hpp"

#include <quorvane/update/flow.hpp>

#include "app_menu.hpp"
#include "bridge_table.hpp"
#include "identity.hpp"
#include "navigation_policy.hpp"
#include "notifications.hpp"
#include "page_scripts.hpp"
#include "window_conventions.hpp"

namespace quorvane::shell {
namespace {

// The page's event for a clicked notification; its payload is the Topic's id.
constexpr std::string_view k_show_topic_event = "show-topic";

std::string storage_dir(const char* base) {
    g_autofree char* dir = g_build_filename(base, k_app_id.data(), nullptr);
    return dir;
}

// Our pages only, and only their top frame: a page of another origin or a frame never gets the
// bridge. WebKit matches the pattern on scheme, host and path, a private scheme included.
void add_page_script(WebKitUserContentManager* content, std::string_view source,
                     const char* world = nullptr) {
    static const std::string k_own_pages = std::string(k_origin) + "/*";
    const char* const allow_list[] = {k_own_pages.c_str(), nullptr};
    // WebKit's pattern also matches the origin with another letter case, a port or a user name
    // ("app://evil@localhost/"): each script checks the page's exact address itself.
    const std::string text = "if (location.href.startsWith(\"" + std::string(k_origin) +
                             "/\")) {\n" + std::string(source) + "\n}\n";
    const auto frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
    const auto time = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
    // The pages' own world has no name: WebKit's constructor for a named world refuses none.
    g_autoptr(WebKitUserScript) script =
        world != nullptr ? webkit_user_script_new_for_world(text.c_str(), frames, time, world,
                                                            allow_list, nullptr)
                         : webkit_user_script_new(text.c_str(), frames, time, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, script);
}

}  // namespace

Shell::Shell(AppContext context, std::vector<std::string_view> page_scripts,
             MenuEventHandler on_menu_event, ShellOptions options)
    : m_context(std::move(context)),
      m_page_scripts(std::move(page_scripts)),
      m_on_menu_event(std::move(on_menu_event)),
      m_options(options),
      // The primary instance sees every later launch's arguments as written, so a second
      // launch with a URL hands it over, and texts that are not URLs can be told apart.
      m_app(gtk_application_new(m_context.config.identifier.c_str(),
                                G_APPLICATION_HANDLES_COMMAND_LINE)),
      m_forwarder(m_context.config.service_url),
      m_scheme(m_context.assets, m_forwarder),
      m_bridge(bridge_table({m_context, m_app.get(), m_events, m_deep_links, m_forwarder}),
               m_events),
      m_update_handle(std::make_shared<UpdateHandle>(*this)) {
    if (m_options.test_build) {
        g_application_add_main_option(G_APPLICATION(m_app.get()), "automation", 0,
                                      G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE,
                                      "Allow WebDriver to drive the window", nullptr);
        // Tests run their own servers on ports chosen at run time.
        g_application_add_main_option(G_APPLICATION(m_app.get()), "service-url", 0,
                                      G_OPTION_FLAG_NONE, G_OPTION_ARG_STRING,
                                      "Forward /api to this service", "URL");
        g_application_add_main_option(G_APPLICATION(m_app.get()), "updater-config", 0,
                                      G_OPTION_FLAG_NONE, G_OPTION_ARG_STRING,
                                      "Replace the updater configuration", "JSON");
        glib::connect<int(GApplication*, GVariantDict*)>(
            m_app.get(), "handle-local-options", [this](GApplication*, GVariantDict* local) {
                m_automation = g_variant_dict_contains(local, "automation");
                return -1;
            });
    }

    glib::connect<void(GApplication*)>(m_app.get(), "startup",
                                       [this](GApplication*) { startup(); });
    glib::connect<void(GApplication*)>(m_app.get(), "activate",
                                       [this](GApplication*) { ensure_main_window(); });
    glib::connect<int(GApplication*, GApplicationCommandLine*)>(
        m_app.get(), "command-line", [this](GApplication*, GApplicationCommandLine* command_line) {
            handle_command_line(command_line);
            return 0;
        });
}

Shell::~Shell() = default;

int Shell::run(int argc, char** argv) {
    m_running = true;
    const int status = g_application_run(G_APPLICATION(m_app.get()), argc, argv);
    m_running = false;
    return status;
}

WebKitWebView* Shell::main_view() const {
    return m_main_window != nullptr ? web_view_of(m_main_window) : nullptr;
}

void Shell::quit_for_restart() {
    m_restart_requested = true;
    g_application_quit(G_APPLICATION(m_app.get()));
}

void Shell::startup() {
    // A click on one of our notifications: the window comes forward and its page shows the Topic.
    install_show_topic_action(m_app.get(), [this](const std::string& topic_id) {
        ensure_main_window();
        gtk_window_present(m_main_window);
        m_events.emit(k_show_topic_event, topic_id, std::string(k_main_window));
    });
    install_app_menu(
        m_app.get(), m_context.config.product_name,
        MenuHooks{
            .on_menu_event = [this](const std::string& id) { m_on_menu_event(*this, id); },
            .focused_web_view = [this]() -> GtkWidget* {
                WebKitWebView* view = main_view();
                if (view == nullptr) return nullptr;
                return GTK_WIDGET(editing_target(m_main_window, view));
            },
        });

    m_web.context.reset(webkit_web_context_new());
    if (m_automation) {
        // WebDriver sessions keep no website data of their own.
        m_web.session.reset(webkit_network_session_new_ephemeral());
    } else {
        // Keyed by the application identifier, not the binary's name, so that renaming or
        // updating the program keeps the stored sign-in.
        const auto data = storage_dir(g_get_user_data_dir());
        const auto cache = storage_dir(g_get_user_cache_dir());
        m_web.session.reset(webkit_network_session_new(data.c_str(), cache.c_str()));
    }
    m_web.content.reset(webkit_user_content_manager_new());
    m_scheme.register_on(m_web.context.get());
    if (m_automation) set_up_automation();

    // The bridge's two ends come first: the other page scripts call into them.
    add_page_script(m_web.content.get(), page_scripts::channel(m_bridge.token()), k_bridge_world);
    add_page_script(m_web.content.get(), page_scripts::k_bootstrap);
    for (const std::string_view script : m_page_scripts) {
        add_page_script(m_web.content.get(), script);
    }
    update::remove_update_leftovers_later(m_update_handle);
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
    if (!texts.empty()) m_deep_links.deliver(texts, m_events);
}

void Shell::ensure_main_window() {
    if (m_main_window != nullptr) return;
    const WindowSpec& window_spec = m_context.config.windows.front();
    m_main_window = create_main_window(m_app.get(), window_spec, m_web, m_automation);
    g_object_add_weak_pointer(G_OBJECT(m_main_window), reinterpret_cast<gpointer*>(&m_main_window));
    WebKitWebView* view = web_view_of(m_main_window);
    m_bridge.attach(view, window_spec.label);
    install_navigation_policy(
        view, [this](const std::string& uri) { m_deep_links.deliver({uri}, m_events); });
}

void Shell::set_up_automation() {
    webkit_web_context_set_automation_allowed(m_web.context.get(), TRUE);
    glib::connect<void(WebKitWebContext*, WebKitAutomationSession*)>(
        m_web.context.get(), "automation-started",
        [this](WebKitWebContext*, WebKitAutomationSession* session) {
            g_autoptr(WebKitApplicationInfo) info = webkit_application_info_new();
            webkit_application_info_set_name(info, m_context.config.product_name.c_str());
            const auto& v = m_context.product.version;
            webkit_application_info_set_version(info, static_cast<guint64>(v.major),
                                                static_cast<guint64>(v.minor),
                                                static_cast<guint64>(v.patch));
            webkit_automation_session_set_application_info(session, info);
            // WebDriver drives the one main window rather than opening views of its own.
            glib::connect<WebKitWebView*(WebKitAutomationSession*)>(
                session, "create-web-view", [this](WebKitAutomationSession*) {
                    ensure_main_window();
                    return main_view();
                });
        });
}

}  // namespace quorvane::shell
