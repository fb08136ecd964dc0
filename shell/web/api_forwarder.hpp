// Forwards the Client UI's "/api/..." requests from the private scheme to the News-agent
// service, so pages use the same relative paths in the window as in a browser. Bodies stream
// back as they arrive, which the Topic update stream depends on.
#pragma once

#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "glib_helpers.hpp"

namespace quorvane::shell {

class ApiForwarder {
public:
    explicit ApiForwarder(std::string service_url);
    ~ApiForwarder();
    ApiForwarder(const ApiForwarder&) = delete;
    ApiForwarder& operator=(const ApiForwarder&) = delete;

    // The request header by which a page names a response that stays open (a Topic's update
    // stream), so that it can end it with `close_stream`; it is not sent on to the service.
    static constexpr std::string_view k_stream_header = "X-Quorvane-Stream";

    void set_service_url(std::string service_url);

    // `path_and_query` starts with "/api"; the request is answered asynchronously.
    void forward(WebKitURISchemeRequest* request, const std::string& path_and_query);

    // Ends the named response: the page's body ends and the connection to the service closes.
    // WebKit does not stop a request of this scheme when the page aborts its fetch, so a page
    // that leaves a stream says so here. Names that are unknown or already ended are ignored.
    void close_stream(const std::string& name);

    // Responses named by pages and not yet ended, each with what cancels it.
    using OpenStreams = std::unordered_map<std::string, glib::Object<GCancellable>>;

private:
    std::string m_service_url;  // without a trailing "/"
    glib::Object<SoupSession> m_session;
    std::shared_ptr<OpenStreams> m_streams = std::make_shared<OpenStreams>();
};

bool is_api_path(std::string_view path);

}  // namespace quorvane::shell
