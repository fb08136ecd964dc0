// The menu's update check: the check task, its dialogs, the install task and the restart.
#pragma once

#include <filesystem>
#include <memory>

#include "quorvane/update/app_handle.hpp"

namespace quorvane::update {

// Starts the check on the shell's task pool and returns at once.
void run_update_check(std::shared_ptr<const AppHandle> app);

// Removes, on the task pool, what an interrupted update left beside the running program's
// install tree, so that it does not stay until the next update.
void remove_update_leftovers_later(std::shared_ptr<const AppHandle> app);

// The program a restart starts: inside a "Contents/MacOS" bundle the "CFBundleExecutable" of
// its "Info.plist", otherwise the running executable itself.
std::filesystem::path restart_target(const std::filesystem::path& executable);

}  // namespace quorvane::update
