// The development sign-in: an authorisation page that stands in for Google's (the user only
// confirms), a one-time code sent back to an allowed redirect URI, and the exchange of that
// code for a bearer token at POST /api/auth/google. Nothing here calls out of the machine.
#include <algorithm>

#include "api_handler.hpp"
#include "login_codes.hpp"
#include "request_bodies.hpp"
#include "sign_in_page.hpp"

namespace quorvane::local_service {
namespace {

constexpr const char* k_desktop_callback = "quorvane://auth/callback";
// The marker that the client puts at the start of `state` in the desktop flow.
constexpr std::string_view k_desktop_marker = "app_login";

const Identity k_demo_user{"demo.user@example.com", "Demo User"};

struct AuthorizeRequest {
    std::string client_id;
    std::string redirect_uri;
    std::string response_type;
    std::string scope;
    std::string state;
    std::string login_hint;
    std::string code_challenge;
    std::string code_challenge_method;
};

AuthorizeRequest read_request(const httplib::Request& req) {
    return {req.get_param_value("client_id"),      req.get_param_value("redirect_uri"),
            req.get_param_value("response_type"),  req.get_param_value("scope"),
            req.get_param_value("state"),          req.get_param_value("login_hint"),
            req.get_param_value("code_challenge"), req.get_param_value("code_challenge_method")};
}

// Only the client's own callbacks may receive a code: any other address could be a stranger's.
std::optional<std::string> refusal(const AuthorizeRequest& request, const std::string& app_url) {
    if (request.redirect_uri != app_url + "/auth/callback" &&
        request.redirect_uri != k_desktop_callback) {
        return "The redirect_uri is not registered for this client.";
    }
    if (request.client_id.empty()) return "The request has no client_id.";
    if (request.response_type != "code") return "Only response_type=code is supported.";
    // PKCE is the client's choice; when it asks for it, only S256 is offered: "plain" would
    // send the verifier itself through the browser.
    const bool pkce = !request.code_challenge.empty() || !request.code_challenge_method.empty();
    if (pkce && request.code_challenge_method != "S256") {
        return "Only code_challenge_method=S256 is supported.";
    }
    if (pkce && !is_s256_challenge(request.code_challenge)) {
        return "The code_challenge is not a SHA-256 in URL-safe Base64.";
    }
    return std::nullopt;
}

bool is_alnum_ascii(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool is_local_part_char(char c) {
    return is_alnum_ascii(c) || std::string_view("._%+-").find(c) != std::string_view::npos;
}
bool is_domain_char(char c) { return is_alnum_ascii(c) || c == '.' || c == '-'; }

// An e-mail address as local users have them: 1 to 64 of [A-Za-z0-9._%+-], one "@", then 1 to
// 190 of [A-Za-z0-9.-]. One pass over the text, however long it is.
bool is_email_hint(std::string_view hint) {
    const auto at = hint.find('@');
    if (at == std::string_view::npos) return false;
    const auto local = hint.substr(0, at);
    const auto domain = hint.substr(at + 1);
    return !local.empty() && local.size() <= 64 && !domain.empty() && domain.size() <= 190 &&
           std::ranges::all_of(local, is_local_part_char) &&
           std::ranges::all_of(domain, is_domain_char);
}

// A login hint picks another local user, so that tests and demos can have more than one.
Result<Identity> identity_for(const AuthorizeRequest& request) {
    if (request.login_hint.empty()) return k_demo_user;
    if (!is_email_hint(request.login_hint))
        return fail(400, "The login_hint is not an e-mail address.");
    return Identity{request.login_hint, request.login_hint.substr(0, request.login_hint.find('@'))};
}

void send_page(httplib::Response& res, int status, const std::string& html) {
    res.status = status;
    // The page is static: no script, no frames, no outside resources.
    res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Cache-Control", "no-store");
    res.set_content(html, "text/html; charset=utf-8");
}

}  // namespace

void add_auth_routes(httplib::Server& server, Services& services) {
    server.Get(
        "/oauth/authorize", [&services](const httplib::Request& req, httplib::Response& res) {
            const auto request = read_request(req);
            if (const auto reason = refusal(request, services.config.app_url)) {
                return send_page(res, 400, error_page(*reason));
            }
            send_page(res, 200,
                      sign_in_page({{"client_id", request.client_id},
                                    {"redirect_uri", request.redirect_uri},
                                    {"response_type", request.response_type},
                                    {"scope", request.scope},
                                    {"state", request.state},
                                    {"login_hint", request.login_hint},
                                    {"code_challenge", request.code_challenge},
                                    {"code_challenge_method", request.code_challenge_method}},
                                   identity_for(request).value_or(k_demo_user).name));
        });

    server.Post("/oauth/authorize", [&services](const httplib::Request& req,
                                                httplib::Response& res) {
        const auto request = read_request(req);
        if (const auto reason = refusal(request, services.config.app_url)) {
            return send_page(res, 400, error_page(*reason));
        }
        const auto identity = identity_for(request);
        if (!identity) return send_page(res, 400, error_page(identity.error().detail));
        // In the desktop flow the browser's callback page hands the code to the
        // program, which exchanges it naming its own URL; so such a code is redeemable
        // there instead.
        const bool desktop = request.redirect_uri != k_desktop_callback &&
                             request.state.starts_with(k_desktop_marker);
        const auto code = services.codes.issue(desktop ? k_desktop_callback : request.redirect_uri,
                                               *identity, request.code_challenge);
        auto location = request.redirect_uri + "?code=" + url_encode(code);
        if (req.has_param("state")) location += "&state=" + url_encode(request.state);
        res.set_header("Cache-Control", "no-store");
        res.set_redirect(location, 302);
    });

    server.Post("/api/auth/google",
                [&services](const httplib::Request& req, httplib::Response& res) {
                    const auto body = read_code_exchange(req.body);
                    if (!body) return send_error(res, body.error());
                    const auto identity =
                        services.codes.redeem(body->code, body->redirect_uri, body->code_verifier);
                    if (!identity) return send_error(res, identity.error());
                    auto db = Database::open(services.config.database);
                    Transaction tx(db, TxMode::write);
                    const auto session = sign_in(db, *identity);
                    tx.commit();
                    res.set_header("Cache-Control", "no-store");
                    send_json(res, 200,
                              Json{{"access_token", session.access_token},
                                   {"token_type", "bearer"},
                                   {"user", to_json(session.user)}});
                });
}

}  // namespace quorvane::local_service
