// The package on its way: an unnamed file that nobody can open by name, gone with its last
// descriptor. The download writes it, the signature test and the unpacking read it, and the
// privileged helper receives its descriptor; it is never held whole in memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <tl/expected.hpp>

#include "quorvane/update/update_error.hpp"

namespace quorvane::update {

class PackageVerifier;

// A read-only mapping of a whole file; pages are read only when touched.
class MappedFile {
public:
    MappedFile() = default;
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&&) = delete;
    ~MappedFile();
    static tl::expected<MappedFile, UpdateError> of(int fd);
    std::span<const std::uint8_t> bytes() const { return {m_data, m_size}; }

private:
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

class PackageFile {
public:
    // A new empty file in `dir`, on that folder's file system.
    static tl::expected<PackageFile, UpdateError> create(const std::filesystem::path& dir);
    PackageFile(PackageFile&& other) noexcept;
    PackageFile& operator=(PackageFile&&) = delete;
    ~PackageFile();

    int fd() const { return m_fd; }
    std::uint64_t size() const { return m_size; }
    tl::expected<void, UpdateError> append(std::span<const std::uint8_t> bytes);
    tl::expected<MappedFile, UpdateError> map() const { return MappedFile::of(m_fd); }

    // Reads `from` to its end exactly once, into a new file in `dir`, feeding every byte to
    // `verifier` on the way: what is checked afterwards is the copy, which nobody else can
    // change, whatever happens to `from` meanwhile. More than `limit` bytes is an error.
    static tl::expected<PackageFile, UpdateError> copy_once(int from,
                                                            const std::filesystem::path& dir,
                                                            PackageVerifier& verifier,
                                                            std::uint64_t limit);

private:
    explicit PackageFile(int fd) : m_fd(fd) {}
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

UpdateError package_too_large(std::uint64_t limit);

}  // namespace quorvane::update
