// The privileged half of an update: started with administrator rights (pkexec) when the install
// tree's folder is not the user's to change. It performs the same installation as the program
// itself, from the package bytes on its standard input, and replaces only a folder that carries
// our marker. Arguments: <install tree> <offered version> <running version>.
// Exit status 1 with one line on standard error is a refusal or a failure; 2 a misuse.
#include <unistd.h>

#include <cstdio>
#include <quorvane/update/install.hpp>
#include <vector>

namespace {

using namespace quorvane::update;

int fail(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <install tree> <offered version> <running version>\n",
                     argv[0]);
        return 2;
    }
    const std::filesystem::path install_path = argv[1];
    auto offered = Version::parse(argv[2]);
    auto running = Version::parse(argv[3]);
    if (!install_path.is_absolute() || !offered || !running) return fail("invalid arguments");

    const std::uint64_t limit = max_package_bytes();
    std::vector<std::uint8_t> package;
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0) return fail("cannot read the package");
        if (n == 0) break;
        if (package.size() + static_cast<std::size_t>(n) > limit)
            return fail("the package is larger than the limit of " + std::to_string(limit) +
                        " bytes");
        package.insert(package.end(), buffer, buffer + n);
    }

    InstallOptions options;
    options.version = *offered;
    options.running_version = *running;
    // No application handle: as administrator there is nothing further to elevate to.
    auto installed = install_package(package, install_path, options, nullptr);
    return installed ? 0 : fail(installed.error().display_text());
}
