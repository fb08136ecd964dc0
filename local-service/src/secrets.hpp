// Random secrets (access tokens, sign-in codes, task ids) and the one-way hash under which
// tokens are stored, so that a copy of the database does not hand out sessions.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace quorvane::local_service {

using SecretHash = std::array<unsigned char, 32>;

// 256 random bits from the system's generator, as URL-safe Base64 without padding.
std::string random_secret();

// A shorter random identifier for things that are not secrets (agent task ids).
std::string random_id();

// BLAKE2b-256 of the secret's text.
SecretHash hash_secret(std::string_view secret);

}  // namespace quorvane::local_service
