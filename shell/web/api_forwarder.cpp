#include "api_forwarder.hpp"

#include <gio/gunixinputstream.h>
#include <gio/gunixoutputstream.h>
#include <glib-unix.h>

#include <array>
#include <memory>
#include <optional>

#include "glib_helpers.hpp"
#include "identity.hpp"
#include "scheme_response.hpp"

namespace quorvane::shell {
namespace {

// Headers that describe one hop, not the message; libsoup sets its own for the upstream hop.
bool is_hop_header(const char* name) {
    static constexpr std::array k_hop = {
        "Host",           "Connection", "Keep-Alive",       "Transfer-Encoding",
        "Content-Length", "Upgrade",    "Proxy-Connection", "TE",
        "Trailer"};
    for (const char* hop : k_hop) {
        if (g_ascii_strcasecmp(hop, name) == 0) return true;
    }
    return false;
}

// A response that a page has named, registered under its name until it ends.
struct NamedStream {
    std::string name;
    glib::Object<GCancellable> cancellable;
    std::weak_ptr<ApiForwarder::OpenStreams> streams;

    NamedStream copy() const { return {name, glib::ref(cancellable.get()), streams}; }

    // Forgets the stream once it has ended, unless its name has been taken by a newer one.
    void forget() const {
        const auto open = streams.lock();
        if (!open) return;
        const auto found = open->find(name);
        if (found != open->end() && found->second.get() == cancellable.get()) open->erase(found);
    }
};

// One forwarded request; owns its references until the answer has been handed to WebKit.
struct Exchange {
    glib::Object<WebKitURISchemeRequest> request;
    glib::Object<SoupMessage> message;
    glib::Object<SoupSession> session;
    std::optional<NamedStream> stream;

    GCancellable* cancellable() const { return stream ? stream->cancellable.get() : nullptr; }
    void forget_stream() const {
        if (stream) stream->forget();
    }
};

// The body of a named stream goes to the page through a pipe that the forwarder fills, so that
// cancelling the relay ends what the page reads and closes the body, and with it the upstream
// connection; a body handed to WebKit directly could not be ended from here.
glib::Object<GInputStream> relayed_body(const NamedStream& stream, GInputStream* body) {
    int fds[2];
    g_autoptr(GError) error = nullptr;
    if (!g_unix_open_pipe(fds, FD_CLOEXEC, &error)) {
        g_printerr("quorvane: the stream %s is passed on without its relay: %s\n",
                   stream.name.c_str(), error->message);
        stream.forget();
        return glib::ref(body);
    }
    g_unix_set_fd_nonblocking(fds[0], TRUE, nullptr);
    g_unix_set_fd_nonblocking(fds[1], TRUE, nullptr);
    glib::Object<GInputStream> page_end(g_unix_input_stream_new(fds[0], TRUE));
    g_autoptr(GOutputStream) relay_end = g_unix_output_stream_new(fds[1], TRUE);
    // A new page load makes WebKit drop what it reads: the relay ends with it, at once rather
    // than when the service next writes.
    g_object_weak_ref(
        G_OBJECT(page_end.get()),
        [](gpointer data, GObject*) {
            const std::unique_ptr<NamedStream> dropped(static_cast<NamedStream*>(data));
            g_cancellable_cancel(dropped->cancellable.get());
        },
        new NamedStream(stream.copy()));
    const auto ready =
        glib::on_ready([stream = stream.copy()](GObject* source, GAsyncResult* result) {
            // A cancel or a page that has gone ends the relay; both ends are closed either way.
            g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, nullptr);
            stream.forget();
        });
    g_output_stream_splice_async(
        relay_end, body,
        static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                              G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
        G_PRIORITY_DEFAULT, stream.cancellable.get(), ready.callback, ready.data);
    return page_end;
}

void on_sent(const Exchange& exchange, GObject* source, GAsyncResult* result) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GInputStream) body = soup_session_send_finish(SOUP_SESSION(source), result, &error);
    if (body == nullptr) {
        exchange.forget_stream();
        finish_with_error_detail(
            exchange.request.get(), 502,
            "The News-agent service cannot be reached: " + glib::error_text(error));
        return;
    }

    // The body goes to the page as a stream: pieces arrive as the service sends them.
    const glib::Object<GInputStream> page_body =
        exchange.stream ? relayed_body(*exchange.stream, body) : glib::ref(body);
    g_autoptr(WebKitURISchemeResponse) response =
        webkit_uri_scheme_response_new(page_body.get(), -1);
    webkit_uri_scheme_response_set_status(response, soup_message_get_status(exchange.message.get()),
                                          soup_message_get_reason_phrase(exchange.message.get()));
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter,
                                   soup_message_get_response_headers(exchange.message.get()));
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
        // libsoup has already decoded any content coding, so the coding header must go too.
        if (!is_hop_header(name) && g_ascii_strcasecmp(name, "Content-Encoding") != 0) {
            soup_message_headers_append(headers, name, value);
        }
    }
    soup_message_headers_replace(headers, "Access-Control-Allow-Origin", k_origin.data());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(exchange.request.get(), response);
}

void send(Exchange exchange) {
    SoupSession* session = exchange.session.get();
    SoupMessage* message = exchange.message.get();
    GCancellable* cancellable = exchange.cancellable();
    const auto ready =
        glib::on_ready([exchange = std::move(exchange)](GObject* source, GAsyncResult* result) {
            on_sent(exchange, source, result);
        });
    soup_session_send_async(session, message, G_PRIORITY_DEFAULT, cancellable, ready.callback,
                            ready.data);
}

void on_body_read(Exchange exchange, GObject* source, GAsyncResult* result) {
    g_autoptr(GError) error = nullptr;
    auto* sink = G_MEMORY_OUTPUT_STREAM(source);
    if (g_output_stream_splice_finish(G_OUTPUT_STREAM(sink), result, &error) < 0) {
        exchange.forget_stream();
        finish_with_error_detail(exchange.request.get(), 400,
                                 "The request body could not be read: " + glib::error_text(error));
        return;
    }
    g_autoptr(GBytes) bytes = g_memory_output_stream_steal_as_bytes(sink);
    soup_message_set_request_body_from_bytes(exchange.message.get(), nullptr, bytes);
    send(std::move(exchange));
}

}  // namespace

void ApiForwarder::close_stream(const std::string& name) {
    const auto found = m_streams->find(name);
    if (found == m_streams->end()) return;
    const glib::Object<GCancellable> cancellable = std::move(found->second);
    m_streams->erase(found);
    g_cancellable_cancel(cancellable.get());
}

bool is_api_path(std::string_view path) { return path == "/api" || path.starts_with("/api/"); }

ApiForwarder::ApiForwarder(std::string service_url)
    : m_service_url(std::move(service_url)),
      // Update streams stay open for as long as a Topic page is shown, so the per-host limit
      // must leave room for ordinary requests beside several of them.
      m_session(soup_session_new_with_options("max-conns", 64, "max-conns-per-host", 32, "timeout",
                                              0, "idle-timeout", 60, nullptr)) {
    set_service_url(std::move(m_service_url));
}

void ApiForwarder::set_service_url(std::string service_url) {
    m_service_url = std::move(service_url);
    while (m_service_url.ends_with('/')) m_service_url.pop_back();
}

ApiForwarder::~ApiForwarder() { soup_session_abort(m_session.get()); }

void ApiForwarder::forward(WebKitURISchemeRequest* request, const std::string& path_and_query) {
    // The web process is untrusted: only a page of the embedded origin may use the service
    // through the shell, not one the window was navigated to elsewhere.
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    const char* view_uri = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
    if (view_uri == nullptr || !is_embedded_origin(view_uri)) {
        finish_with_error_detail(request, 403,
                                 "Only the application's own pages may call the service");
        return;
    }

    const std::string url = m_service_url + path_and_query;
    SoupMessage* message =
        soup_message_new(webkit_uri_scheme_request_get_http_method(request), url.c_str());
    if (message == nullptr) {
        finish_with_error_detail(request, 502, "The service address is not a valid URL: " + url);
        return;
    }
    Exchange exchange{glib::ref(request), glib::Object<SoupMessage>(message),
                      glib::ref(m_session.get()), std::nullopt};
    SoupMessageHeaders* out = soup_message_get_request_headers(message);
    if (SoupMessageHeaders* in = webkit_uri_scheme_request_get_http_headers(request)) {
        SoupMessageHeadersIter iter;
        soup_message_headers_iter_init(&iter, in);
        const char* name = nullptr;
        const char* value = nullptr;
        while (soup_message_headers_iter_next(&iter, &name, &value)) {
            if (g_ascii_strcasecmp(name, k_stream_header.data()) == 0) {
                exchange.stream =
                    NamedStream{value, glib::Object<GCancellable>(g_cancellable_new()), m_streams};
                (*m_streams)[value] = glib::ref(exchange.stream->cancellable.get());
            } else if (!is_hop_header(name)) {
                soup_message_headers_append(out, name, value);
            }
        }
    }

    g_autoptr(GInputStream) body = webkit_uri_scheme_request_get_http_body(request);
    if (body == nullptr) {
        send(std::move(exchange));
        return;
    }
    g_autoptr(GOutputStream) sink = g_memory_output_stream_new_resizable();
    const auto ready = glib::on_ready(
        [exchange = std::move(exchange)](GObject* source, GAsyncResult* result) mutable {
            on_body_read(std::move(exchange), source, result);
        });
    g_output_stream_splice_async(
        sink, body,
        static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                              G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
        G_PRIORITY_DEFAULT, nullptr, ready.callback, ready.data);
}

}  // namespace quorvane::shell
