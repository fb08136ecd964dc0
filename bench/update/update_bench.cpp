// Installs a large signed package from a loopback HTTPS server and compares the time with what the
// public tools need for the same file already on disk: `minisign -V` plus `tar -xzf`. Also
// reports the peak memory of the process against the package size.
//
// Usage: update_bench [package MiB, default 200] [runs, default 5]
#include <glib.h>
#include <httplib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <quorvane/update/install_tree.hpp>
#include <quorvane/update/update_client.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace quorvane::update;
using Clock = std::chrono::steady_clock;

namespace {

// Runs a command found on PATH with its output discarded and waits for it: -1 when it cannot be
// started, 0 when it exits with status 0, and 1 for any other end, a signal included.
int run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    // g_spawn_sync needs the argument array to end with a null pointer.
    args.push_back(nullptr);
    int status = -1;
    if (!g_spawn_sync(nullptr, args.data(), nullptr,
                      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                               G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, nullptr, nullptr, &status, nullptr))
        return -1;
    return g_spawn_check_wait_status(status, nullptr) ? 0 : 1;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The update reads the signature and the key as the Base64 of whole Minisign files, so the files
// are encoded as they lie on disk.
std::string base64_file(const fs::path& path) {
    auto text = read_file(path);
    g_autofree char* encoded =
        g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
    return encoded;
}

// Takes a copy, so the caller's order is kept; for an even count it picks the upper middle, e.g.
// six values give index 3, the fourth smallest. runs is at least 5 and every run adds a value
// before any early return, so the vector is never empty here.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Stands in for the shell; installation never needs more than the main-thread call.
class BenchApp : public AppHandle {
public:
    nlohmann::json updater_config() const override { return {}; }
    std::string current_version() const override { return "0.0.32"; }
    tl::expected<fs::path, std::string> executable_path() const override { return fs::path(); }
    // Tasks and main-thread calls run at once on the calling thread, and every dialog is answered
    // yes, so one call to the installer does all the work inline.
    void spawn(std::function<void()> task) const override { task(); }
    void show_message(DialogRequest, std::function<void(bool)> done) const override { done(true); }
    bool run_on_main_thread(std::function<void()> fn) const override {
        fn();
        return true;
    }
    void restart_application() const override {}
};

// A tree of incompressible files, so the package is as large as the tree.
void make_tree(const fs::path& dir, std::size_t mib) {
    // The fixed seed makes the bytes the same on every run. Each file gets at most 8 MiB: for mib
    // = 20, part0 and part1 hold 8 MiB each and part2 holds 4 MiB.
    fs::create_directories(dir / "lib");
    std::mt19937_64 random(42);
    // 2^17 words of 8 bytes each make 1 MiB.
    std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
    for (std::size_t file = 0; file * 8 < mib; ++file) {
        std::ofstream out(dir / "lib" / ("part" + std::to_string(file)), std::ios::binary);
        for (std::size_t i = 0; i < 8 && file * 8 + i < mib; ++i) {
            for (auto& word : block) word = random();
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(block.size() * sizeof block[0]));
        }
    }
    std::ofstream(dir / "quorvane", std::ios::binary) << "#!/bin/sh\n";
    fs::permissions(dir / "quorvane", static_cast<fs::perms>(0755));
    // The marker carries 0.0.33, the version that update.version later announces.
    std::ofstream(dir / k_install_marker_name) << install_marker_text(*Version::parse("0.0.33"));
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t mib = argc > 1 ? std::stoul(argv[1]) : 200;
    // Fewer than 5 runs are raised to 5; a non-numeric argument makes std::stoul or std::stoi
    // throw.
    int runs = std::max(5, argc > 2 ? std::stoi(argv[2]) : 5);

    g_autofree char* work_raw = g_dir_make_tmp("quorvane-update-bench-XXXXXX", nullptr);
    fs::path work = work_raw;
    fs::path package = work / "package.tar.gz";
    make_tree(work / "src" / "Quorvane", mib);
    if (run({"tar", "-czf", package.string(), "-C", (work / "src").string(), "Quorvane"}) != 0 ||
        run({"minisign", "-G", "-W", "-p", (work / "key.pub").string(), "-s",
             (work / "key.sec").string()}) != 0 ||
        run({"minisign", "-S", "-s", (work / "key.sec").string(), "-m", package.string()}) != 0 ||
        run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
             "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
             (work / "key.pem").string(), "-out", (work / "cert.pem").string()}) != 0) {
        std::fprintf(stderr, "cannot prepare the package\n");
        return 1;
    }
    // Only the package is needed from now on.
    fs::remove_all(work / "src");
    const auto package_size = fs::file_size(package);

    // The server runs in a child process so that its copy of the package does not count
    // towards this process's peak memory.
    int ready[2];
    if (pipe(ready) != 0) return 1;
    pid_t server_pid = fork();
    if (server_pid == 0) {
        // The child gets its own copies of work, package and package_size from the fork.
        httplib::SSLServer server((work / "cert.pem").c_str(), (work / "key.pem").c_str());
        server.Get("/package.tar.gz", [&](const httplib::Request&, httplib::Response& r) {
            auto file = std::make_shared<std::ifstream>(package, std::ios::binary);
            r.set_content_provider(
                package_size, "application/octet-stream",
                [file](size_t offset, size_t length, httplib::DataSink& sink) {
                    // Reads at most 1 MiB at the requested offset, so the server never holds the
                    // whole package; httplib calls the provider again for the bytes still left.
                    std::vector<char> buffer(std::min<size_t>(length, 1 << 20));
                    file->seekg(static_cast<std::streamoff>(offset));
                    file->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                    return sink.write(buffer.data(), static_cast<size_t>(file->gcount()));
                });
        });
        // Binds to a free port and sends its number through the pipe before blocking in listen.
        int port = server.bind_to_any_port("127.0.0.1");
        if (write(ready[1], &port, sizeof port) != sizeof port) _exit(1);
        server.listen_after_bind();
        // _exit ends the child without running the destructors and exit handlers it shares with
        // the parent.
        _exit(0);
    }
    int port = 0;
    // Blocks until the child has bound its port, so the first download cannot reach a closed port.
    if (read(ready[0], &port, sizeof port) != sizeof port) return 1;

    auto app = std::make_shared<BenchApp>();
    AvailableUpdate update;
    update.package_url = "https://127.0.0.1:" + std::to_string(port) + "/package.tar.gz";
    update.request.tls_ca_file = work / "cert.pem";
    update.version = "0.0.33";
    update.current_version = "0.0.32";
    update.signature = base64_file(package.string() + ".minisig");
    update.public_key = base64_file(work / "key.pub");
    update.app = app;

    std::vector<double> ours, tools;
    // Each run installs over a fresh folder that holds an old program and a 0.0.32 marker, which
    // matches current_version.
    for (int i = 0; i < runs; ++i) {
        fs::path install = work / ("app" + std::to_string(i));
        fs::create_directories(install);
        std::ofstream(install / "quorvane") << "old";
        std::ofstream(install / k_install_marker_name)
            << install_marker_text(*Version::parse("0.0.32"));
        update.install_path = install;
        // Only the download, check and install are timed; setting up and removing the folder are
        // left out.
        auto start = Clock::now();
        auto installed = update.download_and_install_package(nullptr, nullptr);
        ours.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        if (!installed) {
            std::fprintf(stderr, "install failed: %s\n", installed.error().text.c_str());
            kill(server_pid, SIGTERM);
            return 1;
        }
        fs::remove_all(install);

        fs::path out = work / ("tar" + std::to_string(i));
        fs::create_directories(out);
        start = Clock::now();
        // With && tar only runs if the signature holds, and the clock covers both tools.
        bool ok = run({"minisign", "-V", "-q", "-p", (work / "key.pub").string(), "-m",
                       package.string()}) == 0 &&
                  run({"tar", "-xzf", package.string(), "-C", out.string()}) == 0;
        tools.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        fs::remove_all(out);
        if (!ok) {
            std::fprintf(stderr, "minisign or tar failed\n");
            kill(server_pid, SIGTERM);
            return 1;
        }
    }
    // The server is stopped and reaped before the figures are printed.
    kill(server_pid, SIGTERM);
    waitpid(server_pid, nullptr, 0);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double package_mib = static_cast<double>(package_size) / (1 << 20);
    // On Linux ru_maxrss is in KiB, so dividing by 1024 gives MiB. It is the peak over the whole
    // life of the process, set-up included, while the server's memory counts in its own process.
    const double peak_mib = static_cast<double>(usage.ru_maxrss) / 1024;
    std::printf("package: %.1f MiB, runs: %d\n", package_mib, runs);
    std::printf("download + verify + install, median: %.3f s\n", median(ours));
    std::printf("minisign -V + tar -xzf, median:      %.3f s\n", median(tools));
    // The ratio is above 1 when the installer is slower than the two tools run one after the
    // other.
    std::printf("ratio of medians: %.2fx (goal <= 1.20x)\n", median(ours) / median(tools));
    std::printf("peak memory: %.1f MiB = %.2fx the package\n", peak_mib, peak_mib / package_mib);
    fs::remove_all(work);
    return 0;
}
