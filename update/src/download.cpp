// Fetches the package into one growing in-memory buffer; nothing is written to disk.
#include <array>

#include "http.hpp"
#include "quorvane/update/available_update.hpp"
#include "quorvane/update/install.hpp"
#include "quorvane/update/signature.hpp"
#include "quorvane/update/url_variables.hpp"

namespace quorvane::update {
namespace {

constexpr std::size_t k_piece = 256 * 1024;

UpdateError too_large(std::uint64_t limit) {
    return {UpdateError::Kind::Transport,
            "the package is larger than the limit of " + std::to_string(limit) + " bytes"};
}

}  // namespace

tl::expected<Bytes, UpdateError> AvailableUpdate::download_package(
    const ProgressFn& on_progress, const DownloadedFn& on_downloaded) const {
    auto response = prepare_get(request, package_url, "application/octet-stream", true);
    if (!response) return tl::unexpected(response.error());
    if (auto sent = response->send(); !sent) return tl::unexpected(sent.error());
    if (response->status < 200 || response->status > 299)
        return tl::unexpected(UpdateError::download_refused(response->status, response->reason));

    std::optional<std::uint64_t> total;
    if (response->content_length) total = parse_content_length(*response->content_length);
    if (total && *total > max_package_bytes) return tl::unexpected(too_large(max_package_bytes));

    // The announced length is not trusted with an allocation: the buffer grows with what
    // actually arrives, up to the limit.
    Bytes package;
    auto piece = std::make_unique<std::array<std::uint8_t, k_piece>>();
    for (;;) {
        auto n = response->read(piece->data(), piece->size());
        if (!n) return tl::unexpected(n.error());
        if (*n == 0) break;
        if (package.size() + *n > max_package_bytes)
            return tl::unexpected(too_large(max_package_bytes));
        if (on_progress) on_progress(*n, total);
        package.insert(package.end(), piece->begin(), piece->begin() + static_cast<long>(*n));
    }
    if (on_downloaded) on_downloaded();
    return package;
}

tl::expected<void, UpdateError> AvailableUpdate::download_and_install_package(
    const ProgressFn& on_progress, const DownloadedFn& on_downloaded) const {
    auto offered = Version::parse(version);
    auto running = Version::parse(current_version);
    if (!offered || !running)
        return tl::unexpected(
            UpdateError::io("invalid version: " + version + ", " + current_version));
    InstallOptions options;
    options.version = *offered;
    options.running_version = *running;
    options.limits = extract_limits_for(max_package_bytes);
    if (auto at_step = app->test_hooks().at_install_step)
        options.at_step = [at_step](InstallStep step) { return at_step(install_step_name(step)); };

    return download_package(on_progress, on_downloaded).and_then([&](Bytes package) {
        return verify_package_signature(package, signature, public_key).and_then([&] {
            return install_package(package, install_path, options, app.get());
        });
    });
}

}  // namespace quorvane::update
