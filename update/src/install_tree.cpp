// Reads the install tree's marker. The file is small and plain so that a packaging script can
// write it with a single printf.
#include "quorvane/update/install_tree.hpp"

#include <fstream>
#include <map>
#include <optional>

namespace quorvane::update {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t k_max_marker_size = 4096;

}  // namespace

std::string install_marker_text(const Version& version) {
    return "program=" + std::string(k_program_name) + "\nversion=" + version.to_string() + "\n";
}

namespace {

// The marker's keys and values, or none when it is not the tree's own plain, small file.
std::optional<std::map<std::string, std::string>> read_marker_fields(const fs::path& tree) {
    const fs::path marker = tree / k_install_marker_name;
    std::error_code ec;
    // A link could point anywhere; the marker must be the tree's own file.
    if (fs::symlink_status(marker, ec).type() != fs::file_type::regular ||
        fs::file_size(marker, ec) > k_max_marker_size || ec)
        return std::nullopt;
    std::ifstream in(marker);
    std::map<std::string, std::string> fields;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto eq = line.find('=');
        if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return fields;
}

}  // namespace

tl::expected<Version, std::string> read_install_marker(const fs::path& tree) {
    const std::string not_ours = "no valid " + std::string(k_install_marker_name) + " file";
    auto fields = read_marker_fields(tree);
    if (!fields) return tl::unexpected(not_ours);
    auto program = fields->find("program");
    auto version = fields->find("version");
    if (program == fields->end() || program->second != k_program_name || version == fields->end())
        return tl::unexpected(not_ours);
    auto parsed = Version::parse(version->second);
    if (!parsed) return tl::unexpected(not_ours + ": " + parsed.error());
    return *parsed;
}

bool installed_by_package_manager(const fs::path& tree) {
    auto fields = read_marker_fields(tree);
    if (!fields || !read_install_marker(tree)) return false;
    auto by = fields->find(std::string(k_installed_with_key));
    return by != fields->end() && by->second == "deb";
}

}  // namespace quorvane::update
