// Fetches the package into one growing in-memory buffer; nothing is written to disk.
#include <algorithm>
#include <array>

#include "http.hpp"
#include "quorvane/update/install.hpp"
#include "quorvane/update/signature.hpp"
#include "quorvane/update/update_client.hpp"

namespace quorvane::update {
namespace {

// Reserve up front for an announced length, but never trust a server with more than this.
constexpr std::uint64_t kMaxReserve = std::uint64_t{1} << 30;
constexpr std::size_t kPiece = 256 * 1024;

}  // namespace

tl::expected<Bytes, UpdateError> AvailableUpdate::download_package(
    const ProgressFn& on_progress, const DownloadedFn& on_downloaded) const {
    auto response = prepare_get(request, package_url, "application/octet-stream");
    if (!response) return tl::unexpected(response.error());
    if (auto sent = response->send(); !sent) return tl::unexpected(sent.error());
    if (response->status < 200 || response->status > 299)
        return tl::unexpected(UpdateError::download_refused(response->status, response->reason));

    std::optional<std::uint64_t> total;
    if (response->content_length) total = parse_content_length(*response->content_length);

    Bytes package;
    if (total) package.reserve(static_cast<std::size_t>(std::min(*total, kMaxReserve)));
    auto piece = std::make_unique<std::array<std::uint8_t, kPiece>>();
    for (;;) {
        auto n = response->read(piece->data(), piece->size());
        if (!n) return tl::unexpected(n.error());
        if (*n == 0) break;
        if (on_progress) on_progress(*n, total);
        package.insert(package.end(), piece->begin(), piece->begin() + static_cast<long>(*n));
    }
    if (on_downloaded) on_downloaded();
    return package;
}

tl::expected<void, UpdateError> AvailableUpdate::download_and_install_package(
    const ProgressFn& on_progress, const DownloadedFn& on_downloaded) const {
    return download_package(on_progress, on_downloaded).and_then([this](Bytes package) {
        return verify_package_signature(package, signature, public_key).and_then([&] {
            return install_package(package, install_path, *app);
        });
    });
}

}  // namespace quorvane::update
