// The Minisign signature test reads two outside texts: the manifest's signature and the
// configured public key, each the Base64 of a whole Minisign file. Input: a flags byte, the
// signature file, a NUL, the key file, a NUL, then the package. The harness Base64-encodes the
// two files itself (unless a flag says to pass one as it is), so that mutations reach the
// inner format instead of dying in the outer Base64.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <quorvane/update/signature.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "require.hpp"

using quorvane::fuzz::require;

namespace {

std::string base64(std::string_view text) {
    std::string out(sodium_base64_encoded_len(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                      text.size(), sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();  // the terminating NUL
    return out;
}

// The next NUL-terminated part of the input; the rest when there is no NUL.
std::string_view take_part(std::string_view& input) {
    const auto end = input.find('\0');
    const auto part = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto signature_file = take_part(input);
    const auto key_file = take_part(input);
    std::vector<std::uint8_t> package(input.begin(), input.end());

    const std::string signature = flags & 1 ? std::string(signature_file) : base64(signature_file);
    const std::string key = flags & 2 ? std::string(key_file) : base64(key_file);
    const auto verified = quorvane::update::verify_package_signature(package, signature, key);
    if (verified) {
        // A signature covers every byte: the same package with one bit changed must fail.
        if (package.empty())
            package.push_back(0);
        else
            package.front() ^= 1;
        require(!quorvane::update::verify_package_signature(package, signature, key),
                "a changed package fails the signature test");
    }
    return 0;
}
