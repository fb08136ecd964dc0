/*
 * Tests that Version parses strict semantic-version text, prints it back unchanged, rejects
 * malformed input, and orders and compares values. Every case goes through the helper v, which
 * parses text and reports parse failures. Ordering cases are written as lower/higher pairs.
 */
#include <gtest/gtest.h>

#include <quorvane/update/version.hpp>

namespace quorvane::update {
namespace {

// Records a test failure with the parse error when text is invalid, yet still returns a default
// Version so the calling assertion can run.
Version v(const char* text) {
    auto parsed = Version::parse(text);
    EXPECT_TRUE(parsed) << text << ": " << parsed.error();
    return parsed.value_or(Version{});
}

TEST(Version, ParsesAndPrintsStrictSemver) {
    // Round-trips the largest 64-bit major, build metadata with leading zeros ("007"), and
    // pre-release identifiers that begin with a digit or a hyphen.
    for (const char* text :
         {"0.0.32", "1.2.3-alpha.1", "1.2.3+build.007", "1.2.3-rc.1+exp.sha.5114f85",
          "18446744073709551615.0.0", "1.0.0-0a.-x"})
        EXPECT_EQ(v(text).to_string(), text);
}

TEST(Version, RejectsMalformedText) {
    // Covers missing or extra core parts, leading zeros in numeric parts, empty identifiers, a
    // disallowed character, a prefix, surrounding spaces, a major one past the 64-bit maximum, and
    // a sign.
    for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.3-01", "1.2.3-",
                             "1.2.3+", "1.2.3-a..b", "1.2.3+a_b", "v1.2.3", " 1.2.3", "1.2.3 ",
                             "18446744073709551616.0.0", "1.-2.3"})
        EXPECT_FALSE(Version::parse(text)) << text;
}

// Each row: lower version, higher version.
TEST(Version, OrdersByPrecedenceThenBuildMetadata) {
    const std::pair<const char*, const char*> rows[] = {
        {"1.0.0", "2.0.0"},
        {"2.0.0", "2.1.0"},
        {"2.1.0", "2.1.1"},
        {"0.9.99", "0.10.0"},
        // Pre-release ranks below the release; identifiers compared in turn.
        {"1.0.0-alpha", "1.0.0"},
        {"1.0.0-alpha", "1.0.0-alpha.1"},
        {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
        {"1.0.0-alpha.beta", "1.0.0-beta"},
        {"1.0.0-beta.2", "1.0.0-beta.11"},
        {"1.0.0-beta.11", "1.0.0-rc.1"},
        {"1.0.0-rc.1", "1.0.0"},
        {"1.0.0-1", "1.0.0-a"},
        {"1.0.0-B", "1.0.0-a"},
        {"1.0.0-99999999999999999999", "1.0.0-100000000000000000000"},
        {"1.0.0", "1.1.0-beta.1"},
        // Build metadata breaks ties: empty lowest, numeric below alphanumeric, numbers by value
        // and then by more leading zeros, text byte by byte with a prefix lower, more wins.
        {"1.0.0", "1.0.0+2"},
        {"1.0.0+2", "1.0.0+10"},
        {"1.0.0+9", "1.0.0+a"},
        {"1.0.0+1", "1.0.0+01"},
        {"1.0.0+01", "1.0.0+001"},
        {"1.0.0+abc", "1.0.0+abd"},
        {"1.0.0+ab", "1.0.0+abc"},
        {"1.0.0+B", "1.0.0+a"},
        {"1.0.0+a", "1.0.0+a.1"},
        {"1.0.0+a.2", "1.0.0+a.b"},
        {"1.0.0-rc.1+zzz", "1.0.0"},
    };
    // Both operators are asserted so that a fault in either one shows up separately.
    for (const auto& [lower, higher] : rows) {
        EXPECT_LT(v(lower), v(higher)) << lower << " < " << higher;
        EXPECT_GT(v(higher), v(lower)) << higher << " > " << lower;
    }
}

TEST(Version, EqualOnlyWhenAllPartsMatch) {
    EXPECT_EQ(v("1.0.0+007"), v("1.0.0+007"));
    EXPECT_EQ(v("1.0.0-rc.1"), v("1.0.0-rc.1"));
    // Build metadata "7" and "007" share a numeric value, yet the versions still differ.
    EXPECT_NE(v("1.0.0+7"), v("1.0.0+007"));
}

}  // namespace
}  // namespace quorvane::update
