/*
 * Keeps one-time codes in memory, keyed by a hash of each code. issue creates a random code, first
 * drops every grant that has expired, then stores the new grant with its redirect URI, challenge,
 * identity and expiry. redeem looks the grant up by hash and removes it before making any check.
 * It then tests expiry, the redirect URI and, for a code issued with PKCE, the verifier. Both
 * methods hold the same mutex, so one code cannot be redeemed twice at once.
 */
#include "login_codes.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>

#include "secrets.hpp"

namespace quorvane::local_service {
namespace {

// issue and redeem both key by this, so a presented code is found by hashing it the same way.
std::string key_of(const std::string& code) {
    const auto hash = hash_secret(code);
    return std::string(hash.begin(), hash.end());
}

bool is_base64url(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// BASE64URL(SHA256(verifier)), as RFC 7636 derives the S256 challenge.
std::string s256(const std::string& verifier) {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(verifier.data()),
                       verifier.size());
    constexpr int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    // The encoded length leaves room for a terminating NUL, and the resize cuts the text at that
    // NUL. A 32-byte digest comes out as 43 characters.
    std::string text(sodium_base64_ENCODED_LEN(digest.size(), variant), '\0');
    sodium_bin2base64(text.data(), text.size(), digest.data(), digest.size(), variant);
    text.resize(text.find('\0'));
    return text;
}

}  // namespace

bool is_s256_challenge(const std::string& challenge) {
    // 43 characters is the unpadded URL-safe Base64 length of a 32-byte SHA-256 digest.
    return challenge.size() == 43 && std::ranges::all_of(challenge, is_base64url);
}

std::string LoginCodes::issue(const std::string& redirect_uri, const Identity& identity,
                              const std::string& code_challenge) {
    auto code = random_secret();
    const auto now = Clock::now();
    std::scoped_lock lock(m_mutex);
    // Expired grants are removed only here, whenever a code is issued.
    std::erase_if(m_grants, [&](const auto& entry) { return entry.second.expires <= now; });
    m_grants.emplace(key_of(code), Grant{redirect_uri, code_challenge, identity, now + m_lifetime});
    return code;
}

Result<Identity> LoginCodes::redeem(const std::string& code, const std::string& redirect_uri,
                                    const std::string& code_verifier) {
    std::scoped_lock lock(m_mutex);
    const auto found = m_grants.find(key_of(code));
    if (found == m_grants.end()) return fail(400, "Invalid or already used authorization code");
    // The grant is taken out of the map before any check, so every failure below still uses up the
    // code.
    const auto grant = std::move(found->second);
    m_grants.erase(found);
    if (grant.expires <= Clock::now()) return fail(400, "Authorization code expired");
    if (grant.redirect_uri != redirect_uri) {
        return fail(400, "redirect_uri does not match the authorization request");
    }
    // An empty challenge marks a code issued without PKCE. For such a code any verifier that is
    // sent is ignored.
    if (!grant.code_challenge.empty()) {
        if (code_verifier.empty()) {
            return fail(400, "code_verifier is missing: the code was issued with a code_challenge");
        }
        // Both sides are public-length Base64 texts; the comparison need not be constant-time
        // because the code is spent whatever the outcome.
        if (s256(code_verifier) != grant.code_challenge) {
            return fail(400, "code_verifier does not match the code_challenge");
        }
    }
    return grant.identity;
}

}  // namespace quorvane::local_service
