// libarchive does the writing with all of its safety checks on (no "..", no absolute paths, no
// writing through symbolic links). Those checks only work on relative paths, so extraction runs
// on a thread of its own whose working directory, unshared from the process, is the target.
#include "extract.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace quorvane::update {
namespace {

constexpr int kExtractFlags = ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                              ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                              ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS;

struct ReadCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteCloser {
    void operator()(archive* a) const { archive_write_free(a); }
};

UpdateError io_error(std::string text) { return UpdateError::io(std::move(text)); }

UpdateError archive_failure(archive* a) {
    const char* text = archive_error_string(a);
    return io_error(text ? text : std::strerror(archive_errno(a)));
}

// The entry's path below the archive's top-level directory: "" for that directory itself, none
// when the entry is absolute or climbs with "..".
std::optional<std::string> path_below_top(const char* name) {
    if (!name || *name == '/') return std::nullopt;
    std::string rest;
    bool first = true;
    std::string_view path = name;
    while (!path.empty()) {
        auto slash = path.find('/');
        auto part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") return std::nullopt;
        if (first) {
            first = false;
            continue;
        }
        rest += (rest.empty() ? "" : "/") + std::string(part);
    }
    return rest;
}

// libarchive refuses a hostile entry with ARCHIVE_FAILED and no system error (or ELOOP for a
// symbolic link in the way); any other failure is a real write error.
bool refused_as_unsafe(archive* disk) {
    int code = archive_errno(disk);
    return code <= 0 || code == ELOOP;
}

tl::expected<void, UpdateError> copy_data(archive* in, archive* disk) {
    const void* block;
    size_t size;
    la_int64_t offset;
    for (;;) {
        int r = archive_read_data_block(in, &block, &size, &offset);
        if (r == ARCHIVE_EOF) return {};
        if (r < ARCHIVE_WARN) return tl::unexpected(archive_failure(in));
        if (archive_write_data_block(disk, block, size, offset) < ARCHIVE_WARN)
            return tl::unexpected(archive_failure(disk));
    }
}

tl::expected<void, UpdateError> write_entries(archive* in, archive* disk) {
    for (;;) {
        archive_entry* entry;
        int r = archive_read_next_header(in, &entry);
        if (r == ARCHIVE_EOF) return {};
        if (r < ARCHIVE_WARN) return tl::unexpected(archive_failure(in));

        auto type = archive_entry_filetype(entry);
        bool hardlink = archive_entry_hardlink(entry) != nullptr;
        if (!hardlink && type != AE_IFDIR && type != AE_IFREG && type != AE_IFLNK) continue;
        auto path = path_below_top(archive_entry_pathname(entry));
        if (!path) continue;
        if (path->empty()) {
            // The top-level directory becomes the extraction directory; keep its mode.
            if (type == AE_IFDIR) ::chmod(".", archive_entry_perm(entry) & 07777);
            continue;
        }
        archive_entry_set_pathname(entry, path->c_str());
        if (hardlink) {
            const char* target = archive_entry_hardlink(entry);
            auto inside = path_below_top(target);
            if (!inside || inside->empty()) continue;
            archive_entry_set_hardlink(entry, inside->c_str());
        }

        r = archive_write_header(disk, entry);
        if (r == ARCHIVE_FAILED && refused_as_unsafe(disk)) continue;
        if (r < ARCHIVE_WARN) return tl::unexpected(archive_failure(disk));
        if (archive_entry_size(entry) > 0)
            if (auto copied = copy_data(in, disk); !copied) return copied;
        if (archive_write_finish_entry(disk) < ARCHIVE_WARN)
            return tl::unexpected(archive_failure(disk));
    }
}

tl::expected<void, UpdateError> extract_here(std::span<const std::uint8_t> package) {
    std::unique_ptr<archive, ReadCloser> in{archive_read_new()};
    archive_read_support_filter_gzip(in.get());
    archive_read_support_format_tar(in.get());
    if (archive_read_open_memory(in.get(), package.data(), package.size()) != ARCHIVE_OK)
        return tl::unexpected(archive_failure(in.get()));
    if (archive_filter_code(in.get(), 0) != ARCHIVE_FILTER_GZIP)
        return tl::unexpected(io_error("invalid gzip header: the package is not gzip data"));

    std::unique_ptr<archive, WriteCloser> disk{archive_write_disk_new()};
    archive_write_disk_set_options(disk.get(), kExtractFlags);
    auto written = write_entries(in.get(), disk.get());
    // Closing applies deferred directory modes; its failure is a write failure too.
    if (archive_write_close(disk.get()) != ARCHIVE_OK && written)
        return tl::unexpected(archive_failure(disk.get()));
    return written;
}

}  // namespace

tl::expected<void, UpdateError> extract_package(std::span<const std::uint8_t> package,
                                                const std::filesystem::path& directory) {
    tl::expected<void, UpdateError> result;
    std::thread worker([&] {
        // A private working directory for this thread only; the rest of the process keeps its own.
        if (::unshare(CLONE_FS) != 0 || ::chdir(directory.c_str()) != 0) {
            result =
                tl::unexpected(io_error(std::error_code(errno, std::system_category()).message()));
            return;
        }
        result = extract_here(package);
    });
    worker.join();
    return result;
}

}  // namespace quorvane::update
