#include "update_handle.hpp"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <system_error>
#include <thread>

#include "bridge/dialogs.hpp"
#include "build_settings.hpp"
#include "shell.hpp"

namespace quorvane::shell {
namespace {

// Runs `fn` on the main thread's loop; the caller does not wait.
void post_to_main(std::function<void()> fn) {
    g_main_context_invoke_full(
        g_main_context_default(), G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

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

void UpdateHandle::spawn(std::function<void()> task) const {
    GTask* gtask = g_task_new(nullptr, nullptr, nullptr, nullptr);
    g_task_set_task_data(gtask, new std::function<void()>(std::move(task)),
                         [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_task_run_in_thread(gtask, [](GTask*, gpointer, gpointer data, GCancellable*) {
        (*static_cast<std::function<void()>*>(data))();
    });
    g_object_unref(gtask);
}

void UpdateHandle::show_message(update::DialogRequest request,
                                std::function<void(bool accepted)> on_closed) const {
    GtkApplication* app = m_shell.application();
    post_to_main([app, request = std::move(request), on_closed = std::move(on_closed)]() mutable {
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
    post_to_main([&fn, &done] {
        fn();
        done.set_value();
    });
    finished.wait();
    return true;
}

void UpdateHandle::restart_application() const {
    if (g_main_context_is_owner(g_main_context_default())) {
        m_shell.quit_for_restart();
        return;
    }
    Shell& shell = m_shell;
    post_to_main([&shell] { shell.quit_for_restart(); });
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
