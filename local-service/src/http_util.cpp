/*
 * Gives the httplib handlers their reply writers and request readers. send_body hands a non-empty
 * body to the library through a content provider. send_json and send_error build on send_body.
 * query_count, route_id and bearer_token pull values out of a request. url_encode and html_escape
 * escape text for query values and for HTML.
 */
#include "http_util.hpp"

#include <charconv>
#include <memory>

namespace quorvane::local_service {
namespace {

// The whole text must be a base-10 integer that fits in 64 bits. "", " 7", "7a" and "+7" are all
// refused. A leading "-" is accepted, so callers that need a non-negative value check the sign
// themselves.
std::optional<std::int64_t> parse_int(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

void send_body(httplib::Response& res, std::string body, const std::string& content_type) {
    // Only a body handed over in whole is compressed; one given by length through a provider is
    // not. An empty body has no length to give and nothing to compress.
    if (body.empty()) return res.set_content(body, content_type);
    // The provider lambda holds its own shared reference to the text, so the body lives as long as
    // the provider does. Each call writes the slice that the library asks for by offset and
    // length.
    auto shared = std::make_shared<const std::string>(std::move(body));
    res.set_content_provider(
        shared->size(), content_type,
        [shared](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            return sink.write(shared->data() + offset, length);
        });
}

void send_json(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    // The replace handler turns ill-formed UTF-8 in strings into U+FFFD instead of throwing while
    // dumping.
    send_body(res, body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

void send_error(httplib::Response& res, const Error& error) {
    send_json(res, error.status, Json{{"detail", error.detail}});
}

Result<std::int64_t> query_count(const httplib::Request& req, const char* name,
                                 std::int64_t fallback) {
    if (!req.has_param(name)) return fallback;
    const auto value = parse_int(req.get_param_value(name));
    // A negative value is refused with 422, the same as text that is not a number. Only a missing
    // parameter falls back.
    if (!value || *value < 0) {
        return unprocessable(std::string(name) + " must be a non-negative integer");
    }
    return *value;
}

std::optional<TopicId> route_id(const httplib::Request& req) {
    // matches[0] is the whole matched path, so the first capture exists only when there are at
    // least two entries.
    if (req.matches.size() < 2) return std::nullopt;
    return parse_int(req.matches[1].str());
}

std::optional<std::string> bearer_token(const httplib::Request& req) {
    const auto header = req.get_header_value("Authorization");
    constexpr std::string_view scheme = "Bearer ";
    // The scheme is compared case-sensitively. A header holding only "Bearer " gives no token at
    // all, rather than an empty one.
    if (header.size() <= scheme.size() || !header.starts_with(scheme)) return std::nullopt;
    return header.substr(scheme.size());
}

std::string url_encode(std::string_view text) {
    constexpr char hex[] = "0123456789ABCDEF";
    std::string result;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The kept set is the RFC 3986 unreserved characters. Everything else is encoded byte by
        // byte: a space becomes "%20", and the two UTF-8 bytes of "é" become "%C3%A9".
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
            result += c;
        } else {
            result += '%';
            result += hex[byte >> 4];
            result += hex[byte & 15];
        }
    }
    return result;
}

// Escaping both quote characters makes the result usable inside an attribute value quoted either
// way, as well as in element text.
std::string html_escape(std::string_view text) {
    std::string result;
    for (const char c : text) {
        switch (c) {
            case '&':
                result += "&amp;";
                break;
            case '<':
                result += "&lt;";
                break;
            case '>':
                result += "&gt;";
                break;
            case '"':
                result += "&quot;";
                break;
            case '\'':
                result += "&#39;";
                break;
            default:
                result += c;
        }
    }
    return result;
}

}  // namespace quorvane::local_service
