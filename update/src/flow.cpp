// The update flow: every outcome of the check and of the installation becomes one dialog.
#include "quorvane/update/flow.hpp"

#include <atomic>

#include "quorvane/update/update_client.hpp"

namespace quorvane::update {
namespace {

using Handle = std::shared_ptr<const AppHandle>;

// Two accepted offers must not replace the tree at the same time.
std::atomic_flag g_installing = ATOMIC_FLAG_INIT;

void show(
    const Handle& app, std::string title, std::string message,
    std::function<void(bool)> on_closed = [](bool) {}) {
    app->show_message({std::move(title), std::move(message), DialogRequest::Buttons::Ok},
                      std::move(on_closed));
}

void install_task(const Handle& app, const AvailableUpdate& update) {
    if (g_installing.test_and_set()) {
        show(app, "Update Error",
             "Failed to install update: " + UpdateError::install_in_progress().display_text());
        return;
    }
    auto installed = update.download_and_install_package([](std::size_t, auto) {}, [] {});
    g_installing.clear();
    if (!installed) {
        show(app, "Update Error", "Failed to install update: " + installed.error().display_text());
        return;
    }
    show(app, "Update Success", "Update installed. The app will now restart.",
         [app](bool) { app->restart_application(); });
}

void check_task(const Handle& app) {
    auto client = UpdateClient::from_config(app);
    if (!client) {
        show(app, "Error", "Failed to get updater handle: " + client.error().display_text());
        return;
    }
    auto result = client->check_for_update();
    if (!result) {
        show(app, "Update Error", "Failed to check for updates: " + result.error().display_text());
        return;
    }
    if (!*result) {
        show(app, "No Update Available", "You are on the latest version.");
        return;
    }
    auto update = std::make_shared<const AvailableUpdate>(std::move(**result));
    app->show_message(
        {"Update Available", "New version " + update->version + " available! Download and install?",
         DialogRequest::Buttons::OkCancel},
        [app, update](bool accepted) {
            if (accepted) app->spawn([app, update] { install_task(app, *update); });
        });
}

}  // namespace

void run_update_check(std::shared_ptr<const AppHandle> app) {
    app->spawn([app] { check_task(app); });
}

void remove_update_leftovers_later(std::shared_ptr<const AppHandle> app) {
    app->spawn([app] {
        auto tree = app->executable_path().and_then(
            [](const std::filesystem::path& exe)
                -> tl::expected<std::filesystem::path, std::string> {
                auto path = install_path_for(exe);
                if (!path) return tl::unexpected(path.error().text);
                return *path;
            });
        if (tree) remove_update_leftovers(*tree);
    });
}

}  // namespace quorvane::update
