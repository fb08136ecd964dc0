#include "http_util.hpp"

#include <charconv>
#include <limits>

namespace quorvane::local_service {
namespace {

std::optional<std::int64_t> parse_int(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

void send_json(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

void send_error(httplib::Response& res, const Error& error) {
    send_json(res, error.status, Json{{"detail", error.detail}});
}

Result<Json> json_object_body(const httplib::Request& req) {
    auto body = Json::parse(req.body, nullptr, false);
    if (body.is_discarded()) return unprocessable("Malformed JSON body");
    if (!body.is_object()) return unprocessable("The body must be a JSON object");
    return body;
}

Result<std::int64_t> integer_value(const Json& value, std::string_view name) {
    const bool fits = value.is_number_integer() &&
                      (!value.is_number_unsigned() ||
                       value.get<std::uint64_t>() <=
                           static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    if (!fits) return unprocessable(std::string(name) + " must hold integers");
    return value.get<std::int64_t>();
}

Result<std::optional<std::int64_t>> optional_integer(const Json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || found->is_null()) return std::optional<std::int64_t>{};
    return integer_value(*found, name).map([](auto id) { return std::optional<std::int64_t>{id}; });
}

Result<std::string> required_text(const Json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string()) {
        return unprocessable(std::string(name) + " must be a string");
    }
    auto text = found->get<std::string>();
    if (text.find_first_not_of(" \t\r\n\f\v") == std::string::npos) {
        return unprocessable(std::string(name) + " must not be empty");
    }
    return text;
}

Result<std::int64_t> query_count(const httplib::Request& req, const char* name,
                                 std::int64_t fallback) {
    if (!req.has_param(name)) return fallback;
    const auto value = parse_int(req.get_param_value(name));
    if (!value || *value < 0) {
        return unprocessable(std::string(name) + " must be a non-negative integer");
    }
    return *value;
}

std::optional<TopicId> route_id(const httplib::Request& req) {
    if (req.matches.size() < 2) return std::nullopt;
    return parse_int(req.matches[1].str());
}

std::optional<std::string> bearer_token(const httplib::Request& req) {
    const auto header = req.get_header_value("Authorization");
    constexpr std::string_view scheme = "Bearer ";
    if (header.size() <= scheme.size() || !header.starts_with(scheme)) return std::nullopt;
    return header.substr(scheme.size());
}

std::string url_encode(std::string_view text) {
    constexpr char hex[] = "0123456789ABCDEF";
    std::string result;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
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
