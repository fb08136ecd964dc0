#include <gtest/gtest.h>

#include <quorvane/update/flow.hpp>
#include <quorvane/update/update_client.hpp>
#include <quorvane/update/url_variables.hpp>

#include "fake_app.hpp"
#include "support.hpp"

namespace quorvane::update {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

TEST(UpdaterConfig, RequiresHttpsUnlessInsecureTransportIsAllowed) {
    const std::string secure_text =
        "The configured updater endpoint must use a secure protocol like `https`.";
    struct Case {
        json section;
        bool ok;
    } cases[] = {
        {{{"endpoints", {"https://h/x.json"}}}, true},
        {{{"endpoints", {"HTTPS://h/x.json"}}}, true},
        {{{"endpoints", {"https://h/a", "http://h/b"}}}, false},
        {{{"endpoints", {"http://h/x.json"}}, {"dangerousInsecureTransportProtocol", false}},
         false},
        {{{"endpoints", {"http://h/x.json"}}, {"dangerousInsecureTransportProtocol", true}}, true},
        {{{"endpoints", {"http://h/x.json"}}, {"dangerous-insecure-transport-protocol", true}},
         true},
    };
    auto bad = UpdaterConfig::from_json({{"endpoints", {"https://[::1/x"}}});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, UpdateError::Kind::BadUrl);
    for (const auto& c : cases) {
        auto config = UpdaterConfig::from_json(c.section);
        EXPECT_EQ(bool(config), c.ok) << c.section;
        if (!c.ok && !config) {
            EXPECT_EQ(config.error().text, secure_text);
        }
    }
}

TEST(UpdateClient, FromConfigReportsEmptyEndpointsAndDerivesThePlatform) {
    auto app = std::make_shared<testing::FakeApp>();
    app->config = {{"endpoints", json::array()}, {"pubkey", "k"}};
    auto none = UpdateClient::from_config(app);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text, "Updater does not have any endpoints set.");

    app->config["endpoints"] = {"https://releases.example/latest.json"};
    auto client = UpdateClient::from_config(app);
    ASSERT_TRUE(client) << client.error().text;
    EXPECT_EQ(client->platform_key(), "linux-x86_64");
    EXPECT_EQ(client->install_path(), "/opt/quorvane");
    EXPECT_EQ(client->current_version().to_string(), "0.0.32");
}

TEST(UrlVariables, ReplacesBothFormsAndEncodesTheVersion) {
    auto version = Version::parse("1.0.0-rc.1+build.5").value();
    EXPECT_EQ(substitute_url_variables(
                  "https://h/{{target}}/{{arch}}/{{current_version}}?v={{current_version}}",
                  version, "linux", "x86_64"),
              "https://h/linux/x86_64/1.0.0-rc.1%2Bbuild.5?v=1.0.0-rc.1%2Bbuild.5");
    EXPECT_EQ(substitute_url_variables("https://h/%7B%7Btarget%7D%7D-%7B%7Barch%7D%7D/"
                                       "%7B%7Bcurrent_version%7D%7D",
                                       version, "linux", "x86_64"),
              "https://h/linux-x86_64/1.0.0-rc.1%2Bbuild.5");
    EXPECT_EQ(substitute_url_variables("https://h/latest.json", version, "linux", "x86_64"),
              "https://h/latest.json");
    EXPECT_EQ(percent_encode_version(std::string("a+b\x01\x7f\xc3\xa9-c")), "a%2Bb%01%7F%C3%A9-c");
}

TEST(ContentLength, AcceptsOnlyDecimalNumbersWithin64Bits) {
    const std::pair<const char*, std::optional<std::uint64_t>> rows[] = {
        {"0", 0},
        {"1234", 1234},
        {"+42", 42},
        {"007", 7},
        {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-1", std::nullopt},
        {" 12", std::nullopt},
        {"12 ", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"++1", std::nullopt},
    };
    for (const auto& [text, expected] : rows)
        EXPECT_EQ(parse_content_length(text), expected) << text;
}

TEST(InstallPath, IsTheExecutableDirectoryOrTheBundle) {
    EXPECT_EQ(install_path_for("/opt/quorvane/quorvane").value(), "/opt/quorvane");
    EXPECT_EQ(install_path_for("/Applications/Q.app/Contents/MacOS/q").value(),
              "/Applications/Q.app");
    // The rule is a text match on the directory, kept as it is for any layout.
    EXPECT_EQ(install_path_for("/x/Contents/MacOS/sub/q").value(), "/x/Contents");
    EXPECT_EQ(install_path_for("quorvane").error().text,
              "Failed to determine updater package extract path.");
}

TEST(RestartTarget, UsesTheBundleExecutableOnlyInsideABundle) {
    testing::TempDir dir;
    auto macos = dir.path() / "Q.app" / "Contents" / "MacOS";
    fs::create_directories(macos);
    auto old_exe = macos / "old-name";
    auto plist = macos.parent_path() / "Info.plist";

    EXPECT_EQ(restart_target(old_exe), old_exe) << "no Info.plist";
    testing::write_text(plist, R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>CFBundleName</key><string>Q</string>
  <key>CFBundleExecutable</key><string>new-name</string>
</dict></plist>)");
    EXPECT_EQ(restart_target(old_exe), macos / "new-name");

    testing::write_text(plist,
                        R"(<plist><dict><key>CFBundleExecutable</key><true/></dict></plist>)");
    EXPECT_EQ(restart_target(old_exe), old_exe) << "value is not text";
    testing::write_text(plist, "<plist><dict><key>CFBundleExecutable</key>");
    EXPECT_EQ(restart_target(old_exe), old_exe) << "unreadable property list";
    EXPECT_EQ(restart_target("/opt/quorvane/quorvane"), "/opt/quorvane/quorvane");
}

}  // namespace
}  // namespace quorvane::update
