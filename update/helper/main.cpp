// The privileged half of an update: started with administrator rights (pkexec) when the install
// tree's folder is not the user's to change. Whoever started it is not trusted: it reads the
// package once from its standard input into a file of its own beside the tree, checks that copy's
// signature against the public key built into it, and only then performs the same installation
// as the program itself (the version rule included), replacing only a folder that carries our
// marker. Arguments: <install tree> <offered version> <running version> <signature>, the last the
// Base64 of the package's Minisign signature file.
// With "--deb" in place of the install tree it installs a .deb through the package manager
// instead (see apt_install.hpp).
// Exit status 1 with one line on standard error is a refusal or a failure; 2 a misuse.
#include <unistd.h>

#include <cstdio>
#include <quorvane/update/install.hpp>
#include <quorvane/update/package_file.hpp>
#include <quorvane/update/signature.hpp>
#include <string>

#include "apt_install.hpp"

namespace {

using namespace quorvane::update;

int fail(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: %s <install tree>|--deb <offered version> <running version> "
                     "<signature>\n",
                     argv[0]);
        return 2;
    }
    const std::filesystem::path install_path = argv[1];
    auto offered = Version::parse(argv[2]);
    auto running = Version::parse(argv[3]);
    if (!offered || !running) return fail("invalid arguments");
    PackageVerifier verifier(argv[4], QUORVANE_UPDATE_PUBKEY);
    if (std::string_view(argv[1]) == k_deb_mode) {
        auto installed = apt_install(STDIN_FILENO, verifier, *offered, *running);
        return installed ? 0 : fail(installed.error().display_text());
    }
    if (!install_path.is_absolute() || !install_path.has_filename())
        return fail("invalid arguments");

    // The copy lives on the tree's file system, in a file without a name that only this process
    // holds: the caller can change its own file, but not what is checked and unpacked here.
    auto package = PackageFile::copy_once(STDIN_FILENO, install_path.parent_path(), verifier,
                                          max_package_bytes());
    if (!package) return fail(package.error().display_text());
    auto mapped = package->map();
    if (!mapped) return fail(mapped.error().display_text());
    if (auto verified = verifier.finish(mapped->bytes()); !verified)
        return fail(verified.error().display_text());

    InstallOptions options;
    options.version = *offered;
    options.running_version = *running;
    // No application handle: as administrator there is nothing further to elevate to.
    auto installed = install_package(package->fd(), install_path, options, nullptr);
    return installed ? 0 : fail(installed.error().display_text());
}
