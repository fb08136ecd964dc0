// Reads the install tree's marker. The file is small and plain so that a packaging script can
// write it with a single printf.
#include "quorvane/update/install_tree.hpp"

#include <fstream>
#include <optional>

namespace quorvane::update {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t k_max_marker_size = 4096;

}  // namespace

std::string install_marker_text(const Version& version) {
    return "program=" + std::string(k_program_name) + "\nversion=" + version.to_string() + "\n";
}

tl::expected<Version, std::string> read_install_marker(const fs::path& tree) {
    const fs::path marker = tree / k_install_marker_name;
    const std::string not_ours = "no valid " + std::string(k_install_marker_name) + " file";
    std::error_code ec;
    // A link could point anywhere; the marker must be the tree's own file.
    if (fs::symlink_status(marker, ec).type() != fs::file_type::regular ||
        fs::file_size(marker, ec) > k_max_marker_size || ec)
        return tl::unexpected(not_ours);

    std::ifstream in(marker);
    std::optional<std::string> program, version;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        auto key = line.substr(0, eq);
        if (key == "program") program = line.substr(eq + 1);
        if (key == "version") version = line.substr(eq + 1);
    }
    if (program != k_program_name || !version) return tl::unexpected(not_ours);
    auto parsed = Version::parse(*version);
    if (!parsed) return tl::unexpected(not_ours + ": " + parsed.error());
    return *parsed;
}

}  // namespace quorvane::update
