// Small helpers shared by the HTTP handlers: JSON replies, error bodies, path and query values.
#pragma once

#include <httplib.h>

#include <optional>
#include <string>

#include "error.hpp"
#include "topics.hpp"

namespace quorvane::local_service {

// Sets `body` as the reply, sent as it is: the library would otherwise compress every text
// body, with Brotli at its slowest quality when the client accepts it, which took seconds for a
// large feed and saves nothing on a loopback connection.
void send_body(httplib::Response& res, std::string body, const std::string& content_type);

void send_json(httplib::Response& res, int status, const Json& body);

// Replies with the error's status and an `ErrorBody` {detail}.
void send_error(httplib::Response& res, const Error& error);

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
