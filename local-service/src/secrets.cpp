/*
 * Encodes random bytes from libsodium as URL-safe Base64 without padding, and hashes secrets with
 * libsodium's generic hash into a 32-byte array.
 */
#include "secrets.hpp"

#include <sodium.h>

#include <stdexcept>

namespace quorvane::local_service {
namespace {

template <std::size_t N>
std::string random_base64() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
    std::array<unsigned char, N> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    constexpr int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    std::string text(sodium_base64_ENCODED_LEN(N, variant), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), variant);
    // The encoded length counts a closing NUL byte, so the text is cut there: 32 bytes give 43
    // characters.
    text.resize(text.find('\0'));
    return text;
}

}  // namespace

std::string random_secret() { return random_base64<32>(); }

std::string random_id() { return random_base64<12>(); }

SecretHash hash_secret(std::string_view secret) {
    SecretHash hash{};
    // No key is passed, so the same text always gives the same hash.
    crypto_generichash(hash.data(), hash.size(),
                       reinterpret_cast<const unsigned char*>(secret.data()), secret.size(),
                       nullptr, 0);
    return hash;
}

}  // namespace quorvane::local_service
