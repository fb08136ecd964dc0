// Replaces the installed tree. The old tree is only moved aside, never deleted, until the new
// one is in place; if any later step fails it is moved back, so a failed update never leaves
// the user without a program.
#include "quorvane/update/install.hpp"

#include <gio/gio.h>

#include "extract.hpp"
#include "gobject_ptr.hpp"

namespace quorvane::update {
namespace fs = std::filesystem;

namespace {

// A uniquely named directory in the system's temporary directory, removed with its contents.
class TempDir {
public:
    static tl::expected<TempDir, UpdateError> create() {
        GError* raw = nullptr;
        g_autofree char* path = g_dir_make_tmp("quorvane-update-XXXXXX", &raw);
        if (!path) return tl::unexpected(UpdateError::io(take_error_text(raw)));
        return TempDir(path);
    }
    TempDir(TempDir&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}
    TempDir& operator=(TempDir&&) = delete;
    ~TempDir() {
        std::error_code ignored;
        if (!m_path.empty()) fs::remove_all(m_path, ignored);
    }
    const fs::path& path() const { return m_path; }
    // The directory has been moved away and is no longer ours to remove.
    void release() { m_path.clear(); }

private:
    explicit TempDir(fs::path path) : m_path(std::move(path)) {}
    fs::path m_path;
};

std::error_code plain_rename(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec;
}

UpdateError io_error(const std::error_code& ec) { return UpdateError::io(ec.message()); }

// Runs as root through the elevation program. The paths arrive as positional arguments, so no
// character in them can change the command. Like the unprivileged path it keeps the old tree
// until the new one is in place and restores it otherwise.
constexpr const char* kPrivilegedMove = R"sh(set -u
backup=$(mktemp -d -- "$1.old.XXXXXX") || exit 1
mv -f -T -- "$1" "$backup/current_app" || { rmdir -- "$backup"; exit 1; }
if mv -f -T -- "$2" "$1"; then rm -rf -- "$backup"; exit 0; fi
rm -rf -- "$1"
mv -f -T -- "$backup/current_app" "$1" && rmdir -- "$backup"
exit 1
)sh";

tl::expected<void, UpdateError> privileged_move(const AppHandle& app, const InstallHooks& hooks,
                                                const fs::path& install_path,
                                                const fs::path& new_tree) {
    std::vector<std::string> args = hooks.elevate;
    for (std::string arg : {std::string("/bin/sh"), std::string("-c"), std::string(kPrivilegedMove),
                            std::string("sh"), install_path.string(), new_tree.string()})
        args.push_back(std::move(arg));
    std::vector<const char*> argv;
    for (const auto& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);

    // Started from the main thread, waited for here, so the window stays responsive while the
    // system's authentication prompt is up.
    GPtr<GSubprocess> process;
    bool reached = app.run_on_main_thread(
        [&] { process.reset(g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_NONE, nullptr)); });
    if (!reached || !process || !g_subprocess_wait(process.get(), nullptr, nullptr) ||
        !g_subprocess_get_successful(process.get()))
        return tl::unexpected(UpdateError::move_failed());
    return {};
}

// Renews the tree's modification time so that desktop caches notice the new program.
void touch(const fs::path& path) {
    const char* argv[] = {"touch", path.c_str(), nullptr};
    g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr,
                 static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                          G_SPAWN_STDERR_TO_DEV_NULL),
                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

tl::expected<void, UpdateError> install_package(std::span<const std::uint8_t> package,
                                                const fs::path& install_path, const AppHandle& app,
                                                const InstallHooks& hooks) {
    auto rename = hooks.rename ? hooks.rename : plain_rename;
    auto backup = TempDir::create();
    if (!backup) return tl::unexpected(backup.error());
    auto new_tree = TempDir::create();
    if (!new_tree) return tl::unexpected(new_tree.error());
    if (auto extracted = extract_package(package, new_tree->path()); !extracted) return extracted;

    const fs::path saved = backup->path() / "current_app";
    if (auto ec = rename(install_path, saved)) {
        if (ec != std::errc::permission_denied && ec != std::errc::operation_not_permitted)
            return tl::unexpected(io_error(ec));
        auto moved = privileged_move(app, hooks, install_path, new_tree->path());
        if (!moved) return moved;
        new_tree->release();
        touch(install_path);
        return {};
    }

    // From here until the new tree is in place, the old one lives only in the backup.
    std::error_code ec;
    bool occupied = fs::symlink_status(install_path, ec).type() != fs::file_type::not_found;
    ec.clear();
    if (occupied) fs::remove_all(install_path, ec);
    if (!ec) ec = rename(new_tree->path(), install_path);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(install_path, ignored);
        plain_rename(saved, install_path);
        return tl::unexpected(io_error(ec));
    }
    new_tree->release();
    touch(install_path);
    return {};
}

}  // namespace quorvane::update
