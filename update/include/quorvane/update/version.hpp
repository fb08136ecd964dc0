// Semantic Versioning 2.0.0 versions and the order in which updates are offered.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <vector>

namespace quorvane::update {

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;
    std::vector<std::string> build;

    // Strict parse; the error is a short reason.
    static tl::expected<Version, std::string> parse(std::string_view text);

    std::string to_string() const;

    // Semantic Versioning precedence, then build metadata as a tie-breaker, so that a
    // rebuilt release (1.0.0+2 after 1.0.0) is still offered.
    std::strong_ordering operator<=>(const Version& other) const;
    bool operator==(const Version& other) const {
        return (*this <=> other) == std::strong_ordering::equal;
    }
};

}  // namespace quorvane::update
