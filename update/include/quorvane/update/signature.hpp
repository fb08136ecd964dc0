// Minisign signature test of a package, held in memory or read piece by piece.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tl/expected.hpp>

#include "quorvane/update/update_error.hpp"

namespace quorvane::update {

// Checks a package as its bytes pass by (from the network, or from a file read once), so that
// it is never held whole in memory. `signature` and `public_key` are the Base64 texts of a
// Minisign signature file and public key file. A fault in them is reported by `finish`, after
// the bytes, as a check of a whole package would.
class PackageVerifier {
public:
    PackageVerifier(const std::string& signature, const std::string& public_key);
    PackageVerifier(PackageVerifier&&) noexcept;
    PackageVerifier& operator=(PackageVerifier&&) noexcept;
    ~PackageVerifier();

    void add(std::span<const std::uint8_t> piece);
    // `whole` is the package's bytes again (a read-only mapping of its file will do): a legacy
    // signature signs the bytes themselves rather than their hash. Prehashed signatures, which
    // the release process makes, never read it.
    tl::expected<void, UpdateError> finish(std::span<const std::uint8_t> whole) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

tl::expected<void, UpdateError> verify_package_signature(std::span<const std::uint8_t> package,
                                                         const std::string& signature,
                                                         const std::string& public_key);

}  // namespace quorvane::update
