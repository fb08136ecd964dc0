// Replaces the installed program tree by the one in a verified .tar.gz package.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <system_error>
#include <tl/expected.hpp>
#include <vector>

#include "quorvane/update/app_handle.hpp"
#include "quorvane/update/update_error.hpp"

namespace quorvane::update {

// Seams for the steps that cannot be provoked on a test machine (a denied rename, an
// administrator prompt). Production code uses the defaults.
struct InstallHooks {
    // Program (and leading arguments) that runs the privileged move with administrator rights.
    std::vector<std::string> elevate{"pkexec"};
    std::function<std::error_code(const std::filesystem::path& from,
                                  const std::filesystem::path& to)>
        rename;
};

tl::expected<void, UpdateError> install_package(std::span<const std::uint8_t> package,
                                                const std::filesystem::path& install_path,
                                                const AppHandle& app,
                                                const InstallHooks& hooks = {});

}  // namespace quorvane::update
