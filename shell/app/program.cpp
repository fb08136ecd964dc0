#include "program.hpp"

#include <iostream>

#include "assets/embedded_assets.hpp"
#include "shell.hpp"

namespace quorvane::shell {
namespace {

// The services in the order they are set up and their page scripts are injected.
ServiceRegistry register_services() {
    ServiceRegistry registry;
    registry.add({.name = "url-opener", .page_script = {}, .setup = {}});
    registry.add({.name = "deep-link", .page_script = {}, .setup = {}});
    registry.add({.name = "updater", .page_script = {}, .setup = {}});
    registry.add({.name = "dialog", .page_script = {}, .setup = {}});
    return registry;
}

void on_menu_event(Shell&, const std::string& item_id) {
    if (item_id != "check_update") return;
}

}  // namespace

int run_program(int argc, char** argv, const BuildSettings& settings) {
    auto services = register_services();
    auto context = build_app_context_on_thread(settings, assets::embedded_asset_table());
    if (!context) {
        std::cerr << "error: " << context.error().message << "\n";
        return k_startup_failure_status;
    }
    Shell shell(std::move(*context), std::move(services), on_menu_event,
                ShellOptions{.automation = settings.automation});
    return shell.run(argc, argv);
}

}  // namespace quorvane::shell
