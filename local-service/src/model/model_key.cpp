// Reading the model's key. The file's mode is checked on the opened file itself, so that a file
// swapped in between the check and the read cannot slip through.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "model/model_config.hpp"

namespace quorvane::local_service::model {
namespace {

// Reading stops once the text grows past this, at most one 4096-byte buffer later, and the key is
// refused as too long.
constexpr std::size_t k_longest_key = 16 * 1024;

// Each path that returns after the open closes the descriptor first, and every failure carries
// code 2.
Result<ModelKey> read_key_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return fail(2, "--model-key-file: cannot open \"" + path + "\"");
    struct stat info {};
    std::string text;
    bool too_open = false;
    bool too_long = false;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // Any permission bit for group or others refuses the file; e.g. mode 0640 masked with 077
        // leaves 040, so the loop below never reads.
        too_open = (info.st_mode & 077) != 0;
        std::array<char, 4096> buffer{};
        for (ssize_t got; !too_open && (got = ::read(fd, buffer.data(), buffer.size())) > 0;) {
            text.append(buffer.data(), static_cast<std::size_t>(got));
            if (text.size() > k_longest_key) too_long = true;
            if (too_long) break;
        }
    } else {
        ::close(fd);
        return fail(2, "--model-key-file: \"" + path + "\" is not a file");
    }
    ::close(fd);
    if (too_open) {
        return fail(2, "--model-key-file: \"" + path +
                           "\" can be read by other users; make it readable by its owner only "
                           "(chmod 600)");
    }
    if (too_long) return fail(2, "--model-key-file: \"" + path + "\" is too long for a key");
    // Trailing newlines, carriage returns and spaces are trimmed, so a file ending in a newline
    // passes; a line break still inside means more than one line.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    if (text.empty()) return fail(2, "--model-key-file: \"" + path + "\" is empty");
    if (text.find_first_of("\r\n") != std::string::npos) {
        return fail(2, "--model-key-file: \"" + path + "\" must hold the key on one line");
    }
    return ModelKey(std::move(text));
}

}  // namespace

Result<ModelKey> load_model_key(const std::string& key_file,
                                const std::function<const char*(const char*)>& env) {
    // A given key file takes precedence over the environment, and its failure is returned rather
    // than falling back.
    if (!key_file.empty()) return read_key_file(key_file);
    // An unset or empty variable gives an empty key; unlike the file, the variable's text is not
    // trimmed.
    if (const char* value = env("QUORVANE_MODEL_KEY"); value && *value) {
        std::string text(value);
        if (text.find_first_of("\r\n") != std::string::npos) {
            return fail(2, "QUORVANE_MODEL_KEY must hold the key on one line");
        }
        return ModelKey(std::move(text));
    }
    return ModelKey();
}

}  // namespace quorvane::local_service::model
