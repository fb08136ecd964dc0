// The program's side of the update protocol: ask the endpoints for a newer version and fetch
// its package. Calls block; the flow runs them on the shell's task pool.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tl/expected.hpp>
#include <utility>
#include <vector>

#include "quorvane/update/app_handle.hpp"
#include "quorvane/update/install.hpp"
#include "quorvane/update/manifest.hpp"
#include "quorvane/update/update_error.hpp"
#include "quorvane/update/version.hpp"

namespace quorvane::update {

using Bytes = std::vector<std::uint8_t>;
using Headers = std::vector<std::pair<std::string, std::string>>;

// What every request of one client is sent with.
struct RequestSettings {
    Headers headers;
    std::optional<std::chrono::seconds> timeout;
    std::optional<std::string> proxy;
    // A transfer that receives nothing for this long is aborted.
    std::chrono::seconds idle_timeout{60};
    // Test builds only: trust these certificates instead of the system's.
    std::optional<std::filesystem::path> tls_ca_file;
};

// The manifest is read up to this size.
inline constexpr std::size_t kMaxManifestBytes = 1024 * 1024;

// The updater section of the configuration, checked.
struct UpdaterConfig {
    std::vector<std::string> endpoints;
    std::string pubkey;
    bool insecure_transport = false;

    static tl::expected<UpdaterConfig, UpdateError> from_json(const nlohmann::json& section);
};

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
    std::shared_ptr<const AppHandle> app;
    // A longer package is refused: it is held in memory whole.
    std::uint64_t max_package_bytes = update::max_package_bytes();

    tl::expected<Bytes, UpdateError> download_package(const ProgressFn& on_progress,
                                                      const DownloadedFn& on_downloaded) const;
    // Download, signature test and installation over `install_path`; stops at the first error.
    tl::expected<void, UpdateError> download_and_install_package(
        const ProgressFn& on_progress, const DownloadedFn& on_downloaded) const;
};

class UpdateClient {
public:
    static tl::expected<UpdateClient, UpdateError> from_config(
        std::shared_ptr<const AppHandle> app);

    // No value: no newer version.
    tl::expected<std::optional<AvailableUpdate>, UpdateError> check_for_update() const;

    const std::vector<std::string>& endpoints() const { return m_endpoints; }
    const Version& current_version() const { return m_current_version; }
    const std::string& platform_key() const { return m_platform_key; }
    const std::filesystem::path& install_path() const { return m_install_path; }

private:
    UpdateClient() = default;

    std::vector<std::string> m_endpoints;
    std::string m_public_key;
    RequestSettings m_request;
    Version m_current_version;
    std::string m_os_name;
    std::string m_arch;
    std::string m_platform_key;
    std::filesystem::path m_install_path;
    std::shared_ptr<const AppHandle> m_app;
};

// The endpoint text with its URL variables replaced, in both their plain and encoded forms.
std::string substitute_url_variables(std::string endpoint, const Version& current_version,
                                     const std::string& os_name, const std::string& arch);

// Percent-encodes control bytes, bytes from 0x7F and "+"; everything else is kept.
std::string percent_encode_version(const std::string& version);

// Content-Length as a total: an optional "+", then decimal digits that fit 64 bits.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

// The directory an update replaces: the executable's directory, or the bundle around
// "Contents/MacOS".
tl::expected<std::filesystem::path, UpdateError> install_path_for(
    const std::filesystem::path& executable);

}  // namespace quorvane::update
