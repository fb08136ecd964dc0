// What the model writes for the agent, against the stand-in model: notes, summary and answers
// are checked and their citations become links to the real sources.
#include "model/research_writer.hpp"

#include <gtest/gtest.h>

#include "stand_in_model.hpp"

namespace quorvane::local_service::testing {
namespace {

using namespace std::chrono_literals;
using namespace model;

// Citation [n] refers to the n-th entry, counting from 1. The second URL contains parentheses,
// which must be percent-encoded inside a markdown link target.
const std::vector<std::string> k_sources = {"https://a.example/tide", "https://b.example/x(1)"};

// Each case gives the text, the expected markdown and whether any citation was linked. "[1, 2]"
// becomes two links. Numbers out of range, such as [3] or [0], are removed and leave their spaces
// behind. A link to a listed source is kept, a link elsewhere is reduced to its text, an image is
// reduced to its alt text, and "<" is escaped with a backslash.
TEST(LinkCitations, LinksCitedSourcesAndKeepsOtherMarkupOut) {
    const std::vector<std::tuple<std::string, std::string, bool>> cases = {
        {"Tides rose [1].", "Tides rose [[1]](https://a.example/tide).", true},
        {"Both [1, 2].", "Both [[1]](https://a.example/tide)[[2]](https://b.example/x%281%29).",
         true},
        {"Out of range [3] and [0].", "Out of range  and .", false},
        {"See [the report](https://a.example/tide).", "See [the report](https://a.example/tide).",
         false},
        {"See [this](https://evil.example/?q=secret).", "See this.", false},
        {"![pixel](https://evil.example/p.png) text", "pixel text", false},
        {"<img src=x onerror=alert(1)> [2]",
         "\\<img src=x onerror=alert(1)> [[2]](https://b.example/x%281%29)", true},
    };
    for (const auto& [text, expected, cited] : cases) {
        SCOPED_TRACE(text);
        auto markdown = text;
        // The result is true only in the cases where at least one citation became a link.
        EXPECT_EQ(link_citations(markdown, k_sources), cited);
        EXPECT_EQ(markdown, expected);
    }
}

// Members are built in the order they are declared, so the server exists before the client reads
// its URL. The writer then gets the client, the budget, and a callback that collects every
// streamed piece into streamed.
struct Fixture : ::testing::Test {
    StandInModel server;
    // The lambda builds the configuration in place. The 1 ms first backoff keeps retries between
    // scripted replies short.
    ModelClient client{[&] {
        ModelConfig config;
        config.url = server.url();
        config.name = "stand-in";
        config.first_backoff = 1ms;
        return config;
    }()};
    TokenBudget budget{20000};
    std::string streamed;
    ResearchWriter writer{client, budget, [this](std::string_view piece) { streamed += piece; }};

    // The second article has an empty date, and its URL is the one with parentheses.
    const std::vector<ArticleInput> articles = {
        {"Tidal farm opens", "https://a.example/tide", "A News", "2027-01-05", "The farm opened."},
        {"Second turbine", "https://b.example/x(1)", "B Daily", "", "A turbine was added."}};
};

TEST_F(Fixture, NotesCarryTheArticlesDatedEvents) {
    // The first reply's date, February 30, does not exist, so the writer asks again. The second
    // request's last message must name the path "/events/0/date" and the problem.
    server.script({
        // A date that does not exist is sent back with what is wrong with it.
        ScriptedReply::answer(R"({"summary": "S.", "facts": [], "tags": [],
                                  "events": [{"date": "2027-02-30", "title": "Vote"}]})"),
        ScriptedReply::answer(R"({"summary": "A farm opened.", "facts": ["120 MW"],
                                  "tags": ["energy"],
                                  "events": [{"date": "2027-03-03", "title": "Council vote"}]})"),
    });
    const auto notes = writer.notes(articles[0]);
    ASSERT_TRUE(notes) << notes.error().detail;
    EXPECT_EQ(notes->summary, "A farm opened.");
    EXPECT_EQ(notes->facts, std::vector<std::string>{"120 MW"});
    ASSERT_EQ(notes->events.size(), 1u);
    EXPECT_EQ(notes->events[0].date, std::chrono::year(2027) / 3 / 3);
    EXPECT_EQ(notes->events[0].title, "Council vote");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].body["messages"].back()["content"].get<std::string>().find(
                  "/events/0/date is not a date"),
              std::string::npos);
    // In the first request, the third message carries the article's text.
    EXPECT_NE(
        requests[0].body["messages"][2]["content"].get<std::string>().find("The farm opened."),
        std::string::npos);
    // The accepted reply passes through the stream callback, so its event title shows up in
    // streamed.
    EXPECT_NE(streamed.find("Council vote"), std::string::npos);
}

TEST_F(Fixture, TheSummaryCitesTheSourcesAsLinks) {
    // The first reply cites [7] although there are only two sources, so it is asked again.
    // Citations in the points are turned into links as well as those in the summary.
    server.script({
        // Citing a source that does not exist is asked again.
        ScriptedReply::answer(R"({"title": "", "expected_info": "", "summary": "Wrong [7].",
                                  "points": ["a", "b", "c"]})"),
        ScriptedReply::answer(R"({"title": "Tidal power in Wales", "expected_info": "New farms",
                                  "summary": "A farm opened [1]; a turbine followed [2].",
                                  "points": ["Farm [1]", "Turbine", "Grid"]})"),
    });
    const auto summary = writer.summary("tides", "", articles, {}, true);
    ASSERT_TRUE(summary) << summary.error().detail;
    EXPECT_EQ(summary->markdown,
              "A farm opened [[1]](https://a.example/tide); a turbine followed "
              "[[2]](https://b.example/x%281%29).");
    EXPECT_EQ(summary->title, "Tidal power in Wales");
    EXPECT_EQ(summary->expected_info, "New farms");
    EXPECT_EQ(summary->points[0], "Farm [[1]](https://a.example/tide)");
    EXPECT_NE(server.requests()[1].body["messages"].back()["content"].get<std::string>().find(
                  "cites [7]"),
              std::string::npos);
}

TEST_F(Fixture, AClearTopicKeepsItsTitle) {
    server.script({ScriptedReply::answer(R"({"title": "Other", "expected_info": "x",
        "summary": "A farm opened [1].", "points": ["a", "b", "c"]})")});
    // With the last argument false, the title and expected_info the model wrote are dropped, and
    // the fields come back empty.
    const auto summary = writer.summary("Tidal power in Wales", "farms", articles, {}, false);
    ASSERT_TRUE(summary) << summary.error().detail;
    EXPECT_TRUE(summary->title.empty());
    EXPECT_TRUE(summary->expected_info.empty());
}

// The request holds four messages: the passages first, then the two earlier turns in order, and
// the new question last.
TEST_F(Fixture, AnswersFromThePassagesWithTheConversationSoFar) {
    server.script({ScriptedReply::answer("It opened in January [1].")});
    const auto answer = writer.answer(
        "tides", "When did it open?", {{"user", "What is it?"}, {"assistant", "A farm."}},
        {{"Tidal farm opens", "https://a.example/tide", "Opened 5 Jan."}});
    ASSERT_TRUE(answer) << answer.error().detail;
    EXPECT_EQ(*answer, "It opened in January [[1]](https://a.example/tide).");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& messages = requests[0].body["messages"];
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_NE(messages[0]["content"].get<std::string>().find("Opened 5 Jan."), std::string::npos);
    EXPECT_EQ(messages[1]["content"], "What is it?");
    EXPECT_EQ(messages[3]["content"], "When did it open?");
}

// Whitespace around and between the words does not count, so " tidal  power " is two words and
// therefore vague.
TEST(VagueName, OneOrTwoWordsSayTooLittle) {
    EXPECT_TRUE(is_vague_name("AI"));
    EXPECT_TRUE(is_vague_name(" tidal  power "));
    EXPECT_FALSE(is_vague_name("Tidal power in Wales"));
}

}  // namespace
}  // namespace quorvane::local_service::testing
