// Requests go through libsoup with the system's TLS database; certificates are always
// verified, since libsoup refuses an untrusted peer unless someone accepts it explicitly.
// Redirects are followed here rather than by libsoup, so that none leaves https.
#include "http.hpp"

#include <strings.h>

#include <algorithm>

namespace quorvane::update {
namespace {

constexpr const char* k_user_agent = "quorvane-updater/" QUORVANE_VERSION;
constexpr int k_max_redirects = 10;

UpdateError transport(std::string text) { return {UpdateError::Kind::Transport, std::move(text)}; }

tl::expected<glib::Object<SoupSession>, UpdateError> make_session(const RequestSettings& settings) {
    glib::Object<SoupSession> session{
        soup_session_new_with_options("user-agent", k_user_agent, nullptr)};
    // libsoup's timeout bounds each read and write, which makes it the idle limit too.
    auto timeout = settings.idle_timeout;
    if (settings.timeout) timeout = std::min(timeout, *settings.timeout);
    soup_session_set_timeout(session.get(), static_cast<guint>(timeout.count()));
    if (settings.tls_ca_file) {
        GError* raw = nullptr;
        glib::Object<GTlsDatabase> trusted{
            g_tls_file_database_new(settings.tls_ca_file->c_str(), &raw)};
        if (!trusted)
            return tl::unexpected(transport("invalid CA file: " + glib::take_error_text(raw)));
        soup_session_set_tls_database(session.get(), trusted.get());
    }
    if (settings.proxy) {
        GError* raw = nullptr;
        if (!g_uri_is_valid(settings.proxy->c_str(), G_URI_FLAGS_NONE, &raw))
            return tl::unexpected(transport("invalid proxy URL: " + glib::take_error_text(raw)));
        // The proxy carries every scheme, so no host is exempt.
        glib::Object<GProxyResolver> resolver{
            g_simple_proxy_resolver_new(settings.proxy->c_str(), nullptr)};
        soup_session_set_proxy_resolver(session.get(), resolver.get());
    }
    return session;
}

}  // namespace

tl::expected<HttpExchange, UpdateError> prepare_get(const RequestSettings& settings,
                                                    const std::string& url, const char* accept,
                                                    bool https_only) {
    GError* raw = nullptr;
    g_autoptr(GUri) uri =
        g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), &raw);
    if (!uri)
        return tl::unexpected(UpdateError{UpdateError::Kind::BadUrl, glib::take_error_text(raw)});
    std::string_view scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    if ((scheme != "http" && scheme != "https") || !host || !*host)
        return tl::unexpected(UpdateError{UpdateError::Kind::BadUrl,
                                          "URL is not an absolute http or https URL: " + url});
    if (https_only && scheme != "https")
        return tl::unexpected(
            UpdateError{UpdateError::Kind::BadUrl, "the package URL must use `https`: " + url});

    auto session = make_session(settings);
    if (!session) return tl::unexpected(session.error());

    HttpExchange response;
    response.url = url;
    response.https_only = https_only;
    response.rate_window = settings.rate_window;
    response.min_bytes_per_window = settings.min_bytes_per_window;
    response.session = std::move(*session);
    response.message.reset(soup_message_new_from_uri(SOUP_METHOD_GET, uri));
    soup_message_add_flags(response.message.get(), SOUP_MESSAGE_NO_REDIRECT);
    SoupMessageHeaders* headers = soup_message_get_request_headers(response.message.get());
    bool has_accept = false;
    for (const auto& [name, value] : settings.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
        has_accept = has_accept || strcasecmp(name.c_str(), "Accept") == 0;
    }
    if (!has_accept) soup_message_headers_replace(headers, "Accept", accept);
    return response;
}

tl::expected<void, UpdateError> HttpExchange::send() {
    for (int hops = 0;; ++hops) {
        GError* raw = nullptr;
        body.reset(soup_session_send(session.get(), message.get(), nullptr, &raw));
        if (!body)
            return tl::unexpected(transport("error sending request for url (" + url +
                                            "): " + glib::take_error_text(raw)));
        status = soup_message_get_status(message.get());
        if (!SOUP_STATUS_IS_REDIRECTION(status)) break;
        const char* location = soup_message_headers_get_one(
            soup_message_get_response_headers(message.get()), "Location");
        if (!location) break;
        auto refused = [&](const std::string& why) {
            return tl::unexpected(
                transport("error following redirect for url (" + url + "): " + why));
        };
        if (hops == k_max_redirects) return refused("too many redirects");
        g_autoptr(GUri) next =
            g_uri_parse_relative(soup_message_get_uri(message.get()), location,
                                 static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
        std::string_view from = g_uri_get_scheme(soup_message_get_uri(message.get()));
        std::string_view to = next ? g_uri_get_scheme(next) : "";
        if (!next || (to != "https" && (from == "https" || https_only)) ||
            (to != "https" && to != "http"))
            return refused("a redirect from " + std::string(from) + " to " + location +
                           " is refused; updates travel over https only");
        glib::Object<SoupMessage> hop{soup_message_new_from_uri(SOUP_METHOD_GET, next)};
        soup_message_add_flags(hop.get(), SOUP_MESSAGE_NO_REDIRECT);
        soup_message_headers_foreach(
            soup_message_get_request_headers(message.get()),
            [](const char* name, const char* value, gpointer headers) {
                soup_message_headers_append(static_cast<SoupMessageHeaders*>(headers), name, value);
            },
            soup_message_get_request_headers(hop.get()));
        // The previous answer's body is not wanted; closing it frees the connection.
        g_input_stream_close(body.get(), nullptr, nullptr);
        message = std::move(hop);
        g_autofree char* text = g_uri_to_string(next);
        url = text;
    }
    const char* phrase = soup_message_get_reason_phrase(message.get());
    reason = phrase ? phrase : "";
    SoupMessageHeaders* answer = soup_message_get_response_headers(message.get());
    if (const char* length = soup_message_headers_get_one(answer, "Content-Length"))
        content_length = length;
    window_start = std::chrono::steady_clock::now();
    window_bytes = 0;
    return {};
}

tl::expected<std::size_t, UpdateError> HttpExchange::read(void* buffer, std::size_t size) {
    GError* raw = nullptr;
    gssize n = g_input_stream_read(body.get(), buffer, size, nullptr, &raw);
    if (n < 0)
        return tl::unexpected(transport("error reading response body for url (" + url +
                                        "): " + glib::take_error_text(raw)));
    // Each read returns as soon as anything arrives, so a trickle is noticed within a window
    // and one read (the idle limit bounds that).
    window_bytes += static_cast<std::uint64_t>(n);
    auto now = std::chrono::steady_clock::now();
    if (n > 0 && now - window_start >= rate_window) {
        if (window_bytes < min_bytes_per_window)
            return tl::unexpected(transport(
                "error reading response body for url (" + url + "): less than " +
                std::to_string(min_bytes_per_window) + " bytes arrived in " +
                std::to_string(
                    std::chrono::duration_cast<std::chrono::seconds>(rate_window).count()) +
                " s"));
        window_start = now;
        window_bytes = 0;
    }
    return static_cast<std::size_t>(n);
}

tl::expected<std::string, UpdateError> HttpExchange::read_all(std::size_t limit) {
    std::string text;
    char buffer[16384];
    for (;;) {
        auto n = read(buffer, sizeof buffer);
        if (!n) return tl::unexpected(n.error());
        if (*n == 0) return text;
        if (text.size() + *n > limit)
            return tl::unexpected(transport("error reading response body for url (" + url +
                                            "): longer than " + std::to_string(limit) + " bytes"));
        text.append(buffer, *n);
    }
}

}  // namespace quorvane::update
