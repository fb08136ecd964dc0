// URL variables of an endpoint, and the reading of a Content-Length header.
#include "quorvane/update/url_variables.hpp"

#include <charconv>
#include <cstdio>

namespace quorvane::update {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (auto pos = text.find(from); pos != std::string::npos;
         pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

}  // namespace

std::string percent_encode_version(const std::string& version) {
    std::string out;
    for (char ch : version) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c >= 0x7F || c == '+') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += ch;
        }
    }
    return out;
}

std::string substitute_url_variables(std::string endpoint, const Version& current_version,
                                     const std::string& os_name, const std::string& arch) {
    auto version = percent_encode_version(current_version.to_string());
    replace_all(endpoint, "%7B%7Bcurrent_version%7D%7D", version);
    replace_all(endpoint, "%7B%7Btarget%7D%7D", os_name);
    replace_all(endpoint, "%7B%7Barch%7D%7D", arch);
    replace_all(endpoint, "{{current_version}}", version);
    replace_all(endpoint, "{{target}}", os_name);
    replace_all(endpoint, "{{arch}}", arch);
    return endpoint;
}

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
    if (!value.empty() && value.front() == '+') value.remove_prefix(1);
    if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::uint64_t total = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), total);
    if (ec != std::errc{} || end != value.data() + value.size()) return std::nullopt;
    return total;
}

}  // namespace quorvane::update
