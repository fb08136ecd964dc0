#include "shell.hpp"

#include <iostream>

#include "app_menu.hpp"

namespace quorvane::shell {
namespace {

std::string storage_dir(const char* base) {
    g_autofree char* dir = g_build_filename(base, k_app_id.data(), nullptr);
    return dir;
}

}  // namespace

Shell::Shell(AppContext context, ServiceRegistry services, MenuEventHandler on_menu_event,
             ShellOptions options)
    : m_context(std::move(context)),
      m_services(std::move(services)),
      m_on_menu_event(std::move(on_menu_event)),
      m_options(options),
      m_forwarder(m_context.config.service_url),
      m_scheme(m_context.assets, m_forwarder) {
    auto flags = G_APPLICATION_HANDLES_OPEN;
    // An automated run must not hand its work to a running instance, nor receive others'.
    if (m_options.automation) flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
    m_app = gtk_application_new(m_context.config.identifier.c_str(), flags);
    if (m_options.automation) {
        g_application_add_main_option(G_APPLICATION(m_app), "automation", 0, G_OPTION_FLAG_NONE,
                                      G_OPTION_ARG_NONE, "Allow WebDriver to drive the window",
                                      nullptr);
        // Test builds only: tests run their own service on a port chosen at run time.
        g_application_add_main_option(G_APPLICATION(m_app), "service-url", 0, G_OPTION_FLAG_NONE,
                                      G_OPTION_ARG_STRING, "Forward /api to this service", "URL");
        g_signal_connect(m_app, "handle-local-options",
                         G_CALLBACK(+[](GApplication*, GVariantDict* local_options, gpointer data) {
                             const char* url = nullptr;
                             if (g_variant_dict_lookup(local_options, "service-url", "&s", &url)) {
                                 static_cast<Shell*>(data)->m_forwarder.set_service_url(url);
                             }
                             return -1;  // go on with the default handling
                         }),
                         this);
    }

    g_signal_connect_swapped(m_app, "startup", G_CALLBACK(+[](Shell* self) { self->startup(); }),
                             this);
    g_signal_connect_swapped(m_app, "activate",
                             G_CALLBACK(+[](Shell* self) { self->ensure_main_window(); }), this);
    g_signal_connect(m_app, "open",
                     G_CALLBACK(+[](GApplication*, GFile** files, int count, const char*,
                                    gpointer data) {
                         auto* self = static_cast<Shell*>(data);
                         // A launch that only brings a URL must still show the window.
                         self->ensure_main_window();
                         std::vector<std::string> uris;
                         for (int i = 0; i < count; ++i) {
                             g_autofree char* uri = g_file_get_uri(files[i]);
                             uris.emplace_back(uri);
                         }
                         for (const auto& handler : self->m_open_handlers) handler(uris);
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
    const int status = g_application_run(G_APPLICATION(m_app), argc, argv);
    return m_exit_status != 0 ? m_exit_status : status;
}

WebKitWebView* Shell::main_view() const {
    return m_main_window != nullptr ? web_view_of(m_main_window) : nullptr;
}

void Shell::startup() {
    install_app_menu(m_app, m_context.config.product_name,
                     MenuHooks{
                         .on_menu_event =
                             [this](const std::string& id) { m_on_menu_event(*this, id); },
                         .focused_web_view = [this]() -> GtkWidget* {
                             WebKitWebView* view = main_view();
                             return view != nullptr && gtk_widget_has_focus(GTK_WIDGET(view))
                                        ? GTK_WIDGET(view)
                                        : nullptr;
                         },
                     });

    m_web.context = webkit_web_context_new();
    if (m_options.automation) {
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
    if (m_options.automation) set_up_automation();

    for (const ShellService& service : m_services.services()) {
        if (!service.page_script.empty()) {
            WebKitUserScript* script = webkit_user_script_new(
                service.page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
            webkit_user_content_manager_add_script(m_web.content, script);
            webkit_user_script_unref(script);
        }
        if (service.setup) {
            if (auto ok = service.setup(*this); !ok) {
                std::cerr << "error while running the application: " << service.name << ": "
                          << ok.error() << "\n";
                m_exit_status = 101;
                g_application_quit(G_APPLICATION(m_app));
                return;
            }
        }
    }
}

void Shell::ensure_main_window() {
    if (m_exit_status != 0) return;
    if (m_main_window != nullptr) return;
    m_main_window = create_main_window(m_app, m_context.config.windows.front(), m_web,
                                       m_options.automation);
    g_object_add_weak_pointer(G_OBJECT(m_main_window),
                              reinterpret_cast<gpointer*>(&m_main_window));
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
