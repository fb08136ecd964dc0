// Strict Semantic Versioning 2.0.0 parsing and the updater's order of versions.
#include "quorvane/update/version.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace quorvane::update {
namespace {

tl::unexpected<std::string> fail(std::string reason) { return tl::unexpected(std::move(reason)); }

bool is_digits(std::string_view s) {
    return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
    return !s.empty() && std::ranges::all_of(s, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-';
    });
}

tl::expected<std::uint64_t, std::string> parse_number(std::string_view s, std::string_view what) {
    if (!is_digits(s)) return tl::unexpected("invalid " + std::string(what) + " number");
    if (s.size() > 1 && s[0] == '0')
        return tl::unexpected("invalid leading zero in " + std::string(what) + " number");
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc{} || end != s.data() + s.size())
        return tl::unexpected(std::string(what) + " number is too large");
    return value;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto pos = s.find(sep);
        parts.push_back(s.substr(0, pos));
        if (pos == std::string_view::npos) return parts;
        s.remove_prefix(pos + 1);
    }
}

std::string_view strip_leading_zeros(std::string_view s) {
    auto first = s.find_first_not_of('0');
    return first == std::string_view::npos ? s.substr(s.size() - 1) : s.substr(first);
}

// Digit strings compared by value without overflow: shorter is smaller once zeros are gone.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
    a = strip_leading_zeros(a);
    b = strip_leading_zeros(b);
    if (auto c = a.size() <=> b.size(); c != 0) return c;
    return a.compare(b) <=> 0;
}

std::strong_ordering compare_pre_release(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b) {
    if (a.empty() || b.empty()) return b.size() <=> a.size();  // none ranks above some
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        bool na = is_digits(a[i]), nb = is_digits(b[i]);
        std::strong_ordering c =
            na && nb   ? compare_numeric(a[i], b[i])
            : na != nb ? (na ? std::strong_ordering::less : std::strong_ordering::greater)
                       : a[i].compare(b[i]) <=> 0;
        if (c != 0) return c;
    }
    return a.size() <=> b.size();
}

std::strong_ordering compare_build(const std::vector<std::string>& a,
                                   const std::vector<std::string>& b) {
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        bool na = is_digits(a[i]), nb = is_digits(b[i]);
        std::strong_ordering c = std::strong_ordering::equal;
        if (na && nb) {
            c = compare_numeric(a[i], b[i]);
            // Same value: more leading zeros ranks higher, i.e. the longer text.
            if (c == 0) c = a[i].size() <=> b[i].size();
        } else if (na != nb) {
            c = na ? std::strong_ordering::less : std::strong_ordering::greater;
        } else {
            c = a[i].compare(b[i]) <=> 0;
        }
        if (c != 0) return c;
    }
    return a.size() <=> b.size();
}

}  // namespace

tl::expected<Version, std::string> Version::parse(std::string_view text) {
    if (text.empty()) return fail("empty string, expected a semver version");
    Version v;
    auto plus = text.find('+');
    if (plus != std::string_view::npos) {
        for (auto id : split(text.substr(plus + 1), '.')) {
            if (!is_identifier(id)) return fail("invalid build metadata");
            v.build.emplace_back(id);
        }
        text = text.substr(0, plus);
    }
    auto dash = text.find('-');
    if (dash != std::string_view::npos) {
        for (auto id : split(text.substr(dash + 1), '.')) {
            if (!is_identifier(id)) return fail("invalid pre-release identifier");
            if (is_digits(id) && id.size() > 1 && id[0] == '0')
                return fail("invalid leading zero in pre-release identifier");
            v.pre_release.emplace_back(id);
        }
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3) return fail("expected major.minor.patch");
    std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
    const char* names[] = {"major", "minor", "patch"};
    for (std::size_t i = 0; i < 3; ++i) {
        auto n = parse_number(core[i], names[i]);
        if (!n) return fail(n.error());
        *fields[i] = *n;
    }
    return v;
}

std::string Version::to_string() const {
    auto join = [](const std::vector<std::string>& ids) {
        std::string out;
        for (const auto& id : ids) out += (out.empty() ? "" : ".") + id;
        return out;
    };
    std::string out =
        std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre_release.empty()) out += "-" + join(pre_release);
    if (!build.empty()) out += "+" + join(build);
    return out;
}

std::strong_ordering Version::operator<=>(const Version& other) const {
    if (auto c = std::tie(major, minor, patch) <=> std::tie(other.major, other.minor, other.patch);
        c != 0)
        return c;
    if (auto c = compare_pre_release(pre_release, other.pre_release); c != 0) return c;
    return compare_build(build, other.build);
}

}  // namespace quorvane::update
