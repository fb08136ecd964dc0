// Small helpers shared by the HTTP handlers: JSON replies, error bodies, request bodies and
// path and query values.
#pragma once

#include <httplib.h>

#include <optional>
#include <string>

#include "error.hpp"
#include "topics.hpp"

namespace quorvane::local_service {

void send_json(httplib::Response& res, int status, const Json& body);

// Replies with the error's status and an `ErrorBody` {detail}.
void send_error(httplib::Response& res, const Error& error);

// The body as a JSON object, or 422 when it is malformed or not an object.
Result<Json> json_object_body(const httplib::Request& req);

// A JSON integer that fits an id; 422 naming the member otherwise.
Result<std::int64_t> integer_value(const Json& value, std::string_view name);

// An optional integer member (absent and null alike give none); 422 for any other type.
Result<std::optional<std::int64_t>> optional_integer(const Json& object, const char* name);

// A required text member; 422 when absent, not a string, or blank.
Result<std::string> required_text(const Json& object, const char* name);

// A non-negative integer from the query, or the fallback when absent; 422 otherwise.
Result<std::int64_t> query_count(const httplib::Request& req, const char* name,
                                 std::int64_t fallback);

// The Topic id of the route's first capture; none when it does not fit an id.
std::optional<TopicId> route_id(const httplib::Request& req);

// The token of an "Authorization: Bearer …" header.
std::optional<std::string> bearer_token(const httplib::Request& req);

// Percent-encodes everything but the unreserved characters, for query values.
std::string url_encode(std::string_view text);

std::string html_escape(std::string_view text);

}  // namespace quorvane::local_service
