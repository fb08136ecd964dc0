/*
 * Copies an incoming package from a file descriptor into a nameless temporary file in a given
 * directory. Each piece is read, checked against a size limit, passed to a PackageVerifier and
 * then written. copy_once drives this through create and append, and `m_size` keeps the byte count
 * the limit is checked against. MappedFile::of can then map a descriptor read-only so the whole
 * file can be examined in memory. Both wrapper types are move-only owners that release their
 * descriptor or mapping once.
 */
#include "quorvane/update/package_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

#include "quorvane/update/signature.hpp"

namespace quorvane::update {
namespace {

// Each read in copy_once takes at most 1,048,576 bytes. The buffer is heap-allocated because it is
// too large to keep on the stack comfortably.
constexpr std::size_t k_piece = 1024 * 1024;

// The message is taken from `errno`, so this must be called straight after the failing system
// call, before anything else can change `errno`.
UpdateError last_io_error() {
    return UpdateError::io(std::error_code(errno, std::system_category()).message());
}

// O_TMPFILE makes a file that never has a name. Where the file system cannot, a named file
// private to us (0600) is unlinked at once.
int unnamed_file(const std::filesystem::path& dir) {
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // The fallback is used only for errors that mean O_TMPFILE itself is unsupported. Other
    // errors, such as a missing or unwritable directory, are returned with `errno` left unchanged.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    std::string pattern = (dir / ".quorvane-package-XXXXXX").string();
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    // Removing the name at once leaves the open descriptor as the only way to reach the file. The
    // file is deleted when that descriptor is closed.
    if (fd >= 0) ::unlink(pattern.c_str());
    return fd;
}

}  // namespace

UpdateError package_too_large(std::uint64_t limit) {
    return {UpdateError::Kind::Transport,
            "the package is larger than the limit of " + std::to_string(limit) + " bytes"};
}

// The moved-from object is left with a null pointer, so its destructor does not unmap the region a
// second time.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}

MappedFile::~MappedFile() {
    if (m_data) ::munmap(const_cast<std::uint8_t*>(m_data), m_size);
}

tl::expected<MappedFile, UpdateError> MappedFile::of(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return tl::unexpected(last_io_error());
    MappedFile mapped;
    // An empty file is not mapped, because a zero-length mmap fails. The result has null data and
    // size 0.
    if (st.st_size == 0) return mapped;
    void* data =
        ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) return tl::unexpected(last_io_error());
    mapped.m_data = static_cast<const std::uint8_t*>(data);
    mapped.m_size = static_cast<std::size_t>(st.st_size);
    return mapped;
}

tl::expected<PackageFile, UpdateError> PackageFile::create(const std::filesystem::path& dir) {
    int fd = unnamed_file(dir);
    if (fd < 0) return tl::unexpected(last_io_error());
    return PackageFile(fd);
}

PackageFile::PackageFile(PackageFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_size(std::exchange(other.m_size, 0)) {}

PackageFile::~PackageFile() {
    if (m_fd >= 0) ::close(m_fd);
}

tl::expected<void, UpdateError> PackageFile::append(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // `write` may accept fewer bytes than it was given. The loop moves the span forward by the
        // amount written until the span is empty.
        ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // A full disk is a failure, never a shorter package.
        if (n <= 0) return tl::unexpected(last_io_error());
        m_size += static_cast<std::uint64_t>(n);
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

tl::expected<PackageFile, UpdateError> PackageFile::copy_once(int from,
                                                              const std::filesystem::path& dir,
                                                              PackageVerifier& verifier,
                                                              std::uint64_t limit) {
    auto copy = create(dir);
    // This returns the failed `expected` from `create` as it is.
    if (!copy) return copy;
    auto piece = std::make_unique<std::array<std::uint8_t, k_piece>>();
    for (;;) {
        ssize_t n = ::read(from, piece->data(), piece->size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return tl::unexpected(last_io_error());
        if (n == 0) return copy;
        std::span<const std::uint8_t> bytes(piece->data(), static_cast<std::size_t>(n));
        // The limit is checked before the bytes reach the verifier or the file. With a limit of
        // 10, a size of 8 and a 3-byte piece, 11 > 10 fails, while reaching exactly 10 is allowed.
        if (copy->size() + bytes.size() > limit) return tl::unexpected(package_too_large(limit));
        // The verifier gets each piece in the same order it is written, so its hash covers exactly
        // the bytes in the copy.
        verifier.add(bytes);
        if (auto written = copy->append(bytes); !written) return tl::unexpected(written.error());
    }
}

}  // namespace quorvane::update
