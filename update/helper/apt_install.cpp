#include "apt_install.hpp"

#include <fcntl.h>
#include <glib.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <quorvane/update/install.hpp>
#include <quorvane/update/package_file.hpp>
#include <string>
#include <vector>

namespace quorvane::update {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view k_package_name = "quorvane";

struct Run {
    bool ok;
    std::string output;
};

// Runs a program by argument vector (no shell), standard output kept, errors joined to it.
Run run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    g_autofree char* out = nullptr;
    g_autofree char* err = nullptr;
    int status = 0;
    const char* envp[] = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "DEBIAN_FRONTEND=noninteractive",
                          "LC_ALL=C", nullptr};
    if (!g_spawn_sync(nullptr, argv.data(), const_cast<char**>(envp), G_SPAWN_SEARCH_PATH_FROM_ENVP,
                      nullptr, nullptr, &out, &err, &status, nullptr))
        return {false, "cannot run " + args[0]};
    std::string output = std::string(out ? out : "") + (err ? err : "");
    return {g_spawn_check_wait_status(status, nullptr) != FALSE, output};
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

std::string last_line(const std::string& text) {
    auto t = trimmed(text);
    auto nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

// Debian sorts "~" before anything, as semantic versioning sorts a pre-release before its
// release; packaging writes the version so.
std::string debian_version(const Version& version) {
    auto text = version.to_string();
    if (auto dash = text.find('-'); dash != std::string::npos) text[dash] = '~';
    return text;
}

bool newer(const std::string& a, const std::string& b) {
    return run({"dpkg", "--compare-versions", a, "gt", b}).ok;
}

// A folder only root can enter, for the one file that apt must find by name.
class PrivateFolder {
public:
    PrivateFolder() {
        std::string pattern = "/var/cache/quorvane-update-XXXXXX";
        if (::mkdtemp(pattern.data())) m_path = pattern;
    }
    ~PrivateFolder() {
        std::error_code ignored;
        if (!m_path.empty()) fs::remove_all(m_path, ignored);
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

}  // namespace

tl::expected<void, UpdateError> apt_install(int from, PackageVerifier& verifier,
                                            const Version& offered, const Version& running) {
    auto refuse = [](std::string text) { return tl::unexpected(UpdateError::io(std::move(text))); };
    PrivateFolder folder;
    if (folder.path().empty()) return refuse("cannot create a private folder for the package");
    auto package = PackageFile::copy_once(from, folder.path(), verifier, max_package_bytes());
    if (!package) return tl::unexpected(package.error());
    auto mapped = package->map();
    if (!mapped) return tl::unexpected(mapped.error());
    if (auto verified = verifier.finish(mapped->bytes()); !verified) return verified;

    // The verified copy gets a name only now, inside the private folder: nobody else can reach
    // or replace it between the checks and apt.
    const fs::path deb = folder.path() / "quorvane.deb";
    const std::string self = "/proc/self/fd/" + std::to_string(package->fd());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, deb.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return refuse("cannot name the package: " + std::string(g_strerror(errno)));

    auto fields = run({"dpkg-deb", "--show", "--showformat=${Package} ${Version}", deb.string()});
    if (!fields.ok) return refuse("the package is not a .deb: " + last_line(fields.output));
    const std::string expected = std::string(k_package_name) + " " + debian_version(offered);
    if (trimmed(fields.output) != expected)
        return refuse("the package is " + trimmed(fields.output) + ", not the offered " + expected);
    auto installed = run({"dpkg-query", "--showformat=${Version}", "--show", "quorvane"});
    const std::string listed = installed.ok ? trimmed(installed.output) : "";
    for (const auto& older : {debian_version(running), listed})
        if (!older.empty() && !newer(debian_version(offered), older))
            return refuse("the package's version " + debian_version(offered) +
                          " is not newer than " + older);

    // What the new version depends on comes along; recommendations stay the user's choice. apt
    // waits for a package manager that is busy instead of failing at once.
    auto apt = run({"apt-get", "install", "--yes", "--quiet", "--no-install-recommends",
                    "--option=DPkg::Lock::Timeout=120", deb.string()});
    if (!apt.ok) return refuse("apt-get could not install the package: " + last_line(apt.output));
    return {};
}

}  // namespace quorvane::update
