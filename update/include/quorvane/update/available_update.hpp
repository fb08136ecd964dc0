// A newer version that an update check found: where its package is, how to check it, and the
// download and installation of it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tl/expected.hpp>
#include <vector>

#include "quorvane/update/app_handle.hpp"
#include "quorvane/update/install.hpp"
#include "quorvane/update/manifest.hpp"
#include "quorvane/update/package_file.hpp"
#include "quorvane/update/request_settings.hpp"
#include "quorvane/update/signature.hpp"
#include "quorvane/update/update_error.hpp"

namespace quorvane::update {

using Bytes = std::vector<std::uint8_t>;

// Called for each received piece with its length and the announced total, if any.
using ProgressFn = std::function<void(std::size_t chunk, std::optional<std::uint64_t> total)>;
using DownloadedFn = std::function<void()>;

struct AvailableUpdate {
    std::string current_version;
    std::string version;
    std::optional<Timestamp> date;
    std::optional<std::string> notes;
    nlohmann::json raw_manifest;
    std::string package_url;
    std::string signature;
    std::string public_key;
    RequestSettings request;
    std::filesystem::path install_path;
    // The tree came from a .deb: the package is a .deb too, installed with the package manager.
    bool via_package_manager = false;
    std::shared_ptr<const AppHandle> app;
    // A longer package is refused.
    std::uint64_t max_package_bytes = update::max_package_bytes();

    // The package in a file of its own; every received piece also goes to `verifier`, if any.
    tl::expected<PackageFile, UpdateError> download_package(
        const ProgressFn& on_progress, const DownloadedFn& on_downloaded,
        PackageVerifier* verifier = nullptr) const;
    // Download, signature test and installation over `install_path`; stops at the first error.
    tl::expected<void, UpdateError> download_and_install_package(
        const ProgressFn& on_progress, const DownloadedFn& on_downloaded) const;
};

}  // namespace quorvane::update
