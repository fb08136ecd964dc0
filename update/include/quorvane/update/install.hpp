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

// pkexec, or nothing when the program already runs as administrator.
std::vector<std::string> default_elevation();

// The helper's first argument when it installs a .deb through the package manager.
inline constexpr std::string_view k_deb_mode = "--deb";

struct InstallOptions {
    // The version offered: the new tree's marker must name exactly this, and it must be newer
    // than both the running program and the tree on disk.
    Version version;
    Version running_version;
    ExtractLimits limits = extract_limits_for(max_package_bytes());
    // The package's signature (Base64 of its Minisign file): the privileged helper checks the
    // package again against the public key built into it before it changes anything.
    std::string signature;

    // Seams for what a test machine cannot provoke (a denied folder, an administrator prompt, a
    // file system without atomic exchange, a failure or a kill at a given step). Production
    // code uses the defaults.
    // Program (and leading arguments) that runs the helper with administrator rights.
    std::vector<std::string> elevate = default_elevation();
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

// A tree that a .deb installed is updated through the package manager, so that dpkg keeps
// listing what is installed: the privileged helper checks the verified .deb `package` again and
// hands it to apt. Blocking.
tl::expected<void, UpdateError> install_deb_package(int package,
                                                    const std::filesystem::path& install_path,
                                                    const InstallOptions& options,
                                                    const AppHandle& app);

// Removes what an interrupted installation left beside the tree (working folders, an old tree
// whose removal was cut short), so that it does not wait for the next update. Does nothing
// while an installation holds the tree, or where the folder beside it is not ours to change.
void remove_update_leftovers(const std::filesystem::path& install_path);

// Blocking. `package` is a readable file descriptor of the verified package, read from its start.
// `app` lets the privileged fallback start the helper from the main thread; without one (inside
// the helper itself) a folder that cannot be written is an error.
tl::expected<void, UpdateError> install_package(int package,
                                                const std::filesystem::path& install_path,
                                                const InstallOptions& options,
                                                const AppHandle* app);

}  // namespace quorvane::update
