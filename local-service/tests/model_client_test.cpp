// The model client against the stand-in model server: streaming, structured replies, the
// failures a real server shows, and where the key goes.
#include "model/model_client.hpp"

#include <gtest/gtest.h>

#include <future>

#include "stand_in_model.hpp"

namespace quorvane::local_service::testing {
namespace {

using namespace std::chrono_literals;
using model::Json;
using model::ModelClient;
using model::ModelConfig;
using model::ModelKey;
using model::TokenBudget;

// The summary must be a non-empty string, tags an array of strings, and no other keys may appear.
// The minLength rule is what the empty-summary reply below breaks.
const Json k_schema = Json::parse(R"({
  "type": "object", "additionalProperties": false, "required": ["summary", "tags"],
  "properties": {"summary": {"type": "string", "minLength": 1},
                 "tags": {"type": "array", "items": {"type": "string"}}}})");
const std::string k_good = R"({"summary": "Tidal power grows.", "tags": ["energy"]})";

// The short timeout and 10 ms first backoff keep retry tests fast. The distinctive key lets a test
// search error text for it.
ModelConfig config_for(const StandInModel& server) {
    ModelConfig config;
    config.url = server.url();
    config.name = "stand-in-7b";
    config.key = ModelKey("sk-test-secret-1234");
    config.timeout = 2s;
    config.first_backoff = 10ms;
    return config;
}

// Each streamed piece is appended to `streamed` when one is given, so a test can compare the
// pieces with the final text.
Result<model::JsonReply> ask(ModelClient& client, TokenBudget& budget,
                             std::string* streamed = nullptr) {
    return client.chat_json({{"user", "Summarise."}}, k_schema, "article", 500, budget,
                            [&](std::string_view piece) {
                                if (streamed) streamed->append(piece);
                            });
}

TEST(ModelClient, StreamsAStructuredReplyFromTheConfiguredModel) {
    StandInModel server;
    server.script({ScriptedReply::answer(k_good)});
    ModelClient client(config_for(server));
    TokenBudget budget(20000);
    std::string streamed;
    const auto reply = ask(client, budget, &streamed);
    ASSERT_TRUE(reply) << reply.error().detail;
    EXPECT_EQ(reply->value["summary"], "Tidal power grows.");
    EXPECT_EQ(streamed, k_good);  // arrived in pieces, all of them
    EXPECT_GT(reply->chat.tokens, 0);
    // The budget falls by exactly the tokens the reply reports.
    EXPECT_EQ(budget.left(), 20000 - reply->chat.tokens);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].authorization, "Bearer sk-test-secret-1234");
    EXPECT_EQ(requests[0].body["model"], "stand-in-7b");
    EXPECT_EQ(requests[0].body["stream"], true);
    EXPECT_EQ(requests[0].body["response_format"]["type"], "json_schema");
    EXPECT_EQ(requests[0].body["response_format"]["json_schema"]["schema"], k_schema);
}

TEST(ModelClient, RecoversFromOneBadReplyAndFailsOnTheSecond) {
    // A cut-off JSON text, JSON that breaks the schema's minLength, and good JSON inside a code
    // fence; the fenced one is expected to be accepted.
    const auto malformed = ScriptedReply::answer(R"({"summary": "cut off)");
    const auto schema_miss = ScriptedReply::answer(R"({"summary": "", "tags": []})");
    const auto fenced = ScriptedReply::answer("```json\n" + k_good + "\n```");
    struct Case {
        const char* name;
        std::vector<ScriptedReply> replies;
        bool succeeds;
        const char* error_told;  // what the second request tells the model about the first
    };
    // error_told is looked for in the last user message of the final request. It is nullptr for
    // the fenced case, which sends only one request.
    const std::vector<Case> cases = {
        {"malformed, then good",
         {malformed, ScriptedReply::answer(k_good)},
         true,
         "not valid JSON"},
        {"schema miss, then good",
         {schema_miss, ScriptedReply::answer(k_good)},
         true,
         "/summary: is shorter than 1"},
        {"malformed twice", {malformed, malformed}, false, "not valid JSON"},
        {"schema miss, then malformed", {schema_miss, malformed}, false, "/summary"},
        {"in a code block", {fenced}, true, nullptr},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        StandInModel server;
        server.script(test.replies);
        ModelClient client(config_for(server));
        TokenBudget budget(20000);
        const auto reply = ask(client, budget);
        EXPECT_EQ(reply.has_value(), test.succeeds);
        if (reply) {
            EXPECT_EQ(reply->value["tags"][0], "energy");
        } else {
            // A failed case must say that the reply cannot be used, whichever mistake came second.
            EXPECT_NE(reply.error().detail.find("cannot be used"), std::string::npos);
        }
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), test.replies.size());
        if (test.error_told) {
            const auto& last = requests.back().body["messages"].back();
            EXPECT_EQ(last["role"], "user");
            EXPECT_NE(last["content"].get<std::string>().find(test.error_told), std::string::npos)
                << last["content"];
        }
    }
}

TEST(ModelClient, RetriesBusyAndFailingServersAndHonoursRetryAfter) {
    StandInModel server;
    // A 429 asking for one second, then a 500 and a 503, then an answer: four attempts in all.
    server.script({ScriptedReply::error(429, "1"), ScriptedReply::error(500),
                   ScriptedReply::error(503), ScriptedReply::answer(k_good)});
    ModelClient client(config_for(server));
    TokenBudget budget(20000);
    const auto started = std::chrono::steady_clock::now();
    const auto reply = ask(client, budget);
    ASSERT_TRUE(reply) << reply.error().detail;
    EXPECT_EQ(reply->chat.attempts, 4);
    // The server asked for one second; the backoff alone would have waited 10 + 20 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1s);
}

TEST(ModelClient, GivesUpOnWhatRetryingCannotMend) {
    struct Case {
        const char* name;
        std::vector<ScriptedReply> replies;
        std::size_t requests;
        const char* error;
    };
    // Four 500s mean four requests and then failure, so the client stops after four attempts. A
    // 401 is not retried. A five-second stall runs past the 500 ms timeout. The last case sends a
    // partial body and then closes the stream.
    const std::vector<Case> cases = {
        {"a server that keeps failing", std::vector(4, ScriptedReply::error(500)), 4, "500"},
        {"a refused key", {ScriptedReply::error(401)}, 1, "401"},
        {"a stalled stream", {ScriptedReply::stall(5s)}, 1, "did not finish within"},
        {"a stream cut short",
         {ScriptedReply{ScriptedReply::Kind::stall, "{\"a", 200, {}, 0ms}},
         1,
         "ended before"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        StandInModel server;
        server.script(test.replies);
        auto config = config_for(server);
        config.timeout = 500ms;
        ModelClient client(config);
        TokenBudget budget(20000);
        const auto reply = ask(client, budget);
        ASSERT_FALSE(reply);
        EXPECT_NE(reply.error().detail.find(test.error), std::string::npos) << reply.error().detail;
        EXPECT_EQ(server.requests().size(), test.requests);
    }
}

// The server refuses response_format once. The client then puts the schema into the system
// message, and it skips response_format on the second question too, so three requests are made,
// not four.
TEST(ModelClient, AsksForJsonInThePromptWhenTheServerHasNoStructuredOutput) {
    StandInModel server;
    server.refuse_response_format();
    server.respond([](const Json&) { return ScriptedReply::answer(k_good); });
    ModelClient client(config_for(server));
    TokenBudget budget(20000);
    ASSERT_TRUE(ask(client, budget));
    ASSERT_TRUE(ask(client, budget));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);  // one refusal, then each question once
    EXPECT_TRUE(requests[0].body.contains("response_format"));
    for (const auto& request : {requests[1], requests[2]}) {
        EXPECT_FALSE(request.body.contains("response_format"));
        const auto& system = request.body["messages"][0];
        EXPECT_EQ(system["role"], "system");
        EXPECT_NE(system["content"].get<std::string>().find(k_schema.dump()), std::string::npos);
    }
}

// A budget of 60 caps max_tokens at 60 even though ask requests 500. Asking continues until the
// budget is spent. The next question must fail without a new request reaching the server.
TEST(ModelClient, KeepsToTheRunsTokenBudget) {
    StandInModel server;
    server.respond([](const Json&) { return ScriptedReply::answer(k_good); });
    ModelClient client(config_for(server));
    TokenBudget budget(60);
    ASSERT_TRUE(ask(client, budget));
    EXPECT_LE(server.requests()[0].body["max_tokens"].get<long>(), 60);
    while (budget.left() > 0) ASSERT_TRUE(ask(client, budget));
    const auto asked = server.requests().size();
    const auto refused = ask(client, budget);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().detail.find("budget"), std::string::npos);
    EXPECT_EQ(server.requests().size(), asked);  // refused before asking
}

// Three questions at once against replies that each take 150 ms. most_at_once records the largest
// overlap the server saw: exactly 1 for parallel 1, and more than 1 for parallel 3.
TEST(ModelClient, SendsOneRequestAtATimeUnlessToldOtherwise) {
    for (const int parallel : {1, 3}) {
        SCOPED_TRACE(parallel);
        StandInModel server;
        server.respond([](const Json&) { return ScriptedReply::answer(k_good, 150ms); });
        auto config = config_for(server);
        config.parallel = parallel;
        ModelClient client(config);
        TokenBudget budget(20000);
        std::vector<std::future<bool>> runs;
        for (int i = 0; i < 3; ++i) {
            runs.push_back(
                std::async(std::launch::async, [&] { return ask(client, budget).has_value(); }));
        }
        for (auto& run : runs) EXPECT_TRUE(run.get());
        if (parallel == 1) {
            EXPECT_EQ(server.most_at_once(), 1);
        } else {
            EXPECT_GT(server.most_at_once(), 1);
        }
    }
}

// The server redirects with a 307 to a second server. That server must receive nothing, the error
// must name the 307, and the key must not appear in the error text.
TEST(ModelClient, TheKeyGoesToTheConfiguredAddressOnly) {
    StandInModel server;
    StandInModel elsewhere;
    server.script({ScriptedReply::redirect(elsewhere.url() + "/chat/completions")});
    ModelClient client(config_for(server));
    TokenBudget budget(20000);
    const auto reply = ask(client, budget);
    ASSERT_FALSE(reply);
    EXPECT_NE(reply.error().detail.find("307"), std::string::npos);
    EXPECT_TRUE(elsewhere.requests().empty());
    EXPECT_EQ(reply.error().detail.find("sk-test-secret"), std::string::npos);
}

// The stall lasts five seconds and the timeout is thirty. A stop requested after 100 ms must end
// the call within three seconds with a failure.
TEST(ModelClient, ACancelledRunStopsWaitingForTheModel) {
    StandInModel server;
    server.script({ScriptedReply::stall(5s)});
    auto config = config_for(server);
    config.timeout = 30s;
    ModelClient client(config);
    TokenBudget budget(20000);
    std::stop_source stop;
    auto reply = std::async(std::launch::async, [&] {
        return client.chat_json({{"user", "Summarise."}}, k_schema, "article", 500, budget, {},
                                stop.get_token());
    });
    std::this_thread::sleep_for(100ms);
    stop.request_stop();
    ASSERT_EQ(reply.wait_for(3s), std::future_status::ready);
    EXPECT_FALSE(reply.get());
}

}  // namespace
}  // namespace quorvane::local_service::testing
