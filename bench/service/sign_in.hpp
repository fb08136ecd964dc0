// The development sign-in of the local service, as the "Continue as Demo User" button and the web
// callback do it, for the service benchmarks.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace bench {

// Signs in as the user of `email` (the demo user when empty) and returns the access token.
inline std::string sign_in(int port, const std::string& email = {}) {
    httplib::Client client("127.0.0.1", port);
    const std::string callback = "http://localhost:3000/auth/callback";
    httplib::Params form{{"client_id", "local-dev"},
                         {"redirect_uri", callback},
                         {"response_type", "code"},
                         {"scope", "openid"},
                         {"state", "bench"}};
    if (!email.empty()) form.emplace("login_hint", email);
    const auto page = client.Post("/oauth/authorize", form);
    if (!page || page->status != 302) throw std::runtime_error("sign-in page refused");
    const auto location = page->get_header_value("Location");
    const auto start = location.find("code=") + 5;
    const nlohmann::json exchange = {
        {"code", location.substr(start, location.find('&', start) - start)},
        {"redirect_uri", callback}};
    const auto reply = client.Post("/api/auth/google", exchange.dump(), "application/json");
    if (!reply || reply->status != 200) throw std::runtime_error("code exchange refused");
    return nlohmann::json::parse(reply->body)["access_token"];
}

}  // namespace bench
