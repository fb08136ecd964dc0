#include "app_scheme.hpp"

#include "asset_paths.hpp"
#include "asset_response.hpp"
#include "identity.hpp"
#include "scheme_response.hpp"

namespace quorvane::shell {

void AppScheme::register_on(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(
        context, "app",
        [](WebKitURISchemeRequest* request, gpointer self) {
            // WebKit calls this from its own C code: nothing may unwind into it. Every way out
            // of `handle` that finishes the request is the last thing it does, so a throw
            // leaves the request unfinished, and it is finished here.
            try {
                static_cast<AppScheme*>(self)->handle(request);
            } catch (const std::exception& error) {
                g_printerr("quorvane: serving %s failed: %s\n",
                           webkit_uri_scheme_request_get_uri(request), error.what());
                finish_with_error_detail(request, 500, "The file could not be served");
            }
        },
        this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
}

void AppScheme::handle(WebKitURISchemeRequest* request) {
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    const std::string path = assets::request_path(uri, k_origin);
    if (is_api_path(path)) {
        // The query travels on to the service; only the fragment stays behind.
        std::string path_and_query = uri.substr(k_origin.size());
        path_and_query = path_and_query.substr(0, path_and_query.find('#'));
        m_forwarder.forward(request, path_and_query);
        return;
    }
    auto answer = assets::respond_with_asset(m_store, uri, k_origin);
    finish_scheme_request(request, answer.status, answer.content_type, answer.headers,
                          std::move(answer.body));
}

}  // namespace quorvane::shell
