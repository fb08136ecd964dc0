// The frame of every authenticated API request: a connection of its own, the caller checked
// against the stored token hashes, and one transaction that commits only when the handler
// succeeds. Work that must follow the commit (starting an agent run, closing streams of
// deleted Topics) goes in `after_commit`.
#pragma once

#include <functional>

#include "accounts.hpp"
#include "http_util.hpp"
#include "services.hpp"

namespace quorvane::local_service {

struct Reply {
    int status = 200;
    std::optional<Json> body;
    std::function<void()> after_commit;
    // A body already written as JSON text, sent instead of `body`.
    std::optional<std::string> json_text;
};

struct Call {
    Database& db;
    const User& user;
    const httplib::Request& req;
};

using ApiHandler = std::function<Result<Reply>(Call&)>;

// The user that the request's bearer token belongs to.
Result<User> authenticate(Database& db, const httplib::Request& req);

httplib::Server::Handler api(Services& services, TxMode mode, ApiHandler handler);

}  // namespace quorvane::local_service
