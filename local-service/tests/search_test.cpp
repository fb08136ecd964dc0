// Search over a user's Topics, feed items, stored articles and conversations.
#include "search.hpp"

#include <gtest/gtest.h>

#include <set>

#include "http_util.hpp"
#include "local_service.hpp"

namespace quorvane::local_service::testing {
namespace {

TEST(SearchExpression, QuotesEveryWordSoThatTypedTextIsNeverSyntax) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"harbour", R"("harbour"*)"},
        {"  harbour   reopens ", R"("harbour" "reopens"*)"},
        {"rates OR inflation", R"("rates" "OR" "inflation"*)"},
        {"NEAR(a b)", R"q("NEAR(a" "b)"*)q"},
        {"title:harbour -x", R"("title:harbour" "-x"*)"},
        {R"(say "hi)", R"("say" """hi"*)"},
        {"über", R"("über"*)"},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {R"q(" * ( ) - ^ :)q", std::nullopt},
    };
    for (const auto& [typed, expected] : cases) {
        EXPECT_EQ(fts_expression(typed), expected) << typed;
    }
}

class Search : public ::testing::Test {
protected:
    LocalService service;
    std::string alice = service.sign_in("alice@example.com");
    std::string bob = service.sign_in("bob@example.com");

    // A Topic with one row of every kind that mentions `word`, written straight to the database.
    TopicId seed(const std::string& token, const std::string& name, const std::string& word) {
        const auto topic = service.create(token, {{"name", name}});
        auto db = Database::open(service.database());
        db.run(
            "INSERT INTO feed_items (topic_id, published_at, title, summary, sources) "
            "VALUES (?, 0, ?, 'What changed at the port', ?)",
            topic, "The " + word + " reopens",
            R"([{"url": "https://news.example/)" + word + R"(", "domain": "news.example"}])");
        const auto item = db.last_insert_id();
        db.run(
            "INSERT INTO articles (topic_id, feed_item_id, url, canonical_url, title, text, "
            "fetched_at) VALUES (?, ?, 'https://news.example/a', 'https://news.example/a', "
            "'Article', ?, 0)",
            topic, item, "Long text. The " + word + " was closed for a week. More text.");
        db.run("INSERT INTO messages (topic_id, role, content) VALUES (?, 'assistant', ?)", topic,
               "The " + word + " is open again.");
        return topic;
    }

    Json find(const std::string& token, const std::string& query, const std::string& extra = {}) {
        const auto reply = service.get("/api/search?q=" + url_encode(query) + extra, token);
        EXPECT_EQ(reply.status, 200) << query << ": " << reply.text;
        EXPECT_TRUE(reply.body.is_array()) << query;
        return reply.body;
    }

    static std::multiset<std::string> kinds(const Json& results) {
        std::multiset<std::string> found;
        for (const auto& result : results) found.insert(result["kind"].get<std::string>());
        return found;
    }
};

TEST_F(Search, FindsEveryKindOfRowOfTheCallerOnly) {
    const auto mine = seed(alice, "Quayside watch", "quayside");
    const auto theirs = seed(bob, "Quayside news", "quayside");

    for (const auto& [token, topic] : {std::pair{alice, mine}, std::pair{bob, theirs}}) {
        const auto results = find(token, "quayside");
        EXPECT_EQ(kinds(results),
                  (std::multiset<std::string>{"topic", "item", "article", "message"}));
        for (const auto& result : results) {
            EXPECT_EQ(result["topic_id"], topic) << result;
        }
    }
    // Each result names its Topic and, for rows shown in the feed, the item as the client keys it.
    const auto results = find(alice, "quayside");
    for (const auto& result : results) {
        EXPECT_EQ(result["topic_name"], "Quayside watch");
        const auto kind = result["kind"].get<std::string>();
        if (kind == "item" || kind == "article") {
            EXPECT_EQ(result["item"], (Json{{"title", "The quayside reopens"},
                                            {"url", "https://news.example/quayside"}}));
        }
        if (kind == "article") {
            EXPECT_NE(result["text"].get<std::string>().find("quayside was closed"),
                      std::string::npos);
        }
        if (kind == "message") {
            EXPECT_EQ(result["role"], "assistant");
        }
    }
}

TEST_F(Search, MatchesEveryWordAndTheLastAsAPrefix) {
    seed(alice, "Quayside watch", "quayside");
    EXPECT_EQ(kinds(find(alice, "quays")).size(), 4u);
    EXPECT_EQ(kinds(find(alice, "QUAYSIDE reopens")), (std::multiset<std::string>{"item"}));
    EXPECT_TRUE(find(alice, "quayside nowhere").empty());
    EXPECT_TRUE(find(alice, "uayside").empty());
}

TEST_F(Search, ListsMatchingTopicsFirstThenTheNewestAndShowsLongTextAroundTheMatch) {
    const auto topic = service.create(alice, {{"name", "Ferry timetable"}});
    {
        auto db = Database::open(service.database());
        db.run(
            "INSERT INTO feed_items (topic_id, published_at, title, summary) VALUES "
            "(?1, 100, 'Old ferry news', 'x'), (?1, 300, 'New ferry news', 'x'), "
            "(?1, 200, 'Middle ferry news', 'x')",
            topic);
        db.run(
            "INSERT INTO articles (topic_id, url, canonical_url, title, text, fetched_at) "
            "VALUES (?, 'https://a.example/', 'https://a.example/', 'Long read', ?, 250)",
            topic, std::string(3000, 'a') + " the ferry left at noon " + std::string(3000, 'b'));
    }
    const auto results = find(alice, "ferry");
    std::vector<std::string> order;
    for (const auto& result : results) order.push_back(result["title"].get<std::string>());
    EXPECT_EQ(order, (std::vector<std::string>{"Ferry timetable", "New ferry news", "Long read",
                                               "Middle ferry news", "Old ferry news"}));
    const auto text = results[2]["text"].get<std::string>();
    EXPECT_NE(text.find("the ferry left at noon"), std::string::npos);
    EXPECT_TRUE(text.starts_with("…") && text.ends_with("…")) << text;
    EXPECT_LT(text.size(), 3000u);
}

TEST_F(Search, TypedOperatorsAndQuotesAreSearchedAsTextAndNeverFail) {
    const auto topic = service.create(alice, {{"name", "Odd titles"}});
    {
        auto db = Database::open(service.database());
        db.run(
            "INSERT INTO feed_items (topic_id, published_at, title, summary) VALUES "
            "(?, 0, 'Rates NEAR record', 'plain'), (?, 0, 'She said \"zebra\" twice', 'plain')",
            topic, topic);
    }
    for (const std::string query :
         {R"(")", R"("zebra)", "AND", "OR NOT", "NEAR(a b)", "title:rates", "rates*", "(", ")", "-",
          "^rates", "'; DROP TABLE topics; --", "", "*", "{title summary}: x", "\\"}) {
        SCOPED_TRACE(query);
        find(alice, query);
    }
    EXPECT_EQ(find(alice, R"("zebra")").size(), 1u);
    EXPECT_EQ(find(alice, "rates NEAR").size(), 1u);
    EXPECT_EQ(find(alice, "title:rates").size(), 0u);
    EXPECT_EQ(service.get("/api/tree", alice).status, 200);
}

TEST_F(Search, LimitsAndRefusesABadLimit) {
    seed(alice, "Quayside watch", "quayside");
    EXPECT_EQ(find(alice, "quayside", "&limit=2").size(), 2u);
    EXPECT_TRUE(find(alice, "quayside", "&limit=0").empty());
    for (const std::string limit : {"-1", "ten", "1.5"}) {
        EXPECT_EQ(service.get("/api/search?q=quayside&limit=" + limit, alice).status, 422) << limit;
    }
    EXPECT_EQ(service.get("/api/search?q=quayside", "").status, 401);
}

TEST_F(Search, ForgetsWhatWasDeletedOrCleared) {
    const auto topic = seed(alice, "Quayside watch", "quayside");
    EXPECT_EQ(
        service.request("DELETE", "/api/topics/" + std::to_string(topic) + "/conversations", alice)
            .status,
        204);
    EXPECT_EQ(kinds(find(alice, "quayside")),
              (std::multiset<std::string>{"topic", "item", "article"}));
    EXPECT_EQ(service.request("DELETE", "/api/topics/" + std::to_string(topic), alice).status, 204);
    EXPECT_TRUE(find(alice, "quayside").empty());
}

// A database of the previous layout has rows but no index for them yet.
TEST_F(Search, RowsStoredBeforeTheIndexExistedAreFoundAfterAnUpgrade) {
    seed(alice, "Quayside watch", "quayside");
    {
        auto db = Database::open(service.database());
        db.exec(
            "DROP TABLE topics_fts; DROP TABLE feed_items_fts; DROP TABLE messages_fts;"
            "DROP TRIGGER topics_indexed; DROP TRIGGER topics_unindexed;"
            "DROP TRIGGER topics_reindexed; DROP TRIGGER feed_items_indexed;"
            "DROP TRIGGER feed_items_unindexed; DROP TRIGGER feed_items_reindexed;"
            "DROP TRIGGER messages_indexed; DROP TRIGGER messages_unindexed;"
            "DROP TRIGGER messages_reindexed; PRAGMA user_version = 3;");
    }
    service.restart();
    EXPECT_EQ(kinds(find(alice, "quayside")),
              (std::multiset<std::string>{"topic", "item", "article", "message"}));
}

}  // namespace
}  // namespace quorvane::local_service::testing
