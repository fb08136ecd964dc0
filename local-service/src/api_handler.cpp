/*
 * Wraps an API handler so that each request opens its own database connection, starts a
 * transaction in the given mode, and resolves the caller from the bearer token. The handler then
 * runs with a Call that bundles the three. The transaction commits only after the handler returns
 * a Reply. After the commit, after_commit runs, and then the reply's json_text, its body or its
 * bare status is sent.
 */
#include "api_handler.hpp"

namespace quorvane::local_service {

Result<User> authenticate(Database& db, const httplib::Request& req) {
    const auto token = bearer_token(req);
    if (!token) return fail(401, "Not authenticated");
    auto user = user_for_token(db, *token);
    if (!user) return fail(401, "Invalid or expired token");
    return *user;
}

httplib::Server::Handler api(Services& services, TxMode mode, ApiHandler handler) {
    return [&services, mode, handler = std::move(handler)](const httplib::Request& req,
                                                           httplib::Response& res) {
        auto db = Database::open(services.config.database);
        Transaction tx(db, mode);
        const auto user = authenticate(db, req);
        // Returning here, or on a handler error below, skips tx.commit(), so the transaction is
        // left uncommitted.
        if (!user) return send_error(res, user.error());
        Call call{db, *user, req};
        auto reply = handler(call);
        if (!reply) return send_error(res, reply.error());
        tx.commit();
        if (reply->after_commit) reply->after_commit();
        if (reply->json_text) {
            res.status = reply->status;
            send_body(res, std::move(*reply->json_text), "application/json");
        } else if (reply->body) {
            send_json(res, reply->status, *reply->body);
        } else {
            res.status = reply->status;
        }
    };
}

}  // namespace quorvane::local_service
