// The version parser reads the release server's version text. Input: one version, or two
// separated by a line end to check their order as well.
#include <cstddef>
#include <cstdint>
#include <quorvane/update/version.hpp>
#include <string_view>

#include "require.hpp"

using quorvane::fuzz::require;
using quorvane::update::Version;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto line_end = input.find('\n');
    const auto first_text = input.substr(0, line_end);
    const auto second_text =
        line_end == std::string_view::npos ? first_text : input.substr(line_end + 1);

    const auto first = Version::parse(first_text);
    const auto second = Version::parse(second_text);
    // Strict parsing: the printed form of a version is exactly the text it was read from.
    if (first) require(first->to_string() == first_text, "a parsed version prints as its text");
    if (second) require(second->to_string() == second_text, "a parsed version prints as its text");
    if (first && second) {
        const auto forward = *first <=> *second;
        const auto backward = *second <=> *first;
        require(forward == 0 ? backward == 0 : (forward < 0) == (backward > 0),
                "the order is antisymmetric");
        // Build metadata breaks ties, so only the very same text is the same version.
        require((forward == 0) == (first_text == second_text), "equal versions have equal text");
    }
    return 0;
}
