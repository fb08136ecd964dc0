// An application handle for tests: dialogs are recorded and answered by a rule, tasks run on
// threads that the test joins.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <quorvane/update/app_handle.hpp>
#include <thread>
#include <vector>

namespace quorvane::update::testing {

class FakeApp : public AppHandle {
public:
    nlohmann::json config = nlohmann::json::object();
    std::string version = "0.0.32";
    std::filesystem::path executable = "/opt/quorvane/quorvane";
    bool main_thread_reachable = true;
    UpdateTestHooks hooks;
    // Which button closes a dialog; "OK" unless told otherwise.
    std::function<bool(const DialogRequest&)> answer = [](const DialogRequest&) { return true; };
    std::atomic<int> restarts{0};

    ~FakeApp() override;

    nlohmann::json updater_config() const override { return config; }
    std::string current_version() const override { return version; }
    tl::expected<std::filesystem::path, std::string> executable_path() const override {
        return executable;
    }
    void spawn(std::function<void()> task) const override;
    void show_message(DialogRequest request, std::function<void(bool)> on_closed) const override;
    bool run_on_main_thread(std::function<void()> fn) const override;
    void restart_application() const override { ++const_cast<FakeApp*>(this)->restarts; }
    UpdateTestHooks test_hooks() const override { return hooks; }

    // Waits until `count` dialogs have been shown (or a time-out) and returns all of them.
    std::vector<DialogRequest> wait_for_dialogs(std::size_t count) const;
    // Joins every task and dialog thread, including those they started.
    void join_all() const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable std::vector<DialogRequest> m_dialogs;
    mutable std::vector<std::thread> m_threads;
};

}  // namespace quorvane::update::testing
