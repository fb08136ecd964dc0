/*
 * Checks that parse_manifest reads a JSON release description in both its flat form (one url and
 * signature) and its per-platform form, and that package_for then picks the package for a platform
 * name. Wrong shapes must fail with the kind UnreadableManifest, while missing fields must give
 * exact error texts. The date tests call parse_rfc3339 directly and through pub_date, including
 * fractions far longer than any real clock gives.
 */
#include <gtest/gtest.h>

#include <quorvane/update/manifest.hpp>

namespace quorvane::update {
namespace {

using json = nlohmann::json;

// One table row: the JSON text, and exactly one of an expected package URL or an expected error
// text.
struct FormCase {
    const char* name;
    const char* body;
    const char* url;    // expected package URL for linux-x86_64, or null
    const char* error;  // expected error text, or null
};

TEST(Manifest, ReadsBothFormsAndReportsTheirErrors) {
    const FormCase cases[] = {
        {"flat", R"({"version":"1.0.0","url":"https://h/p.tar.gz","signature":"s"})",
         "https://h/p.tar.gz", nullptr},
        {"platform form wins over top-level url",
         R"({"version":"1.0.0","url":"https://h/flat","signature":"f",
             "platforms":{"linux-x86_64":{"url":"https://h/linux","signature":"l"}}})",
         "https://h/linux", nullptr},
        {"name instead of version", R"({"name":"1.0.0","url":"https://h/p","signature":"s"})",
         "https://h/p", nullptr},
        {"null optional members are absent",
         R"({"version":"1.0.0","notes":null,"pub_date":null,"platforms":null,
             "url":"https://h/p","signature":"s"})",
         "https://h/p", nullptr},
        {"flat without url", R"({"version":"1.0.0","signature":"s"})", nullptr,
         "the `url` field was not set on the updater response"},
        {"flat without signature", R"({"version":"1.0.0","url":"https://h/p"})", nullptr,
         "the `signature` field was not set on the updater response"},
        {"null signature", R"({"version":"1.0.0","url":"https://h/p","signature":null})", nullptr,
         "the `signature` field was not set on the updater response"},
        {"platform missing",
         R"({"version":"1.0.0","platforms":{"darwin-aarch64":{"url":"https://h/m","signature":"m"}}})",
         nullptr, "the platform `linux-x86_64` was not found on the response `platforms` object"},
        {"missing version", R"({"url":"https://h/p","signature":"s"})", nullptr,
         "missing field `version`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto manifest = parse_manifest(json::parse(c.body));
        // and_then runs package_for only when parsing succeeded, so parse errors ("missing
        // version") and lookup errors ("platform missing") land in the same error slot, and one
        // check covers both.
        auto package = manifest.and_then(
            [](const ReleaseManifest& m) { return m.package_for("linux-x86_64"); });
        // A non-null error marks a row that must fail, whatever stage fails it.
        if (c.error) {
            ASSERT_FALSE(package);
            EXPECT_EQ(package.error().text, c.error);
        } else {
            // Streaming the error text makes an unexpected failure explain itself in the test
            // output.
            ASSERT_TRUE(package) << package.error().text;
            EXPECT_EQ(package->url, c.url);
        }
    }
}

// Each body is valid JSON of the wrong shape: a top-level array, a numeric version, a version with
// two parts, a url that is not a URL, numeric notes, an array for platforms, and a platform entry
// without a signature. All must fail in parse_manifest itself, before any platform lookup.
TEST(Manifest, RejectsWrongShapes) {
    for (const char* body :
         {R"([])", R"({"version":1,"url":"https://h/p","signature":"s"})",
          R"({"version":"1.0","url":"https://h/p","signature":"s"})",
          R"({"version":"1.0.0","url":"not a url","signature":"s"})",
          R"({"version":"1.0.0","url":"https://h/p","signature":"s","notes":3})",
          R"({"version":"1.0.0","platforms":[]})",
          R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://h/p"}}})"}) {
        auto manifest = parse_manifest(json::parse(body));
        ASSERT_FALSE(manifest) << body;
        EXPECT_EQ(manifest.error().kind, UpdateError::Kind::UnreadableManifest) << body;
    }
}

// Both leading v characters are removed, and the pre-release suffix survives in to_string.
TEST(Manifest, StripsEveryLeadingV) {
    auto manifest = parse_manifest(
        json::parse(R"({"version":"vv1.2.3-rc.1","url":"https://h/p","signature":"s"})"));
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->version.to_string(), "1.2.3-rc.1");
}

TEST(Manifest, KeepsNotesAndDate) {
    auto manifest = parse_manifest(json::parse(
        R"({"version":"1.0.0","notes":"fixes","pub_date":"2024-05-01T12:00:00.5+02:00",
            "url":"https://h/p","signature":"s"})"));
    ASSERT_TRUE(manifest) << manifest.error().text;
    // pub_date is held as microseconds since the epoch, so the +02:00 offset is subtracted and the
    // .5 fraction becomes the trailing 500000 of the count.
    EXPECT_EQ(manifest->notes, "fixes");
    // 10:00:00.5 UTC
    EXPECT_EQ(manifest->pub_date->time_since_epoch().count(), 1714557600'500000);
}

TEST(Manifest, AcceptsOnlyRfc3339Dates) {
    // The accepted forms cover lowercase t and z, a space in place of T, a half-hour negative
    // offset, a leap day and a six-digit fraction.
    for (const char* good : {"2024-05-01T12:00:00Z", "2024-05-01t12:00:00z",
                             "2024-05-01 12:00:00-07:30", "2024-02-29T23:59:59.123456Z"})
        EXPECT_TRUE(parse_rfc3339(good)) << good;
    // ISO 8601 forms that GLib alone would take, and impossible dates.
    for (const char* bad :
         {"2024-05-01", "2024-05-01T12:00:00", "20240501T120000Z", "2024-W18-3T12:00:00Z",
          "2024-05-01T12:00Z", "2023-02-29T12:00:00Z", "2024-13-01T12:00:00Z", "yesterday"}) {
        // Rejected dates go through parse_manifest, so the test also fixes the error prefix naming
        // pub_date.
        auto manifest = parse_manifest(json{
            {"version", "1.0.0"}, {"pub_date", bad}, {"url", "https://h/p"}, {"signature", "s"}});
        ASSERT_FALSE(manifest) << bad;
        EXPECT_TRUE(manifest.error().text.starts_with("invalid value for `pub_date`: ")) << bad;
    }
}

// The manifest is unsigned, so the server chooses the date's length; a reader whose depth grows
// with it overflowed the stack on a 100,000-digit fraction.
TEST(Manifest, ReadsDatesOfAnyLengthInOnePass) {
    // The first row shows that extra digits are cut, not rounded: a fraction of all nines gives
    // 999999 microseconds, not the next second, and the second row cuts 1234567 to 123456. The
    // refused rows have no zone, junk after the fraction, a dot with no digits, text after Z,
    // seconds in the offset, or a long run of spaces before the zone.
    const std::string fraction(100'000, '9');
    struct Case {
        std::string text;
        std::optional<std::int64_t> microseconds;  // since the epoch; none: refused
    } cases[] = {
        {"2024-05-01T10:00:00." + fraction + "Z", 1714557600'999999},
        {"2024-05-01T10:00:00.1234567+00:00", 1714557600'123456},
        {"2024-05-01T10:00:00." + fraction, std::nullopt},
        {"2024-05-01T10:00:00." + fraction + "x", std::nullopt},
        {"2024-05-01T10:00:00.Z", std::nullopt},
        {"2024-05-01T10:00:00Z" + fraction, std::nullopt},
        {"2024-05-01T10:00:00+01:00:00", std::nullopt},
        {"2024-05-01T10:00:00" + std::string(100'000, ' ') + "Z", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        auto stamp = parse_rfc3339(c.text);
        // Presence is asserted first, so the count is read only when both sides hold a value.
        ASSERT_EQ(stamp.has_value(), c.microseconds.has_value());
        if (stamp) {
            EXPECT_EQ(stamp->time_since_epoch().count(), *c.microseconds);
        }
    }
}

}  // namespace
}  // namespace quorvane::update
