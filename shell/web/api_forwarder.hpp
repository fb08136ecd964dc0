// Forwards the Client UI's "/api/..." requests from the private scheme to the News-agent
// service, so pages use the same relative paths in the window as in a browser. Bodies stream
// back as they arrive, which the Topic update stream depends on.
#pragma once

#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <string>

#include "glib_helpers.hpp"

namespace quorvane::shell {

class ApiForwarder {
public:
    explicit ApiForwarder(std::string service_url);
    ~ApiForwarder();
    ApiForwarder(const ApiForwarder&) = delete;
    ApiForwarder& operator=(const ApiForwarder&) = delete;

    void set_service_url(std::string service_url);

    // `path_and_query` starts with "/api"; the request is answered asynchronously.
    void forward(WebKitURISchemeRequest* request, const std::string& path_and_query);

private:
    std::string m_service_url;  // without a trailing "/"
    glib::Object<SoupSession> m_session;
};

bool is_api_path(std::string_view path);

}  // namespace quorvane::shell
