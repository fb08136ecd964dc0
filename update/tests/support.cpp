/*
 * Implements the helpers declared in support.hpp, mostly on top of GLib, libarchive, httplib and
 * the openssl and minisign commands, which are run as child processes without a shell. Keys,
 * certificates and signatures live in throwaway directories that TempDir removes when it is
 * destroyed. Most failures inside a helper are recorded as non-fatal gtest failures and the helper
 * returns anyway, so the calling test fails at its own checks.
 */
#include "support.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace quorvane::update::testing {
namespace fs = std::filesystem;

Bytes to_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The encoded text is copied into the returned string before g_autofree frees GLib's buffer.
std::string base64(const std::string& text) {
    g_autofree char* encoded =
        g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
    return encoded;
}

// Binary mode keeps \r\n pairs and other bytes exactly as stored.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

int run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // The pointers borrow from argv, which outlives the call; the closing null is required by
    // g_spawn_sync.
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    int status = -1;
    GError* error = nullptr;
    if (!g_spawn_sync(nullptr, args.data(), nullptr,
                      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                               G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, nullptr, nullptr, &status, &error)) {
        ADD_FAILURE() << "cannot run " << argv[0] << ": " << error->message;
        g_error_free(error);
        return -1;
    }
    // Returns 0 only for a normal zero exit, the exit code for a non-zero exit, and -1 when the
    // child died by a signal or could not be started.
    return g_spawn_check_wait_status(status, nullptr)
               ? 0
               : (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

TempDir::TempDir() {
    g_autofree char* path = g_dir_make_tmp("quorvane-update-test-XXXXXX", nullptr);
    m_path = path;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Owner permissions are added first so remove_all can enter directories a test made read-only;
    // errors are ignored so the destructor does not throw.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(m_path, ignored);
}

LoopbackServer::LoopbackServer(std::function<void(httplib::Server&)> routes,
                               std::unique_ptr<httplib::Server> server)
    : m_server(server ? std::move(server) : std::make_unique<httplib::Server>()) {
    // Routes are installed before binding, and bind_to_any_port picks a free port on the loopback
    // address.
    routes(*m_server);
    m_port = m_server->bind_to_any_port("127.0.0.1");
    // The constructor waits for is_running, so a caller can connect through url() as soon as
    // construction ends.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServer::~LoopbackServer() {
    // stop makes listen_after_bind return, which lets join finish.
    m_server->stop();
    m_thread.join();
}

std::string LoopbackServer::url(const std::string& path, const char* scheme) const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(m_port) + path;
}

SelfSignedCert::SelfSignedCert() : cert(dir.path() / "cert.pem"), key(dir.path() / "key.pem") {
    EXPECT_EQ(run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                   "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                   key.string(), "-out", cert.string()}),
              0);
}

const SelfSignedCert& loopback_cert() {
    // A function-local static, so the openssl command runs once per process on first use, and all
    // HTTPS servers share that certificate.
    static const SelfSignedCert cert;
    return cert;
}

std::unique_ptr<httplib::Server> https_server() {
    const auto& cert = loopback_cert();
    return std::make_unique<httplib::SSLServer>(cert.cert.c_str(), cert.key.c_str());
}

MinisignKey::MinisignKey() {
    // -W creates the key without a password, so later signing needs no prompt.
    EXPECT_EQ(run({"minisign", "-G", "-W", "-p", (m_dir.path() / "key.pub").string(), "-s",
                   (m_dir.path() / "key.sec").string()}),
              0);
}

MinisignKey::MinisignKey(const std::filesystem::path& key_dir) {
    for (const char* name : {"key.pub", "key.sec"})
        std::filesystem::copy_file(key_dir / name, m_dir.path() / name);
}

std::string MinisignKey::public_key() const { return base64(read_text(m_dir.path() / "key.pub")); }

// Each call overwrites the same package file and its .minisig, so signatures must be read before
// the next call; legacy adds -l.
std::string MinisignKey::sign(const Bytes& package, bool legacy) const {
    auto file = m_dir.path() / "package";
    write_text(file, std::string(package.begin(), package.end()));
    std::vector<std::string> argv{
        "minisign", "-S", "-s", (m_dir.path() / "key.sec").string(), "-m", file.string()};
    if (legacy) argv.push_back("-l");
    EXPECT_EQ(run(argv), 0);
    return base64(read_text(file.string() + ".minisig"));
}

// The decoded signature is written beside the package as checked.minisig, the name minisign -V
// looks for by default; true only on a zero exit.
bool MinisignKey::minisign_accepts(const Bytes& package, const std::string& signature_b64) const {
    auto file = m_dir.path() / "checked";
    write_text(file, std::string(package.begin(), package.end()));
    gsize length = 0;
    g_autofree guchar* decoded = g_base64_decode(signature_b64.c_str(), &length);
    write_text(m_dir.path() / "checked.minisig",
               std::string(reinterpret_cast<char*>(decoded), length));
    return run({"minisign", "-V", "-q", "-p", (m_dir.path() / "key.pub").string(), "-m",
                file.string()}) == 0;
}

// MFD_CLOEXEC keeps the descriptor out of child processes started by run; after the write, the
// file offset sits at the end of the bytes.
PackageFd::PackageFd(const Bytes& bytes) : m_fd(::memfd_create("package", MFD_CLOEXEC)) {
    EXPECT_GE(m_fd, 0);
    EXPECT_EQ(::write(m_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

PackageFd::~PackageFd() {
    if (m_fd >= 0) ::close(m_fd);
}

Bytes make_tar_gz(const std::vector<TarEntry>& entries) {
    // The whole gzip stream must fit this 8 MiB buffer; libarchive stores the written size in
    // used.
    std::vector<char> buffer(8 << 20);
    size_t used = 0;
    archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        // Only permission bits are set here; the file type is set per case below.
        archive_entry_set_perm(entry, static_cast<__LA_MODE_T>(e.mode));
        switch (e.type) {
            case TarEntry::Type::File:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
                break;
            case TarEntry::Type::Dir:
                archive_entry_set_filetype(entry, AE_IFDIR);
                break;
            case TarEntry::Type::Symlink:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_symlink(entry, e.link.c_str());
                break;
            // A hard link is written as a regular-file entry carrying a link target.
            case TarEntry::Type::Hardlink:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_hardlink(entry, e.link.c_str());
                archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
                break;
        }
        EXPECT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << archive_error_string(writer);
        // Only entries with content write data, so directories and symlinks write none.
        if (!e.content.empty()) archive_write_data(writer, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    EXPECT_EQ(archive_write_close(writer), ARCHIVE_OK);
    archive_write_free(writer);
    // The result is cut to the bytes libarchive actually wrote.
    return Bytes(buffer.begin(), buffer.begin() + static_cast<long>(used));
}

}  // namespace quorvane::update::testing
