// The bridge's gatekeeping and its pure rules: which commands exist, who may call them, the
// URL scope for opening links, event names and deep-link batches.
#include "bridge.hpp"

#include <gtest/gtest.h>

#include <map>

#include "app_context.hpp"
#include "asset_table.hpp"
#include "bridge_table.hpp"
#include "deep_links.hpp"
#include "urls.hpp"

namespace quorvane::shell {
namespace {

class BridgeTest : public ::testing::Test {
protected:
    static BridgeTable table(EventBus& events) {
        return {
            {"appName", Permission{"main"},
             [](const nlohmann::json&, const BridgeCaller&, BridgeReply reply) {
                 reply("Quorvane");
             }},
            // Defined by the shell but granted to another window only.
            {"runProcess", Permission{"tray"},
             [](const nlohmann::json&, const BridgeCaller&, BridgeReply reply) { reply("ran"); }},
            {"subscribe", Permission{"main"}, subscribe_operation(events)},
        };
    }

    BridgeResult call(const std::string& cmd, BridgeCaller caller = main_caller(),
                      std::optional<std::string> token = std::nullopt) {
        const nlohmann::json message = {{"token", token.value_or(m_bridge.token())},
                                        {"cmd", cmd},
                                        {"args", nlohmann::json::object()}};
        std::optional<BridgeResult> result;
        m_bridge.dispatch(message.dump(), caller, [&](BridgeResult r) { result = std::move(r); });
        EXPECT_TRUE(result.has_value()) << "no reply for " << cmd;
        return result.value_or(tl::unexpected(std::string("no reply")));
    }

    static BridgeCaller main_caller() { return {"main", "app://localhost/topic/7", nullptr}; }

    EventBus m_events;
    Bridge m_bridge{table(m_events), m_events};
};

TEST_F(BridgeTest, RunsAPermittedOperationForTheEmbeddedOrigin) {
    const auto result = call("appName");
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, "Quorvane");
}

TEST_F(BridgeTest, RefusesWithTheFixedTexts) {
    struct Case {
        std::string cmd;
        BridgeCaller caller;
        std::optional<std::string> token;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"launchMissiles", main_caller(), {}, "Command launchMissiles not found"},
        // A command the shell does not build: "not found", never silently done.
        {"trayNew", main_caller(), {}, "Command trayNew not found"},
        {"runProcess", main_caller(), {}, "Command runProcess not allowed by ACL"},
        {"appName",
         {"main", "https://example.com/", nullptr},
         {},
         "Command appName not allowed by ACL"},
        {"appName",
         {"main", "app://localhost.example.com/", nullptr},
         {},
         "Command appName not allowed by ACL"},
        {"appName", {"main", "", nullptr}, {}, "Command appName not allowed by ACL"},
        {"appName",
         {"other", "app://localhost/", nullptr},
         {},
         "Command appName not allowed by ACL"},
        // A frame that never saw the bootstrap does not know the token.
        {"appName", main_caller(), std::string("guess"), "Command appName not allowed by ACL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd + " from " + c.caller.page_url);
        const auto result = call(c.cmd, c.caller, c.token);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error);
    }
}

TEST(BridgeTable, EveryCommandThePagesNeedIsThereForTheMainWindowAndNothingMore) {
    const auto context =
        build_app_context_on_thread(BuildSettings{.version = "0.0.32",
                                                  .service_url = "http://localhost:3000",
                                                  .update_endpoint = "",
                                                  .update_pubkey = "",
                                                  .update_allow_insecure = false,
                                                  .automation = false},
                                    assets::AssetTable{});
    ASSERT_TRUE(context.has_value()) << context.error().message;
    EventBus events;
    DeepLinks deep_links;
    std::map<std::string_view, std::string_view> windows;
    for (const auto& command : bridge_table({*context, nullptr, events, deep_links})) {
        EXPECT_TRUE(command.operation) << command.name;
        EXPECT_TRUE(windows.emplace(command.name, command.permission.window).second)
            << command.name << " is listed twice";
    }
    for (const char* name :
         {"openExternalUrl", "subscribe", "unsubscribe", "showMessageDialog", "showConfirmDialog",
          "currentDeepLinks", "emitEvent", "revealInFileManager", "appName", "windowTitle"}) {
        EXPECT_EQ(windows[name], "main") << name;
    }
    for (const char* name : {"runProcess", "openFileDialog", "checkForUpdates", "setWindowSize",
                             "setWindowTitle", "closeWindow", "createWindow", "trayNew"}) {
        EXPECT_FALSE(windows.contains(name)) << name;
    }
}

TEST_F(BridgeTest, MalformedRequestsAreRefused) {
    for (const std::string message : {"", "not json", "[]", R"({"cmd": 5})", R"({"args": {}})"}) {
        std::optional<BridgeResult> result;
        m_bridge.dispatch(message, main_caller(), [&](BridgeResult r) { result = std::move(r); });
        ASSERT_TRUE(result.has_value()) << message;
        EXPECT_FALSE(result->has_value()) << message;
    }
}

TEST_F(BridgeTest, SubscribeRefusesIllegalEventNamesAndNamesThem) {
    const nlohmann::json message = {{"token", m_bridge.token()},
                                    {"cmd", "subscribe"},
                                    {"args", {{"event", "bad name!"}, {"handler", 1}}}};
    std::optional<BridgeResult> result;
    m_bridge.dispatch(message.dump(), main_caller(),
                      [&](BridgeResult r) { result = std::move(r); });
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->has_value());
    EXPECT_NE(result->error().find("bad name!"), std::string::npos);
}

TEST(UrlScope, OnlyMailPhoneAndWebAddressesMayBeOpened) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"mailto:support@quorvane.app", true},
        {"tel:+15551234567", true},
        {"http://example.com/", true},
        {"https://example.com/path?q=1#f", true},
        {"HTTPS://EXAMPLE.COM/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"data:text/html,<b>x</b>", false},
        {"smb://server/share", false},
        {"ftp://example.com/", false},
        {"quorvane://auth/callback?code=a", false},
        {"app://localhost/", false},
        {"/relative/path", false},
        {"", false},
        {"https:", false},
        {" https://example.com/", false},
    };
    for (const auto& [url, allowed] : cases) EXPECT_EQ(in_external_url_scope(url), allowed) << url;
}

TEST(EventNames, LettersDigitsAndFourMarksOnly) {
    for (const char* name : {"deep-link-urls", "a", "A9", "ns:event/sub_part-1"}) {
        EXPECT_TRUE(is_valid_event_name(name)) << name;
    }
    for (const char* name : {"", "with space", "dot.ted", "quote\"", "semi;colon", "ünï", "a\nb"}) {
        EXPECT_FALSE(is_valid_event_name(name)) << name;
    }
}

TEST(DeepLinkBatch, KeepsParsableUrlsInOrderAndDropsTheRest) {
    EXPECT_EQ(parse_deep_link_batch({"quorvane://auth/callback?code=a&state=b"}),
              std::vector<std::string>{"quorvane://auth/callback?code=a&state=b"});
    EXPECT_EQ(parse_deep_link_batch({"not a url", "QUORVANE://auth/callback?code=x",
                                     "https://example.com/a b", "other:thing"}),
              (std::vector<std::string>{"quorvane://auth/callback?code=x",
                                        "https://example.com/a%20b", "other:thing"}));
    EXPECT_TRUE(parse_deep_link_batch({"", "::"}).empty());
}

TEST(DeepLinks, TheLatestBatchIsKeptEvenWithoutSubscribers) {
    DeepLinks links;
    EventBus events;
    EXPECT_FALSE(links.current().has_value());
    links.deliver({"quorvane://auth/callback?code=1"}, events);
    links.deliver({"quorvane://auth/callback?code=2", "nonsense"}, events);
    EXPECT_EQ(links.current(), std::vector<std::string>{"quorvane://auth/callback?code=2"});
    links.deliver({"nonsense"}, events);
    EXPECT_EQ(links.current(), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorvane::shell
