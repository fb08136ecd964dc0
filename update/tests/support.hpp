// Test helpers: loopback HTTP(S) servers, throwaway directories, Minisign keys made with the real
// command, and .tar.gz packages written with libarchive.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::update::testing {

using Bytes = std::vector<std::uint8_t>;

Bytes to_bytes(const std::string& text);
std::string base64(const std::string& text);
std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, const std::string& text);

// Runs a command (argument vector, no shell); returns its exit status.
int run(const std::vector<std::string>& argv);

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// An httplib server on 127.0.0.1 and a free port, running until destroyed.
class LoopbackServer {
public:
    explicit LoopbackServer(std::function<void(httplib::Server&)> routes,
                            std::unique_ptr<httplib::Server> server = nullptr);
    ~LoopbackServer();
    std::string url(const std::string& path, const char* scheme = "http") const;

private:
    std::unique_ptr<httplib::Server> m_server;
    int m_port = 0;
    std::thread m_thread;
};

// A self-signed certificate made for this test run.
struct SelfSignedCert {
    TempDir dir;
    std::filesystem::path cert, key;
    SelfSignedCert();
};

// One certificate for 127.0.0.1 shared by the tests, and an HTTPS server that presents it.
const SelfSignedCert& loopback_cert();
std::unique_ptr<httplib::Server> https_server();

class MinisignKey {
public:
    MinisignKey();
    // A copy of the key pair in `key_dir` (key.pub, key.sec).
    explicit MinisignKey(const std::filesystem::path& key_dir);
    // Base64 of the public key file, as the configuration carries it.
    std::string public_key() const;
    // Base64 of the signature file; `legacy` signs the bytes instead of their hash.
    std::string sign(const Bytes& package, bool legacy = false) const;
    // The real command's verdict on a decoded signature file.
    bool minisign_accepts(const Bytes& package, const std::string& signature_b64) const;

private:
    TempDir m_dir;
};

struct TarEntry {
    enum class Type { File, Dir, Symlink, Hardlink };
    std::string path;
    Type type = Type::File;
    std::string content;  // file data
    std::string link;     // symbolic or hard link target
    unsigned mode = 0644;
};

// A package's bytes in a file without a name, as the installation reads them.
class PackageFd {
public:
    explicit PackageFd(const Bytes& bytes);
    ~PackageFd();
    PackageFd(const PackageFd&) = delete;
    PackageFd& operator=(const PackageFd&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

Bytes make_tar_gz(const std::vector<TarEntry>& entries);

}  // namespace quorvane::update::testing
