#include "update_handle.hpp"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <system_error>
#include <thread>

#include "build_settings.hpp"
#include "dialogs.hpp"
#include "glib_helpers.hpp"
#include "shell.hpp"

namespace quorvane::shell {
nlohmann::json UpdateHandle::updater_config() const { return m_shell.updater_config(); }

std::string UpdateHandle::current_version() const { return m_shell.context().config.version; }

UpdateHandle::UpdateHandle(Shell& shell) : m_shell(shell) {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    m_executable =
        error ? tl::expected<std::filesystem::path, std::string>(tl::unexpected(error.message()))
              : std::move(path);
}

tl::expected<std::filesystem::path, std::string> UpdateHandle::executable_path() const {
    return m_executable;
}

void UpdateHandle::spawn(std::function<void()> task) const { glib::run_in_pool(std::move(task)); }

void UpdateHandle::show_message(update::DialogRequest request,
                                std::function<void(bool accepted)> on_closed) const {
    GtkApplication* app = m_shell.application();
    glib::invoke_on_main([app, request = std::move(request),
                          on_closed = std::move(on_closed)]() mutable {
        show_native_dialog(app,
                           {request.title, request.message,
                            request.buttons == update::DialogRequest::Buttons::OkCancel},
                           [on_closed = std::move(on_closed)](bool accepted) {
                               // The answer is handled off the main thread, so a slow follow-up
                               // never freezes the window.
                               std::thread([on_closed, accepted] { on_closed(accepted); }).detach();
                           });
    });
}

bool UpdateHandle::run_on_main_thread(std::function<void()> fn) const {
    if (g_main_context_is_owner(g_main_context_default())) {
        fn();
        return true;
    }
    if (!m_shell.is_running()) return false;
    std::promise<void> done;
    auto finished = done.get_future();
    glib::invoke_on_main([&fn, &done] {
        try {
            fn();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    finished.get();  // what `fn` threw goes on in this thread, which would otherwise wait forever
    return true;
}

void UpdateHandle::restart_application() const {
    if (g_main_context_is_owner(g_main_context_default())) {
        m_shell.quit_for_restart();
        return;
    }
    Shell& shell = m_shell;
    glib::invoke_on_main([&shell] { shell.quit_for_restart(); });
    // The process ends from the main thread; this thread has nothing left to do.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace quorvane::shell

namespace quorvane::shell {

// Test builds only: QUORVANE_TEST_TLS_CA_FILE names certificates the updater trusts instead of
// the system's (the tests' release server runs HTTPS on loopback), and
// QUORVANE_TEST_INSTALL_FAULT=<step>:fail|kill makes the installation fail, or the process
// die, as that step begins.
update::UpdateTestHooks UpdateHandle::test_hooks() const {
    if (!k_build_settings.automation) return {};
    update::UpdateTestHooks hooks;
    if (const char* ca = std::getenv("QUORVANE_TEST_TLS_CA_FILE")) hooks.tls_ca_file = ca;
    if (const char* fault = std::getenv("QUORVANE_TEST_INSTALL_FAULT")) {
        std::string_view spec = fault;
        auto colon = spec.find(':');
        std::string step(spec.substr(0, colon));
        bool kill = colon != std::string_view::npos && spec.substr(colon + 1) == "kill";
        hooks.at_install_step = [step, kill](std::string_view at) -> std::error_code {
            if (at != step) return {};
            if (kill) ::kill(::getpid(), SIGKILL);
            return std::make_error_code(std::errc::io_error);
        };
    }
    return hooks;
}

}  // namespace quorvane::shell
