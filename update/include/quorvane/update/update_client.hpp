// The program's side of the update protocol: ask the endpoints for a newer version and fetch
// its package. Calls block; the flow runs them on the shell's task pool.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tl/expected.hpp>
#include <vector>

#include "quorvane/update/app_handle.hpp"
#include "quorvane/update/available_update.hpp"
#include "quorvane/update/request_settings.hpp"
#include "quorvane/update/update_error.hpp"
#include "quorvane/update/version.hpp"

namespace quorvane::update {

// The manifest is read up to this size.
inline constexpr std::size_t k_max_manifest_bytes = 1024 * 1024;

// The updater section of the configuration, checked.
struct UpdaterConfig {
    std::vector<std::string> endpoints;
    std::string pubkey;
    bool insecure_transport = false;

    static tl::expected<UpdaterConfig, UpdateError> from_json(const nlohmann::json& section);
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

// The directory an update replaces: the executable's directory, or the bundle around
// "Contents/MacOS".
tl::expected<std::filesystem::path, UpdateError> install_path_for(
    const std::filesystem::path& executable);

}  // namespace quorvane::update
