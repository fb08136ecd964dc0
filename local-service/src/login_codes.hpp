// One-time authorisation codes of the development sign-in: issued by the sign-in page, bound to
// the redirect URI they were sent to and to the PKCE challenge of their request (RFC 7636, S256
// only), valid for a minute, and redeemable once.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

#include "accounts.hpp"

namespace quorvane::local_service {

class LoginCodes {
public:
    using Clock = std::chrono::steady_clock;

    explicit LoginCodes(Clock::duration lifetime = std::chrono::seconds(60))
        : m_lifetime(lifetime) {}

    // `code_challenge` is empty for a request without PKCE.
    std::string issue(const std::string& redirect_uri, const Identity& identity,
                      const std::string& code_challenge = {});

    // A code is spent by its first redemption, whether that succeeds or not, so that a code
    // that leaked with a wrong redirect URI or without its verifier cannot be tried again.
    Result<Identity> redeem(const std::string& code, const std::string& redirect_uri,
                            const std::string& code_verifier = {});

private:
    struct Grant {
        std::string redirect_uri;
        std::string code_challenge;
        Identity identity;
        Clock::time_point expires;
    };

    std::mutex m_mutex;
    Clock::duration m_lifetime;
    // Keyed by the code's hash: the codes themselves are kept nowhere.
    std::unordered_map<std::string, Grant> m_grants;
};

// Whether `challenge` can be an S256 challenge: a SHA-256 in URL-safe Base64 without padding.
bool is_s256_challenge(const std::string& challenge);

}  // namespace quorvane::local_service
