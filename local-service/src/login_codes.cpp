#include "login_codes.hpp"

#include "secrets.hpp"

namespace quorvane::local_service {
namespace {

std::string key_of(const std::string& code) {
    const auto hash = hash_secret(code);
    return std::string(hash.begin(), hash.end());
}

}  // namespace

std::string LoginCodes::issue(const std::string& redirect_uri, const Identity& identity) {
    auto code = random_secret();
    const auto now = Clock::now();
    std::scoped_lock lock(m_mutex);
    std::erase_if(m_grants, [&](const auto& entry) { return entry.second.expires <= now; });
    m_grants.emplace(key_of(code), Grant{redirect_uri, identity, now + m_lifetime});
    return code;
}

Result<Identity> LoginCodes::redeem(const std::string& code, const std::string& redirect_uri) {
    std::scoped_lock lock(m_mutex);
    const auto found = m_grants.find(key_of(code));
    if (found == m_grants.end()) return fail(400, "Invalid or already used authorization code");
    const auto grant = std::move(found->second);
    m_grants.erase(found);
    if (grant.expires <= Clock::now()) return fail(400, "Authorization code expired");
    if (grant.redirect_uri != redirect_uri) {
        return fail(400, "redirect_uri does not match the authorization request");
    }
    return grant.identity;
}

}  // namespace quorvane::local_service
