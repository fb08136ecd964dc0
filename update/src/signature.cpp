// Minisign verification with libsodium. The checks run in the order the format's own tool uses:
// shape of key and signature, key identifier, then the two Ed25519 signatures.
#include "quorvane/update/signature.hpp"

#include <glib.h>
#include <sodium.h>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace quorvane::update {
namespace {

// These texts are the error messages returned to callers. Every failure is reported with one of
// them.
constexpr std::string_view k_invalid_encoding = "Invalid encoding in minisign data";
constexpr std::string_view k_unsupported =
    "This signature algorithm is not supported by this implementation";
constexpr std::string_view k_other_key =
    "The signature was created with a different key than the one provided";
constexpr std::string_view k_failed = "The signature verification failed";
constexpr std::string_view k_trusted_prefix = "trusted comment: ";

using KeyId = std::array<std::uint8_t, 8>;

// A key holds an 8-byte key identifier and the raw Ed25519 public key.
struct PublicKey {
    KeyId id;
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> key;
};

// `prehashed` records whether the signature covers a BLAKE2b digest of the package instead of the
// package bytes themselves.
struct Signature {
    bool prehashed;
    KeyId id;
    std::array<std::uint8_t, crypto_sign_BYTES> signature;
    std::string trusted_comment;
    std::array<std::uint8_t, crypto_sign_BYTES> global_signature;
};

UpdateError minisign_error(std::string_view text) {
    return UpdateError::minisign(std::string(text));
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    // Every 4 Base64 characters decode to at most 3 bytes, and 3 spare bytes cover partial groups.
    // For example, 8 characters get a 9-byte buffer.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // `end` must reach the end of the text, so trailing characters that libsodium stops at cause a
    // rejection instead of being dropped.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(length);
    return out;
}

// Outer layer: the configured and manifest texts are Base64 of a whole Minisign file.
tl::expected<std::string, UpdateError> decode_file_text(const std::string& base64) {
    auto bytes = base64_decode(base64);
    if (!bytes)
        return tl::unexpected(
            UpdateError{UpdateError::Kind::Base64, "Invalid symbol or padding in Base64 text"});
    std::string text(bytes->begin(), bytes->end());
    // The decoded bytes must be valid UTF-8 before they are read as the lines of a Minisign file.
    if (!g_utf8_validate_len(text.data(), text.size(), nullptr))
        return tl::unexpected(UpdateError{
            UpdateError::Kind::SignatureText,
            "The signature " + base64 +
                " could not be decoded: it must be a valid Base64 string holding the contents "
                "of the package's signature file as a string."});
    return text;
}

// Lines each ended by LF, with an optional CR before it.
std::optional<std::vector<std::string_view>> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto lf = text.find('\n');
        // A final line without a line feed makes the whole text invalid. An empty text gives an
        // empty list, which read_signature then rejects because it does not have four lines.
        if (lf == std::string_view::npos) return std::nullopt;
        auto line = text.substr(0, lf);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(lf + 1);
    }
    return lines;
}

// Callers check the decoded size first, so both bytes exist. `Ed` marks a plain signature and `ED`
// a prehashed one.
bool known_algorithm(const std::vector<std::uint8_t>& bytes) {
    return bytes[0] == 'E' && (bytes[1] == 'd' || bytes[1] == 'D');
}

tl::expected<PublicKey, UpdateError> read_public_key(std::string_view text) {
    // The key file may lack its final line end; only the second line matters.
    auto first = text.find('\n');
    if (first == std::string_view::npos) return tl::unexpected(minisign_error(k_invalid_encoding));
    auto line = text.substr(first + 1);
    line = line.substr(0, line.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    auto bytes = base64_decode(line);
    // The 42 bytes are a 2-byte algorithm, an 8-byte key identifier and a 32-byte public key, read
    // at offsets 0, 2 and 10.
    if (!bytes || bytes->size() != 42) return tl::unexpected(minisign_error(k_invalid_encoding));
    if (!known_algorithm(*bytes)) return tl::unexpected(minisign_error(k_unsupported));
    PublicKey key;
    std::copy_n(bytes->begin() + 2, 8, key.id.begin());
    std::copy_n(bytes->begin() + 10, key.key.size(), key.key.begin());
    return key;
}

tl::expected<Signature, UpdateError> read_signature(std::string_view text) {
    auto lines = split_lines(text);
    // Exactly four lines are required: an untrusted comment that is ignored, the signature, the
    // trusted comment and the global signature.
    if (!lines || lines->size() != 4 || !(*lines)[2].starts_with(k_trusted_prefix))
        return tl::unexpected(minisign_error(k_invalid_encoding));
    auto signature = base64_decode((*lines)[1]);
    auto global = base64_decode((*lines)[3]);
    // The 74 bytes are a 2-byte algorithm, an 8-byte key identifier and a 64-byte signature. The
    // global signature is a bare 64 bytes.
    if (!signature || signature->size() != 74 || !global || global->size() != 64)
        return tl::unexpected(minisign_error(k_invalid_encoding));
    if (!known_algorithm(*signature)) return tl::unexpected(minisign_error(k_unsupported));
    Signature out;
    out.prehashed = (*signature)[1] == 'D';
    std::copy_n(signature->begin() + 2, 8, out.id.begin());
    std::copy_n(signature->begin() + 10, out.signature.size(), out.signature.begin());
    out.trusted_comment = std::string((*lines)[2].substr(k_trusted_prefix.size()));
    std::copy_n(global->begin(), out.global_signature.size(), out.global_signature.begin());
    return out;
}

}  // namespace

struct PackageVerifier::State {
    // Both fields start as verification failures. If sodium_init fails, the constructor returns
    // early and finish reports "The signature verification failed".
    tl::expected<PublicKey, UpdateError> key = tl::unexpected(minisign_error(k_failed));
    tl::expected<Signature, UpdateError> signature = tl::unexpected(minisign_error(k_failed));
    crypto_generichash_state hash;
};

PackageVerifier::PackageVerifier(const std::string& signature, const std::string& public_key)
    : m_state(std::make_unique<State>()) {
    // When initialisation fails, `signature` stays an error, so add never touches the hash state,
    // which was never initialised.
    if (sodium_init() < 0) return;
    // Decoding errors are stored here and reported only by finish. A bad key is reported before a
    // bad signature.
    m_state->key = decode_file_text(public_key).and_then([](const std::string& text) {
        return read_public_key(text);
    });
    m_state->signature = decode_file_text(signature).and_then(
        [](const std::string& text) { return read_signature(text); });
    // The hash is BLAKE2b with the largest output size, 64 bytes, which is the digest a prehashed
    // signature covers.
    crypto_generichash_init(&m_state->hash, nullptr, 0, crypto_generichash_BYTES_MAX);
}

PackageVerifier::PackageVerifier(PackageVerifier&&) noexcept = default;
PackageVerifier& PackageVerifier::operator=(PackageVerifier&&) noexcept = default;
PackageVerifier::~PackageVerifier() = default;

// Bytes are hashed only for prehashed signatures. Plain signatures are checked at finish over the
// whole package.
void PackageVerifier::add(std::span<const std::uint8_t> piece) {
    if (m_state->signature && m_state->signature->prehashed)
        crypto_generichash_update(&m_state->hash, piece.data(), piece.size());
}

// `whole` is used only for plain signatures. For prehashed ones, the result depends only on the
// bytes given to add.
tl::expected<void, UpdateError> PackageVerifier::finish(std::span<const std::uint8_t> whole) const {
    if (!m_state->key) return tl::unexpected(m_state->key.error());
    if (!m_state->signature) return tl::unexpected(m_state->signature.error());
    const PublicKey& key = *m_state->key;
    const Signature& sig = *m_state->signature;
    // A key identifier mismatch is reported before any cryptographic check, giving a clearer error
    // for the wrong key.
    if (sig.id != key.id) return tl::unexpected(minisign_error(k_other_key));

    bool valid;
    if (sig.prehashed) {
        // A copy, so that finishing leaves the state as it was.
        crypto_generichash_state hash = m_state->hash;
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest;
        crypto_generichash_final(&hash, digest.data(), digest.size());
        valid = crypto_sign_verify_detached(sig.signature.data(), digest.data(), digest.size(),
                                            key.key.data()) == 0;
    } else {
        valid = crypto_sign_verify_detached(sig.signature.data(), whole.data(), whole.size(),
                                            key.key.data()) == 0;
    }
    // The global signature binds the trusted comment to this very signature.
    std::vector<std::uint8_t> global_message(sig.signature.begin(), sig.signature.end());
    global_message.insert(global_message.end(), sig.trusted_comment.begin(),
                          sig.trusted_comment.end());
    // When the first check has failed, `&&` skips the global check. Both failures produce the same
    // error text.
    valid = valid && crypto_sign_verify_detached(sig.global_signature.data(), global_message.data(),
                                                 global_message.size(), key.key.data()) == 0;
    if (!valid) return tl::unexpected(minisign_error(k_failed));
    return {};
}

// This is the one-shot form: the whole package goes through add and is also passed to finish, so
// it works for both kinds of signature.
tl::expected<void, UpdateError> verify_package_signature(std::span<const std::uint8_t> package,
                                                         const std::string& signature,
                                                         const std::string& public_key) {
    PackageVerifier verifier(signature, public_key);
    verifier.add(package);
    return verifier.finish(package);
}

}  // namespace quorvane::update
