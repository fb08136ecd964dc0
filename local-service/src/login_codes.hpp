// One-time authorisation codes of the development sign-in: issued by the sign-in page, bound to
// the redirect URI they were sent to, valid for a minute, and redeemable once.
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

    std::string issue(const std::string& redirect_uri, const Identity& identity);

    // A code is spent by its first redemption, whether that succeeds or not, so that a code
    // that leaked with a wrong redirect URI cannot be tried again.
    Result<Identity> redeem(const std::string& code, const std::string& redirect_uri);

private:
    struct Grant {
        std::string redirect_uri;
        Identity identity;
        Clock::time_point expires;
    };

    std::mutex m_mutex;
    Clock::duration m_lifetime;
    // Keyed by the code's hash: the codes themselves are kept nowhere.
    std::unordered_map<std::string, Grant> m_grants;
};

}  // namespace quorvane::local_service
