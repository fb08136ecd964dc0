// The bridge's gatekeeping and its pure rules: which commands exist, who may call them, the
// URL scope for opening links, event names and deep-link batches.
#include "bridge.hpp"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "app_context.hpp"
#include "asset_table.hpp"
#include "bridge_table.hpp"
#include "deep_links.hpp"
#include "dialogs.hpp"
#include "urls.hpp"

namespace quorvane::shell {
namespace {

class BridgeTest : public ::testing::Test {
protected:
    // Each entry gives the command name, the one window its Permission names, the argument members
    // it declares with their kinds, and the operation. Only subscribe declares members, and it is
    // the shared subscribe_operation bound to the fixture's bus. The other five entries are small
    // lambdas, each built to reach one refusal or answer path without an application or a web
    // view.
    static BridgeTable table(EventBus& events) {
        return {
            {"appName",
             Permission{"main"},
             {},
             [](const nlohmann::json&, const BridgeCaller&, BridgeReply reply) {
                 // RunsAPermittedOperationForTheEmbeddedOrigin checks for this exact text, and so
                 // do the final checks of the MalformedArgumentsTest cases, which use the real
                 // table.
                 reply("Quorvane");
             }},
            // Defined by the shell but granted to another window only.
            {"runProcess",
             Permission{"tray"},
             {},
             [](const nlohmann::json&, const BridgeCaller&, BridgeReply reply) { reply("ran"); }},
            {"subscribe",
             Permission{"main"},
             {{"event", k_text}, {"target", k_event_target}, {"handler", k_whole_number}},
             subscribe_operation(events)},
            {"explode",
             Permission{"main"},
             {},
             [](const nlohmann::json&, const BridgeCaller&, BridgeReply) {
                 // It throws before replying. The bridge must turn this into the reply "explode
                 // failed: boom", which is the command name, " failed: " and the exception's text.
                 throw std::runtime_error("boom");
             }},
            {"explodeAfterAnswering",
             Permission{"main"},
             {},
             [](const nlohmann::json&, const BridgeCaller&, BridgeReply reply) {
                 // The page has its answer at this point. The expected result is "done", so the
                 // exception thrown next must not produce a second reply or replace this one.
                 reply("done");
                 throw std::runtime_error("late");
             }},
            {"forget",
             Permission{"main"},
             {},
             [](const nlohmann::json&, const BridgeCaller&, BridgeReply) {}},
        };
    }

    // The token defaults to the bridge's own, so only the cases that pass one explicitly exercise
    // the token check. The result is read as soon as dispatch returns, so these commands must
    // reply before dispatch returns.
    BridgeResult call(const std::string& cmd, BridgeCaller caller = main_caller(),
                      std::optional<std::string> token = std::nullopt) {
        const nlohmann::json message = {{"token", token.value_or(m_bridge.token())},
                                        {"cmd", cmd},
                                        {"args", nlohmann::json::object()}};
        // If the callback never ran, the failure is recorded here and an error is returned, so the
        // caller's assertions still have a value to inspect.
        std::optional<BridgeResult> result;
        m_bridge.dispatch(message.dump(), caller, [&](BridgeResult r) { result = std::move(r); });
        EXPECT_TRUE(result.has_value()) << "no reply for " << cmd;
        return result.value_or(tl::unexpected(std::string("no reply")));
    }

    static BridgeCaller main_caller() { return {"main", "app://localhost/topic/7", nullptr}; }

    // It must be declared before m_bridge. Members are built in declaration order, so the bus
    // already exists when table(m_events) and the Bridge constructor receive it.
    EventBus m_events;
    Bridge m_bridge{table(m_events), m_events};
};

// The window, origin and token are all correct here, so the reply is the operation's own answer.
TEST_F(BridgeTest, RunsAPermittedOperationForTheEmbeddedOrigin) {
    const auto result = call("appName");
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, "Quorvane");
}

// An unknown command answers "Command <name> not found". Every other refusal shares the one text
// "Command <name> not allowed by ACL": a command granted to another window, a foreign origin, a
// lookalike host, an empty page URL, another window label and a wrong token. The reply therefore
// does not reveal which check failed.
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
        // Most cases share the command appName, so the page URL in the trace is what tells them
        // apart.
        SCOPED_TRACE(c.cmd + " from " + c.caller.page_url);
        const auto result = call(c.cmd, c.caller, c.token);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error);
    }
}

// The context behind the real command table: a plain desktop build with no update channel and
// no assets.
tl::expected<AppContext, StartupError> table_context() {
    // The update endpoint and key are empty, insecure updates and automation are off, and the
    // asset table is empty. Callers assert on the returned StartupError's message if building
    // fails.
    return build_app_context_on_thread(BuildSettings{.version = "0.0.32",
                                                     .service_url = "http://localhost:3000",
                                                     .update_endpoint = "",
                                                     .update_pubkey = "",
                                                     .update_allow_insecure = false,
                                                     .automation = false},
                                       assets::AssetTable{});
}

// The test fails if an operation is empty or if a name appears twice. It fails if any of the
// thirteen listed names is missing or granted to another window, and if any of the eight other
// names is present.
TEST(BridgeTable, EveryCommandThePagesNeedIsThereForTheMainWindowAndNothingMore) {
    const auto context = table_context();
    ASSERT_TRUE(context.has_value()) << context.error().message;
    EventBus events;
    DeepLinks deep_links;
    ApiForwarder forwarder("http://127.0.0.1:9");
    std::map<std::string_view, std::string_view> windows;
    // Nothing in this test calls an operation, so the loopback forwarder and the null target are
    // never used.
    for (const auto& command : bridge_table({*context, nullptr, events, deep_links, forwarder})) {
        EXPECT_TRUE(command.operation) << command.name;
        // emplace returns false as its second member when the name is already a key, which is how
        // a duplicate shows up.
        EXPECT_TRUE(windows.emplace(command.name, command.permission.window).second)
            << command.name << " is listed twice";
    }
    for (const char* name :
         {"openExternalUrl", "subscribe", "unsubscribe", "showMessageDialog", "showConfirmDialog",
          "currentDeepLinks", "emitEvent", "revealInFileManager", "appName", "windowTitle",
          "showNotification", "writeClipboardText", "closeStream"}) {
        // operator[] on a name the table lacks inserts an empty view, so a missing command fails
        // here as "" compared with "main".
        EXPECT_EQ(windows[name], "main") << name;
    }
    for (const char* name : {"runProcess", "openFileDialog", "checkForUpdates", "setWindowSize",
                             "setWindowTitle", "closeWindow", "createWindow", "trayNew"}) {
        // These names must be absent altogether, not merely granted to another window. None of
        // them overlaps the list above, so the operator[] insertions there cannot make them
        // present.
        EXPECT_FALSE(windows.contains(name)) << name;
    }
}

TEST_F(BridgeTest, MalformedRequestsAreRefused) {
    // The inputs are an empty string, text that is not JSON, a JSON array, a non-text cmd, and an
    // object with no cmd and no token. Each must still get exactly one reply, and it must be an
    // error; the text is not checked.
    for (const std::string message : {"", "not json", "[]", R"({"cmd": 5})", R"({"args": {}})"}) {
        std::optional<BridgeResult> result;
        m_bridge.dispatch(message, main_caller(), [&](BridgeResult r) { result = std::move(r); });
        ASSERT_TRUE(result.has_value()) << message;
        EXPECT_FALSE(result->has_value()) << message;
    }
}

// An operation that throws or drops its reply must still answer the page exactly once: a
// promise left pending forever is a page that hangs.
TEST_F(BridgeTest, EveryRequestIsAnsweredExactlyOnceWhateverTheOperationDoes) {
    struct Case {
        std::string cmd;
        BridgeResult answer;
    };
    // A throw before replying becomes "<name> failed: <what>". A reply followed by a throw keeps
    // that reply. A dropped reply handle becomes "<name> ended without an answer".
    const std::vector<Case> cases = {
        {"explode", tl::unexpected(std::string("explode failed: boom"))},
        {"explodeAfterAnswering", "done"},
        {"forget", tl::unexpected(std::string("forget ended without an answer"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd);
        // It counts callback invocations. Exactly one is required, so neither a late throw nor a
        // dropped reply may add a second answer or leave the first one out.
        int replies = 0;
        std::optional<BridgeResult> result;
        const nlohmann::json message = {
            {"token", m_bridge.token()}, {"cmd", c.cmd}, {"args", nlohmann::json::object()}};
        // Exceptions from the operations must not escape dispatch.
        EXPECT_NO_THROW(m_bridge.dispatch(message.dump(), main_caller(), [&](BridgeResult r) {
            ++replies;
            result = std::move(r);
        }));
        EXPECT_EQ(replies, 1);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.answer);
    }
}

// The target and handler are valid, so the event name is the only thing wrong. Only part of the
// error is checked: it must quote the offending name. The exact text is pinned in
// MembersOfTheWrongShapeAreRefusedWithTheirName.
TEST_F(BridgeTest, SubscribeRefusesIllegalEventNamesAndNamesThem) {
    const nlohmann::json message = {
        {"token", m_bridge.token()},
        {"cmd", "subscribe"},
        {"args", {{"event", "bad name!"}, {"target", {{"kind", "Any"}}}, {"handler", 1}}}};
    std::optional<BridgeResult> result;
    m_bridge.dispatch(message.dump(), main_caller(),
                      [&](BridgeResult r) { result = std::move(r); });
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->has_value());
    EXPECT_NE(result->error().find("bad name!"), std::string::npos);
}

// The real command table, with nothing behind it that a refused call could reach: no
// application and no web view. A malformed call that got through to its operation would crash.
class MalformedArgumentsTest : public ::testing::Test {
protected:
    // Every fixture's targets are built from *s_context, so the context must outlive each test's
    // bridge. It is built once for the whole suite and deleted in TearDownTestSuite.
    static void SetUpTestSuite() {
        auto built = table_context();
        ASSERT_TRUE(built.has_value()) << built.error().message;
        s_context = new AppContext(std::move(*built));
    }
    static void TearDownTestSuite() {
        delete s_context;
        s_context = nullptr;
    }

    // args_text is spliced in as raw text, not re-serialized, so tests can send exactly the bytes
    // they choose, including non-objects and the 100,000-deep payload. For example,
    // envelope("appName", "{}") gives {"token":"<token>","cmd":"appName","args":{}}.
    std::string envelope(const std::string& cmd, const std::string& args_text) const {
        return R"({"token":")" + m_bridge.token() + R"(","cmd":")" + cmd + R"(","args":)" +
               args_text + "}";
    }

    // Exactly one reply is required. If there is none, an error is returned so the caller's
    // assertions still see a value.
    BridgeResult send(const std::string& message) {
        std::optional<BridgeResult> result;
        int replies = 0;
        m_bridge.dispatch(message, main_caller(), [&](BridgeResult r) {
            ++replies;
            result = std::move(r);
        });
        EXPECT_EQ(replies, 1);
        return result.value_or(tl::unexpected(std::string("no reply")));
    }

    BridgeResult call(const std::string& cmd, const nlohmann::json& args) {
        return send(envelope(cmd, args.dump()));
    }

    // It builds a second table from the same targets only to read the names. The bridge keeps the
    // table it built at construction.
    std::vector<std::string> command_names() const {
        std::vector<std::string> names;
        for (const auto& command : bridge_table(targets())) names.emplace_back(command.name);
        return names;
    }

    // The members it passes on are declared mutable, which lets this const method, and
    // command_names through it, hand them out.
    BridgeTargets targets() const {
        return {*s_context, nullptr, m_events, m_deep_links, m_forwarder};
    }
    static BridgeCaller main_caller() { return {"main", "app://localhost/", nullptr}; }

    static inline AppContext* s_context = nullptr;
    mutable EventBus m_events;
    mutable DeepLinks m_deep_links;
    mutable ApiForwarder m_forwarder{"http://127.0.0.1:9"};
    // It is declared last, so the bus, deep links and forwarder already exist when
    // bridge_table(targets()) runs.
    Bridge m_bridge{bridge_table(targets()), m_events};
};

// Six argument texts that are not objects, including an array that holds an object, must each give
// "<cmd>: the arguments must be an object". An object with one undeclared member must give the
// unexpected-argument text. Both checks hold for every command in the real table, including those
// that take no members.
TEST_F(MalformedArgumentsTest, EveryCommandRefusesArgumentsThatAreNotAnObjectOrUnknownMembers) {
    for (const auto& cmd : command_names()) {
        for (const char* args : {"null", R"("text")", "[]", "[{}]", "5", "true"}) {
            SCOPED_TRACE(cmd + " with " + args);
            const auto result = send(envelope(cmd, args));
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), cmd + ": the arguments must be an object");
        }
        const auto result = call(cmd, {{"unexpected", 1}});
        ASSERT_FALSE(result.has_value()) << cmd;
        EXPECT_EQ(result.error(), cmd + ": unexpected argument `unexpected`");
    }
    // The program still answers a plain call afterwards.
    EXPECT_EQ(call("appName", nlohmann::json::object()), BridgeResult("Quorvane"));
}

TEST_F(MalformedArgumentsTest, MembersOfTheWrongShapeAreRefusedWithTheirName) {
    using nlohmann::json;
    // Only these two target shapes are accepted, and an extra member is refused too: {kind: "Any",
    // label: "main"} fails.
    const std::string target_shape =
        R"(must be {kind: "Any"} or {kind: "AnyLabel", label: <text>})";
    // The upper bound is 2^32 − 1. So 4294967296, one past it, is refused along with -1, 1.5 and
    // the text "1".
    const std::string whole_number = "must be a whole number from 0 to 4294967295";
    struct Case {
        std::string cmd;
        json args;
        std::string error;
    };
    const json ok_target = {{"kind", "Any"}};
    // Missing and mistyped members give "<cmd>: `<member>` <problem>", while the event-name text
    // carries no command prefix. emitEvent's target must be text, so the object shape that
    // subscribe needs is refused there. The length argument of 8 keeps the NUL byte inside the
    // clipboard text, where a plain C string literal would end.
    const std::vector<Case> cases = {
        {"openExternalUrl", json::object(), "openExternalUrl: `url` is missing"},
        {"openExternalUrl", {{"url", 5}}, "openExternalUrl: `url` must be a text"},
        {"openExternalUrl", {{"url", nullptr}}, "openExternalUrl: `url` must be a text"},
        {"openExternalUrl",
         {{"url", {"https://a.example/"}}},
         "openExternalUrl: `url` must be a text"},
        {"openExternalUrl",
         {{"url", "https://a.example/"}, {"with", 5}},
         "openExternalUrl: `with` must be a text"},
        {"openExternalUrl",
         {{"url", "file:///etc/passwd"}},
         "openExternalUrl: the URL is outside the permitted scope (mailto:, tel:, http:, https:)"},
        {"revealInFileManager", json::object(), "revealInFileManager: `paths` is missing"},
        {"revealInFileManager",
         {{"paths", "/tmp"}},
         "revealInFileManager: `paths` must be a list of texts"},
        {"revealInFileManager",
         {{"paths", {1}}},
         "revealInFileManager: `paths` must be a list of texts"},
        {"revealInFileManager",
         {{"paths", {{"/tmp"}}}},
         "revealInFileManager: `paths` must be a list of texts"},
        {"revealInFileManager",
         {{"paths", {"relative/file"}}},
         "revealInFileManager: paths must be absolute"},
        // A target that is not an object used to end the program.
        {"subscribe",
         {{"event", "e"}, {"target", nullptr}, {"handler", 1}},
         "subscribe: `target` " + target_shape},
        {"subscribe",
         {{"event", "e"}, {"target", "Any"}, {"handler", 1}},
         "subscribe: `target` " + target_shape},
        {"subscribe",
         {{"event", "e"}, {"target", {"Any"}}, {"handler", 1}},
         "subscribe: `target` " + target_shape},
        {"subscribe",
         {{"event", "e"}, {"target", 7}, {"handler", 1}},
         "subscribe: `target` " + target_shape},
        {"subscribe",
         {{"event", "e"}, {"target", json::object()}, {"handler", 1}},
         "subscribe: `target` " + target_shape},
        {"subscribe",
         {{"event", "e"}, {"target", {{"kind", "Evil"}}}, {"handler", 1}},
         "subscribe: `target` " + target_shape},
        {"subscribe",
         {{"event", "e"}, {"target", {{"kind", "AnyLabel"}}}, {"handler", 1}},
         "subscribe: `target` " + target_shape},
        {"subscribe",
         {{"event", "e"}, {"target", {{"kind", "AnyLabel"}, {"label", 5}}}, {"handler", 1}},
         "subscribe: `target` " + target_shape},
        {"subscribe",
         {{"event", "e"}, {"target", {{"kind", "Any"}, {"label", "main"}}}, {"handler", 1}},
         "subscribe: `target` " + target_shape},
        {"subscribe", {{"event", "e"}, {"handler", 1}}, "subscribe: `target` is missing"},
        {"subscribe", {{"target", ok_target}, {"handler", 1}}, "subscribe: `event` is missing"},
        {"subscribe",
         {{"event", 5}, {"target", ok_target}, {"handler", 1}},
         "subscribe: `event` must be a text"},
        {"subscribe", {{"event", "e"}, {"target", ok_target}}, "subscribe: `handler` is missing"},
        {"subscribe",
         {{"event", "e"}, {"target", ok_target}, {"handler", "1"}},
         "subscribe: `handler` " + whole_number},
        {"subscribe",
         {{"event", "e"}, {"target", ok_target}, {"handler", -1}},
         "subscribe: `handler` " + whole_number},
        {"subscribe",
         {{"event", "e"}, {"target", ok_target}, {"handler", 1.5}},
         "subscribe: `handler` " + whole_number},
        {"subscribe",
         {{"event", "e"}, {"target", ok_target}, {"handler", 4294967296}},
         "subscribe: `handler` " + whole_number},
        {"subscribe",
         {{"event", "no spaces"}, {"target", ok_target}, {"handler", 1}},
         "invalid event name \"no spaces\": only letters, digits, \"-\", \"/\", \":\" and \"_\" "
         "are allowed"},
        {"unsubscribe", {{"event", "e"}}, "unsubscribe: `eventId` is missing"},
        {"unsubscribe", {{"eventId", 1}}, "unsubscribe: `event` is missing"},
        {"unsubscribe",
         {{"event", "e"}, {"eventId", "1"}},
         "unsubscribe: `eventId` " + whole_number},
        {"unsubscribe",
         {{"event", "e"}, {"eventId", -3}},
         "unsubscribe: `eventId` " + whole_number},
        {"unsubscribe",
         {{"event", nullptr}, {"eventId", 1}},
         "unsubscribe: `event` must be a text"},
        {"emitEvent", {{"payload", 1}}, "emitEvent: `event` is missing"},
        {"emitEvent", {{"event", {"e"}}}, "emitEvent: `event` must be a text"},
        {"emitEvent", {{"event", "e"}, {"target", 5}}, "emitEvent: `target` must be a text"},
        {"emitEvent",
         {{"event", "e"}, {"target", ok_target}},
         "emitEvent: `target` must be a text"},
        {"showMessageDialog", json::object(), "showMessageDialog: `message` is missing"},
        {"showMessageDialog", {{"message", 5}}, "showMessageDialog: `message` must be a text"},
        {"showMessageDialog",
         {{"message", nullptr}},
         "showMessageDialog: `message` must be a text"},
        {"showConfirmDialog",
         {{"message", {{"a", 1}}}},
         "showConfirmDialog: `message` must be a text"},
        {"showConfirmDialog", json::object(), "showConfirmDialog: `message` is missing"},
        {"showNotification",
         {{"title", "T"}, {"body", "B"}},
         "showNotification: `topicId` is missing"},
        {"showNotification",
         {{"topicId", 7}, {"title", "T"}, {"body", "B"}},
         "showNotification: `topicId` must be a text"},
        {"showNotification",
         {{"topicId", "7"}, {"title", "T"}, {"body", "B"}, {"icon", "/etc/passwd"}},
         "showNotification: unexpected argument `icon`"},
        {"writeClipboardText", json::object(), "writeClipboardText: `text` is missing"},
        {"writeClipboardText", {{"text", 5}}, "writeClipboardText: `text` must be a text"},
        {"writeClipboardText",
         {{"text", std::string("cut\0here", 8)}},
         "writeClipboardText: `text` is not valid UTF-8"},
        {"writeClipboardText",
         {{"text", "a"}, {"html", "<b>a</b>"}},
         "writeClipboardText: unexpected argument `html`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd + " with " + c.args.dump());
        // Each case is a separate request to the same bridge, so refusals must leave it usable;
        // the appName call after the loop checks that.
        const auto result = call(c.cmd, c.args);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error);
    }
    EXPECT_EQ(call("appName", json::object()), BridgeResult("Quorvane"));
}

// Both target shapes are accepted, and so is a handler at the upper bound of 4294967295. An emit
// with a payload three arrays deep, and one aimed at the window label "main", both answer null.
TEST_F(MalformedArgumentsTest, ArgumentsThatFitAreAccepted) {
    using nlohmann::json;
    const auto any =
        call("subscribe", {{"event", "e"}, {"target", {{"kind", "Any"}}}, {"handler", 1}});
    ASSERT_TRUE(any.has_value()) << any.error();
    const auto labelled = call("subscribe", {{"event", "e"},
                                             {"target", {{"kind", "AnyLabel"}, {"label", "main"}}},
                                             {"handler", 4294967295}});
    ASSERT_TRUE(labelled.has_value()) << labelled.error();
    // Two subscriptions to the same event must get different ids.
    EXPECT_NE(*any, *labelled);
    // The id that subscribe answered is passed back unchanged as eventId.
    EXPECT_EQ(call("unsubscribe", {{"event", "e"}, {"eventId", *any}}), BridgeResult(nullptr));
    // Nobody listens to "f": the emit reaches no view.
    EXPECT_EQ(call("emitEvent", {{"event", "f"}, {"payload", {{"deep", {1, {2, {3}}}}}}}),
              BridgeResult(nullptr));
    EXPECT_EQ(call("emitEvent", {{"event", "f"}, {"target", "main"}}), BridgeResult(nullptr));
}

// Huge and deeply nested values are refused before the message is taken apart, whatever the
// command: a 100,000-deep value used to overflow the stack.
TEST_F(MalformedArgumentsTest, HugeAndDeepMessagesAreRefusedForEveryCommand) {
    // The payload is 200,000 bytes, well under 1 MiB, so it can only be refused for its depth.
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    // It is 2 MiB of text plus its two quotes, over the size limit. Its member name, message, is
    // irrelevant because the refusal comes first.
    const std::string huge = '"' + std::string(2 * 1024 * 1024, 'x') + '"';
    for (const auto& cmd : command_names()) {
        SCOPED_TRACE(cmd);
        // Neither refusal carries the command name, since the message is refused before cmd is
        // read.
        const auto too_deep = send(envelope(cmd, R"({"payload":)" + deep + "}"));
        ASSERT_FALSE(too_deep.has_value());
        EXPECT_EQ(too_deep.error(), "Bridge request refused: nested deeper than 64 levels");
        const auto too_large = send(envelope(cmd, R"({"message":)" + huge + "}"));
        ASSERT_FALSE(too_large.has_value());
        EXPECT_EQ(too_large.error(), "Bridge request refused: larger than 1 MiB");
    }
    EXPECT_EQ(call("appName", nlohmann::json::object()), BridgeResult("Quorvane"));
}

TEST_F(MalformedArgumentsTest, TheLimitsThemselvesAreAllowed) {
    // The message is one level and its arguments another: 62 arrays make 64 levels in all.
    const auto nested = [](std::size_t levels) {
        return R"({"event":"f","payload":)" + std::string(levels, '[') + std::string(levels, ']') +
               "}";
    };
    EXPECT_EQ(send(envelope("emitEvent", nested(62))), BridgeResult(nullptr));
    // Sixty-three arrays make 65 levels, one over the limit, so the request is refused.
    EXPECT_FALSE(send(envelope("emitEvent", nested(63))).has_value());

    // It replaces the single dash with size − message.size() + 1 copies of x, which makes the
    // whole message exactly size bytes. For example, an 80-byte template padded to 1,048,576 bytes
    // gets 1,048,497 x's: 80 − 1 + 1,048,497. size must not be below the template's length.
    const auto padded = [&](std::size_t size) {
        std::string message = envelope("emitEvent", R"({"event":"f","payload":"-"})");
        const std::size_t at = message.find('-');
        return message.replace(at, 1, std::string(size - message.size() + 1, 'x'));
    };
    // A message of exactly 1 MiB passes and one byte more is refused. The limit counts the whole
    // message, envelope included.
    EXPECT_EQ(send(padded(1024 * 1024)), BridgeResult(nullptr));
    EXPECT_FALSE(send(padded(1024 * 1024 + 1)).has_value());
}

TEST(UrlScope, OnlyMailPhoneAndWebAddressesMayBeOpened) {
    // The scheme check ignores case, so HTTPS passes, but it admits only mailto, tel, http and
    // https. The app scheme and the quorvane deep-link scheme are refused too. A leading space, an
    // empty text, a relative path and a bare "https:" are all refused.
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
        // Parsed, but with no host and a path that starts with "//" it cannot be written out
        // again; it used to end the program.
        {"http:/..//example.com/", false},
    };
    for (const auto& [url, allowed] : cases) EXPECT_EQ(in_external_url_scope(url), allowed) << url;
}

// A megabyte-long alert held the main loop for seconds while the dialog laid it out.
TEST(DialogText, LongMessagesAreCutAtACharacterWithAnEllipsis) {
    // The ellipsis is three bytes in UTF-8, which the size and prefix checks below account for.
    const std::string ellipsis = "…";
    const std::size_t limit = k_dialog_text_limit;
    EXPECT_EQ(dialog_text("Failed to create topic."), "Failed to create topic.");
    // A message of exactly the limit is not cut.
    EXPECT_EQ(dialog_text(std::string(limit, 'x')), std::string(limit, 'x'));
    const struct {
        const char* what;
        std::string message;
    } cases[] = {
        {"one byte over", std::string(limit + 1, 'x')},
        {"a megabyte", std::string(1024 * 1024, 'x')},
        // A three-byte character across the cut must not be split into invalid UTF-8.
        {"characters across the cut",
         [] {
             // "€" is three bytes, so the text is built past twice the limit and every character
             // boundary falls at a multiple of three.
             std::string text;
             while (text.size() < 2 * k_dialog_text_limit) text += "€";
             return text;
         }()},
        {"one byte then characters",
         [] {
             // The leading byte shifts every boundary by one, so the cut lands at a different
             // position inside a character than in the previous case.
             std::string text = "a";
             while (text.size() < 2 * k_dialog_text_limit) text += "€";
             return text;
         }()},
    };
    for (const auto& [what, message] : cases) {
        const std::string shown = dialog_text(message);
        // The cut never exceeds the limit. It loses at most the ellipsis's three bytes plus a
        // partly kept character, so limit − 8 leaves room to spare.
        EXPECT_LE(shown.size(), limit) << what;
        EXPECT_GT(shown.size(), limit - 8) << what;
        EXPECT_TRUE(shown.ends_with(ellipsis)) << what;
        // With the ellipsis removed, what is shown must be an unaltered prefix of the message:
        // text is only taken from the end.
        EXPECT_TRUE(message.starts_with(shown.substr(0, shown.size() - ellipsis.size()))) << what;
        EXPECT_TRUE(g_utf8_validate(shown.data(), static_cast<gssize>(shown.size()), nullptr))
            << what;
    }
}

TEST(EventNames, LettersDigitsAndFourMarksOnly) {
    // The accepted characters are ASCII letters, digits, "-", "/", ":" and "_". Non-ASCII letters,
    // an empty name, a newline and other punctuation are refused.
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
    // Items that do not parse are dropped, and the rest keep their input order. Kept items are
    // written out in normal form: the scheme is lowercased and a space in the path becomes %20.
    // Any scheme is kept, as "other:thing" shows.
    EXPECT_EQ(parse_deep_link_batch({"not a url", "QUORVANE://auth/callback?code=x",
                                     "https://example.com/a b", "other:thing"}),
              (std::vector<std::string>{"quorvane://auth/callback?code=x",
                                        "https://example.com/a%20b", "other:thing"}));
    EXPECT_TRUE(parse_deep_link_batch({"", "::"}).empty());
    // These have no host and a path that starts with "//", the same shape UrlScope refuses; here
    // they are dropped.
    EXPECT_TRUE(parse_deep_link_batch({"s:/..//x", "quorvane:/..//auth/callback"}).empty());
    // Encoded delimiters in the host stay encoded: decoded, this host used to come out as the
    // sign-in callback's path and query.
    EXPECT_EQ(parse_deep_link_batch({"quorvane://auth%2Fcallback%3Fcode=evil"}),
              std::vector<std::string>{"quorvane://auth%2Fcallback%3Fcode=evil"});
}

// Each delivery replaces the current batch with its filtered items; they are not added to the
// previous batch. current() is empty only before the first delivery.
TEST(DeepLinks, TheLatestBatchIsKeptEvenWithoutSubscribers) {
    DeepLinks links;
    EventBus events;
    EXPECT_FALSE(links.current().has_value());
    links.deliver({"quorvane://auth/callback?code=1"}, events);
    links.deliver({"quorvane://auth/callback?code=2", "nonsense"}, events);
    EXPECT_EQ(links.current(), std::vector<std::string>{"quorvane://auth/callback?code=2"});
    links.deliver({"nonsense"}, events);
    // A batch in which nothing parses leaves an empty list, which is distinct from the nullopt
    // reported before any delivery.
    EXPECT_EQ(links.current(), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorvane::shell
