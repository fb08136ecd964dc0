// The Update manifest reader takes the release server's answer body, read as the update client
// does: JSON text first, then the checked record.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <quorvane/update/manifest.hpp>
#include <string>

#include "require.hpp"

using quorvane::fuzz::require;
namespace update = quorvane::update;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // With no callback and exceptions off, text that isn't JSON gives a discarded value instead of
    // throwing, and the run ends before parse_manifest sees it.
    const auto body = nlohmann::json::parse(data, data + size, nullptr, false);
    if (body.is_discarded()) return 0;
    const auto manifest = update::parse_manifest(body);
    if (!manifest) {
        // Every refusal of valid JSON must be an UnreadableManifest error, never another kind.
        require(manifest.error().kind == update::UpdateError::Kind::UnreadableManifest,
                "a refused manifest is an unreadable-manifest error");
        return 0;
    }
    // Exactly one of the two is set; != on the two has_value results is an exclusive or.
    require(manifest->platforms.has_value() != manifest->flat.has_value(),
            "a manifest has either platforms or a flat package");
    if (manifest->platforms) {
        for (const auto& [key, package] : *manifest->platforms) {
            // Each key of the platform map must lead package_for back to a package with the same
            // url.
            const auto found = manifest->package_for(key);
            require(found && found->url == package.url, "every platform's package is found");
        }
    } else {
        // A flat manifest has no keys, so any platform name, here "linux-x86_64", must still find
        // its package.
        require(manifest->package_for("linux-x86_64").has_value(),
                "a flat manifest serves every platform");
    }
    return 0;
}
