// What the updater needs from the running application. The shell implements it; the updater
// never sees GTK. A handle is shared (std::shared_ptr) and every member is safe from any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <tl/expected.hpp>

namespace quorvane::update {

// A native message dialog: informational style, no owner window (application-modal).
struct DialogRequest {
    enum class Buttons { Ok, OkCancel };

    std::string title;
    std::string message;
    Buttons buttons = Buttons::Ok;

    bool operator==(const DialogRequest&) const = default;
};

// Seams that only test builds fill in; the release program always has the defaults.
struct UpdateTestHooks {
    // A PEM file of certificates to trust instead of the system's, for HTTPS on loopback.
    std::optional<std::filesystem::path> tls_ca_file;
    // Called as each installation step begins, with the step's name; an error fails that step.
    std::function<std::error_code(std::string_view step)> at_install_step;
};

class AppHandle {
public:
    virtual ~AppHandle() = default;

    // The updater section of the compiled-in configuration: "endpoints", "pubkey", optionally
    // "dangerousInsecureTransportProtocol".
    virtual nlohmann::json updater_config() const = 0;
    // The running program's version text, e.g. "0.0.32".
    virtual std::string current_version() const = 0;
    // Path of the running executable, or the system's error text.
    virtual tl::expected<std::filesystem::path, std::string> executable_path() const = 0;
    // Runs `task` on the shell's task pool; nobody waits for it.
    virtual void spawn(std::function<void()> task) const = 0;
    // Shows the dialog on the main thread without blocking; once it is closed, `on_closed` runs
    // exactly once on a short-lived thread of its own, with true when "OK" was pressed.
    virtual void show_message(DialogRequest request,
                              std::function<void(bool accepted)> on_closed) const = 0;
    // Runs `fn` on the main thread and waits until it has returned; false when the main thread
    // cannot be reached (then `fn` never runs).
    virtual bool run_on_main_thread(std::function<void()> fn) const = 0;
    // Ends the program and starts `restart_target(executable_path())` with the same arguments.
    virtual void restart_application() const = 0;
    virtual UpdateTestHooks test_hooks() const { return {}; }
};

}  // namespace quorvane::update
