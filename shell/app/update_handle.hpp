// The shell as the updater sees it: configuration, task pool, dialogs, restart.
#pragma once

#include <quorvane/update/app_handle.hpp>

namespace quorvane::shell {

class Shell;

class UpdateHandle final : public update::AppHandle {
public:
    explicit UpdateHandle(Shell& shell);

    nlohmann::json updater_config() const override;
    std::string current_version() const override;
    tl::expected<std::filesystem::path, std::string> executable_path() const override;
    void spawn(std::function<void()> task) const override;
    void show_message(update::DialogRequest request,
                      std::function<void(bool accepted)> on_closed) const override;
    bool run_on_main_thread(std::function<void()> fn) const override;
    void restart_application() const override;
    update::UpdateTestHooks test_hooks() const override;

private:
    Shell& m_shell;
    // Read once at start: after an update has replaced the files, the running executable's
    // own link points at the removed old file.
    tl::expected<std::filesystem::path, std::string> m_executable;
};

}  // namespace quorvane::shell
