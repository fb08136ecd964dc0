// Replaces the installed program tree by the one in a verified .tar.gz package.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <tl/expected.hpp>
#include <vector>

#include "quorvane/update/app_handle.hpp"
#include "quorvane/update/update_error.hpp"
#include "quorvane/update/version.hpp"

namespace quorvane::update {

// What a package may unpack to, however small it is.
struct ExtractLimits {
    std::uint64_t max_unpacked_bytes = 0;
    std::uint64_t max_entries = 0;
};

// The package size limit of this build, and the unpacking limits that follow from it.
std::uint64_t max_package_bytes();
ExtractLimits extract_limits_for(std::uint64_t max_package_bytes);

// The steps of an installation, in order, as fault injection names them.
enum class InstallStep { WorkingFolder, Unpack, VersionCheck, Swap, RemoveOld, Privileged };
std::string_view install_step_name(InstallStep step);
std::optional<InstallStep> parse_install_step(std::string_view name);

struct InstallOptions {
    // The version offered: the new tree's marker must name exactly this, and it must be newer
    // than both the running program and the tree on disk.
    Version version;
    Version running_version;
    ExtractLimits limits = extract_limits_for(max_package_bytes());

    // Seams for what a test machine cannot provoke (a denied folder, an administrator prompt, a
    // file system without atomic exchange, a failure or a kill at a given step). Production
    // code uses the defaults.
    // Program (and leading arguments) that runs the helper with administrator rights.
    std::vector<std::string> elevate{"pkexec"};
    // The privileged helper; by default the one in the installed tree.
    std::optional<std::filesystem::path> helper;
    // Called as each step begins; an error fails that step with it.
    std::function<std::error_code(InstallStep)> at_step;
    std::function<std::error_code(const std::filesystem::path& from,
                                  const std::filesystem::path& to)>
        rename;
    // Swaps two folders atomically; fails with EINVAL where the file system cannot.
    std::function<std::error_code(const std::filesystem::path& a, const std::filesystem::path& b)>
        exchange;
};

// Blocking. `app` lets the privileged fallback start the helper from the main thread; without
// one (inside the helper itself) a folder that cannot be written is an error.
tl::expected<void, UpdateError> install_package(std::span<const std::uint8_t> package,
                                                const std::filesystem::path& install_path,
                                                const InstallOptions& options,
                                                const AppHandle* app);

}  // namespace quorvane::update
