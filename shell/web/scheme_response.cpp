/*
 * Finishes a private-scheme request with an answer held whole in memory: the body becomes a memory
 * input stream of known length, and status, content type and headers are set on a WebKit response
 * before it is handed to the request. `finish_with_error_detail` builds a JSON {"detail": message}
 * body and sends it the same way, with the embedded origin allowed by CORS.
 */
#include "scheme_response.hpp"

#include <libsoup/soup.h>

#include <nlohmann/json.hpp>

#include "glib_helpers.hpp"
#include "identity.hpp"

namespace quorvane::shell {

void finish_scheme_request(WebKitURISchemeRequest* request, int status,
                           const std::string& content_type,
                           const std::vector<std::pair<std::string, std::string>>& headers,
                           std::vector<std::uint8_t> body) {
    // The length is read before `body` is moved into the bytes below.
    const auto size = static_cast<gint64>(body.size());
    const glib::Bytes bytes = glib::take_bytes(std::move(body));
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes.get());

    g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    // The loader takes the type from here; page scripts see only the header below.
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : headers) {
        soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
    }
    // Page scripts read the type from the headers, not from the response's own content type.
    soup_message_headers_replace(soup_headers, "Content-Type", content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, soup_headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
}

void finish_with_error_detail(WebKitURISchemeRequest* request, int status,
                              const std::string& message) {
    // An indent of -1 gives compact output, and the replace handler substitutes invalid UTF-8 in
    // `message` rather than throwing, so an error answer can still be built from any text.
    const std::string text = nlohmann::json{{"detail", message}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
    finish_scheme_request(request, status, "application/json",
                          {{"Access-Control-Allow-Origin", std::string(k_origin)}},
                          std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace quorvane::shell
