#include "program.hpp"

#include <iostream>
#include <quorvane/update/flow.hpp>
#include <vector>

#include "app_menu.hpp"
#include "embedded_assets.hpp"
#include "page_scripts.hpp"
#include "shell.hpp"

namespace quorvane::shell {
namespace {

// Injected after the bridge's bootstrap, in this order.
std::vector<std::string_view> page_scripts_after_bootstrap() {
    return {page_scripts::k_link_interceptor, page_scripts::k_dialog_shim};
}

void on_menu_event(Shell& shell, const std::string& item_id) {
    if (item_id == k_check_update_id) update::run_update_check(shell.update_handle());
}

// Starts the program again, from the new files after an update, with the same options but
// without the URLs it was launched to open: those were delivered once, and a sign-in link
// handed over again would be a second delivery of the same batch. `executable` is where the
// program was started from: by now the running file itself may have been replaced. A start
// that fails is written out and ends this process with a failure status.
bool restart(const std::filesystem::path& executable, int argc, char** argv) {
    if (executable.empty()) return false;
    const std::string target = update::restart_target(executable).string();
    std::vector<char*> arguments{const_cast<char*>(target.c_str())};
    for (int i = 1; i < argc; ++i) {
        if (g_str_has_prefix(argv[i], "-")) arguments.push_back(argv[i]);
    }
    arguments.push_back(nullptr);
    g_autoptr(GError) error = nullptr;
    if (g_spawn_async(nullptr, arguments.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr,
                      nullptr, &error))
        return true;
    std::cerr << "error: restarting " << target << " failed: " << error->message << "\n";
    return false;
}

}  // namespace

int run_program(int argc, char** argv, const BuildSettings& settings) {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    auto context = build_app_context_on_thread(settings, assets::embedded_asset_table());
    if (!context) {
        std::cerr << "error: " << context.error().message << "\n";
        return k_startup_failure_status;
    }
    // Left to itself, GTK ends the process with status 1 when no display can be opened; asked
    // first, a start without one fails like every other start-up failure.
    if (!gtk_init_check()) {
        std::cerr << "error: running the application failed: cannot open a display\n";
        return k_startup_failure_status;
    }
    int status = 0;
    bool restart_requested = false;
    {
        Shell shell(std::move(*context), page_scripts_after_bootstrap(), on_menu_event,
                    ShellOptions{.test_build = settings.automation});
        status = shell.run(argc, argv);
        restart_requested = shell.restart_requested();
    }
    if (restart_requested) return restart(executable, argc, argv) ? 0 : 1;
    return status;
}

}  // namespace quorvane::shell
