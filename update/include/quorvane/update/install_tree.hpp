// The install tree: the folder that holds the program and nothing of anyone else's. It is
// recognised by a marker file naming the program and its version; the updater replaces no
// folder without one, so a program run from a build folder or a shared bin folder is never
// swapped out together with its neighbours.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <tl/expected.hpp>

#include "quorvane/update/version.hpp"

namespace quorvane::update {

// The marker's file name inside the tree. Its text is two "key=value" lines:
//   program=quorvane
//   version=0.0.33
// Other keys are ignored; the version is a Semantic Versioning text without a leading "v".
// The .deb's tree adds "installed-with=deb": dpkg owns that tree, so an update goes through the
// package manager instead of replacing the tree behind its back.
inline constexpr std::string_view k_install_marker_name = "quorvane-install-tree";
inline constexpr std::string_view k_program_name = "quorvane";
inline constexpr std::string_view k_installed_with_key = "installed-with";
// The program that performs the privileged replacement; it lives in the tree beside the program.
inline constexpr std::string_view k_install_helper_name = "quorvane-install-helper";

std::string install_marker_text(const Version& version);

// The version the tree's marker names, or the reason ("no valid quorvane-install-tree file")
// why the folder is not one of our install trees.
tl::expected<Version, std::string> read_install_marker(const std::filesystem::path& tree);

// Whether the tree's valid marker says that a .deb installed it.
bool installed_by_package_manager(const std::filesystem::path& tree);

}  // namespace quorvane::update
