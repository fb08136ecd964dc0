// Fetches the package into an unnamed file, feeding the signature test on the way, and installs
// from that file: the package is never held whole in memory, and nothing reads it twice from the
// network.
#include <glib.h>

#include <array>

#include "http.hpp"
#include "quorvane/update/available_update.hpp"
#include "quorvane/update/install.hpp"
#include "quorvane/update/package_file.hpp"
#include "quorvane/update/signature.hpp"
#include "quorvane/update/url_variables.hpp"

namespace quorvane::update {
namespace {

constexpr std::size_t k_piece = 256 * 1024;

}  // namespace

tl::expected<PackageFile, UpdateError> AvailableUpdate::download_package(
    const ProgressFn& on_progress, const DownloadedFn& on_downloaded,
    PackageVerifier* verifier) const {
    auto response = prepare_get(request, package_url, "application/octet-stream", true);
    if (!response) return tl::unexpected(response.error());
    if (auto sent = response->send(); !sent) return tl::unexpected(sent.error());
    if (response->status < 200 || response->status > 299)
        return tl::unexpected(UpdateError::download_refused(response->status, response->reason));

    std::optional<std::uint64_t> total;
    if (response->content_length) total = parse_content_length(*response->content_length);
    if (total && *total > max_package_bytes)
        return tl::unexpected(package_too_large(max_package_bytes));

    auto package = PackageFile::create(g_get_tmp_dir());
    if (!package) return package;
    auto piece = std::make_unique<std::array<std::uint8_t, k_piece>>();
    for (;;) {
        auto n = response->read(piece->data(), piece->size());
        if (!n) return tl::unexpected(n.error());
        if (*n == 0) break;
        if (package->size() + *n > max_package_bytes)
            return tl::unexpected(package_too_large(max_package_bytes));
        if (on_progress) on_progress(*n, total);
        std::span<const std::uint8_t> bytes(piece->data(), *n);
        if (verifier) verifier->add(bytes);
        if (auto written = package->append(bytes); !written) return tl::unexpected(written.error());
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
    options.signature = signature;
    options.limits = extract_limits_for(max_package_bytes);
    if (auto at_step = app->test_hooks().at_install_step)
        options.at_step = [at_step](InstallStep step) { return at_step(install_step_name(step)); };

    PackageVerifier verifier(signature, public_key);
    auto package = download_package(on_progress, on_downloaded, &verifier);
    if (!package) return tl::unexpected(package.error());
    auto mapped = package->map();
    if (!mapped) return tl::unexpected(mapped.error());
    if (auto verified = verifier.finish(mapped->bytes()); !verified) return verified;
    if (via_package_manager) return install_deb_package(package->fd(), install_path, options, *app);
    return install_package(package->fd(), install_path, options, app.get());
}

}  // namespace quorvane::update
