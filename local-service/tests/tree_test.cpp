// The Topic tree: create, move, reorder and delete, and that the stored order comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ranges>
#include <set>

#include "clock.hpp"
#include "local_service.hpp"
#include "sqlite.hpp"

namespace quorvane::local_service::testing {
namespace {

constexpr const char* k_demo_outline =
    "Markets(Stocks Macro Crypto(Bitcoin ETF flows)) Technology(AI chips Open-source LLMs) "
    "Climate policy";

class Tree : public ::testing::Test {
protected:
    TopicId folder(const std::string& name, std::optional<TopicId> parent = {}) {
        Json body{{"name", name}, {"icon", "folder"}};
        if (parent) body["parent_id"] = *parent;
        return service.create(token, body);
    }

    TopicId id_of(const std::string& name) {
        std::function<std::optional<TopicId>(const Json&)> find = [&](const Json& nodes) {
            for (const auto& node : nodes) {
                if (node["name"] == name) return std::optional<TopicId>(node["id"].get<TopicId>());
                if (node.contains("children")) {
                    if (auto found = find(node["children"])) return found;
                }
            }
            return std::optional<TopicId>();
        };
        return find(service.get("/api/tree", token).body["roots"]).value();
    }

    int patch(TopicId id, const Json& body) {
        return service.request("PATCH", "/api/topics/" + std::to_string(id), token, body.dump())
            .status;
    }

    LocalService service;
    std::string token = service.sign_in();
};

TEST_F(Tree, NewUserStartsWithTheNestedDemoTree) {
    EXPECT_EQ(service.tree_outline(token), k_demo_outline);
    const auto tree = service.get("/api/tree", token).body;
    const auto& markets = tree["roots"][0];
    EXPECT_TRUE(markets["id"].is_number_integer());
    EXPECT_EQ(markets["icon"], "folder");
    // Topics carry neither an icon nor an empty children list.
    EXPECT_FALSE(tree["roots"][2].contains("icon"));
    EXPECT_FALSE(tree["roots"][2].contains("children"));
}

TEST_F(Tree, CreateAnswersTheNewNodeAndRefusesAUsedTopicName) {
    const auto created = service.post("/api/topics", token, {{"name", "Space"}});
    ASSERT_EQ(created.status, 201);
    EXPECT_TRUE(created.body["id"].is_number_integer());
    EXPECT_EQ(created.body["name"], "Space");

    const auto inner = service.post(
        "/api/topics", token,
        {{"name", "Launches"}, {"icon", "folder"}, {"parent_id", id_of("Technology")}});
    ASSERT_EQ(inner.status, 201);
    EXPECT_EQ(inner.body["parent_id"], id_of("Technology"));

    // A Topic's name is its own among Topics only.
    for (const auto& name : {"Space", "Bitcoin ETF flows"}) {
        SCOPED_TRACE(name);
        const auto again = service.post("/api/topics", token, {{"name", name}});
        EXPECT_EQ(again.status, 409);
        EXPECT_TRUE(again.body["detail"].is_string());
    }
    EXPECT_EQ(service.post("/api/topics", token, {{"name", "x"}, {"parent_id", 999999}}).status,
              404);
    EXPECT_EQ(service.tree_outline(token),
              "Markets(Stocks Macro Crypto(Bitcoin ETF flows)) "
              "Technology(AI chips Open-source LLMs Launches) Climate policy Space");
}

TEST_F(Tree, FoldersMayShareANameWithAnyNode) {
    // "2026" under two parents, a folder named like a Topic and like a folder, and a Topic
    // named like a folder.
    folder("2026", id_of("Markets"));
    folder("2026", id_of("Technology"));
    folder("Space");
    folder("Markets");
    EXPECT_EQ(service.post("/api/topics", token, {{"name", "Crypto"}}).status, 201);
    EXPECT_EQ(service.tree_outline(token),
              "Markets(Stocks Macro Crypto(Bitcoin ETF flows) 2026) "
              "Technology(AI chips Open-source LLMs 2026) Climate policy Space Markets Crypto");
}

TEST_F(Tree, MoveAndReorderPersistInTheOrderSent) {
    // Into a folder (last there), then to the top level with an empty body.
    EXPECT_EQ(patch(id_of("Climate policy"), {{"parent_id", id_of("Crypto")}}), 200);
    EXPECT_EQ(patch(id_of("Stocks"), Json::object()), 200);
    EXPECT_EQ(service.tree_outline(token),
              "Markets(Macro Crypto(Bitcoin ETF flows Climate policy)) "
              "Technology(AI chips Open-source LLMs) Stocks");

    const auto crypto = id_of("Crypto");
    EXPECT_EQ(service
                  .post("/api/topics/reorder", token,
                        {{"topic_ids", {id_of("Climate policy"), id_of("Bitcoin ETF flows")}},
                         {"parent_id", crypto}})
                  .status,
              204);
    EXPECT_EQ(service
                  .post("/api/topics/reorder", token,
                        {{"topic_ids", {id_of("Stocks"), id_of("Markets"), id_of("Technology")}}})
                  .status,
              204);
    const auto expected =
        "Stocks Markets(Macro Crypto(Climate policy Bitcoin ETF flows)) "
        "Technology(AI chips Open-source LLMs)";
    EXPECT_EQ(service.tree_outline(token), expected);
    service.restart();
    EXPECT_EQ(service.tree_outline(token), expected);
}

TEST_F(Tree, RefusesMovesThatWouldMakeACycle) {
    const auto markets = id_of("Markets");
    for (const auto& target : {"Markets", "Crypto", "Bitcoin ETF flows"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(patch(markets, {{"parent_id", id_of(target)}}), 422);
    }
    EXPECT_EQ(patch(markets, {{"parent_id", 999999}}), 404);
    EXPECT_EQ(patch(999999, Json::object()), 404);
    EXPECT_EQ(service.tree_outline(token), k_demo_outline);
}

TEST_F(Tree, ReorderRefusesListsThatAreNotChildrenOfTheParent) {
    const auto markets = id_of("Markets");
    const std::vector<Json> bodies = {
        {{"topic_ids", {id_of("Stocks"), id_of("AI chips")}}, {"parent_id", markets}},
        {{"topic_ids", {id_of("Stocks"), id_of("Stocks")}}, {"parent_id", markets}},
        {{"topic_ids", {id_of("Stocks")}}},
    };
    for (const auto& body : bodies) {
        SCOPED_TRACE(body.dump());
        EXPECT_EQ(service.post("/api/topics/reorder", token, body).status, 422);
    }
    EXPECT_EQ(service.tree_outline(token), k_demo_outline);
}

TEST_F(Tree, DeletingAFolderRemovesItsWholeSubtree) {
    const auto markets = id_of("Markets");
    const auto bitcoin = id_of("Bitcoin ETF flows");
    EXPECT_EQ(service.request("DELETE", "/api/topics/" + std::to_string(markets), token).status,
              204);
    EXPECT_EQ(service.tree_outline(token), "Technology(AI chips Open-source LLMs) Climate policy");
    EXPECT_EQ(service.get("/api/topics/" + std::to_string(bitcoin), token).status, 404);
    // Its calendar events went with it.
    for (const auto& event : service.get("/api/calendar/events", token).body) {
        EXPECT_NE(event["topic_name"], "Macro");
    }
    EXPECT_EQ(service.request("DELETE", "/api/topics/" + std::to_string(markets), token).status,
              404);
    // The Topics' names are free again.
    EXPECT_EQ(service.post("/api/topics", token, {{"name", "Macro"}}).status, 201);
}

TEST_F(Tree, TopicDetailCarriesTheRecordMembers) {
    const auto detail =
        service.get("/api/topics/" + std::to_string(id_of("Bitcoin ETF flows")), token).body;
    EXPECT_EQ(detail["breadcrumbs"], Json({"Markets", "Crypto", "Bitcoin ETF flows"}));
    EXPECT_EQ(detail["status"]["label"], "Monitoring");
    EXPECT_EQ(detail["status"]["active"], true);
    EXPECT_TRUE(detail["executiveSummary"]["text"].is_string());
    EXPECT_TRUE(detail["executiveSummary"]["points"].is_array());
    EXPECT_FALSE(detail["executiveSummary"].contains("agent_log"));  // no run going
    EXPECT_TRUE(detail["lastScan"].is_string());
    ASSERT_FALSE(detail["news"].empty());
    for (const auto& item : detail["news"]) {
        for (const auto* member : {"time", "title", "summary"})
            EXPECT_TRUE(item[member].is_string());
        EXPECT_TRUE(item["tags"].is_array());
    }
}

// The feed is written straight from the stored rows, not through the JSON tree of the other
// replies: stored text must come out as the same value, ill-formed UTF-8 (which nothing checks on
// the way in) as one U+FFFD for each ill-formed part, and the stored sources as the same JSON.
TEST_F(Tree, TopicDetailShowsStoredTextAsItIsWithIllFormedUtf8Replaced) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        std::string stored;
        std::string shown;
    };
    const std::vector<Case> texts = {
        {"quotes, backslash, slash", R"(say "hi" \ to /a/)", R"(say "hi" \ to /a/)"},
        {"control characters", "a\x01\b\t\n\f\r\x1f\x7f", "a\x01\b\t\n\f\r\x1f\x7f"},
        {"NUL inside", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"non-ASCII", "café 中文 😀", "café 中文 😀"},
        {"lone continuation byte", "a\x80z", "a" + fffd + "z"},
        {"sequence cut short, text after", "a\xE2\x82z", "a" + fffd + "z"},
        {"sequence cut short at the end", "a\xE2\x82", "a" + fffd},
        {"overlong form", "\xC0\xAFz", fffd + fffd + "z"},
        {"UTF-16 surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        {"past U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
    };
    struct StoredSources {
        const char* what;
        std::string stored;
        Json shown;  // null: the item has no sources member
    };
    const std::vector<StoredSources> sources = {
        {"escapes, numbers and spaces",
         R"( [ {"url": "https://a.example/caf\u00e9", "rank": 12345678901234567,)"
         R"( "score": -1.5e-3, "note": "\"\\\/\b\f\n\r\t\u0001"} ] )",
         Json::array({{{"url", "https://a.example/café"},
                       {"rank", 12345678901234567},
                       {"score", -0.0015},
                       {"note", "\"\\/\b\f\n\r\t\x01"}}})},
        {"ill-formed UTF-8 in a string", "[{\"url\": \"https://a.example/\xE2\x82\"}]",
         Json::array({{{"url", "https://a.example/" + fffd}}})},
        {"empty array with spaces", "[ ]", nullptr},
    };

    const auto topic = id_of("Climate policy");
    // Later than the demo items, so these lead the feed in the order written.
    constexpr UnixSeconds k_later = 4'000'000'000;
    {
        auto db = Database::open(service.database());
        UnixSeconds at = k_later;
        for (const auto& text : texts) {
            db.run(
                "INSERT INTO feed_items (topic_id, published_at, title, summary, source, tags) "
                "VALUES (?, ?, ?, ?, ?, ?)",
                topic, at--, text.stored, text.stored, text.stored,
                R"([{"label": "L", "color": "blue"}])");
        }
        for (const auto& source : sources) {
            db.run(
                "INSERT INTO feed_items (topic_id, published_at, title, summary, sources) "
                "VALUES (?, ?, 't', 's', ?)",
                topic, at--, source.stored);
        }
    }

    const auto news = service.get("/api/topics/" + std::to_string(topic), token).body["news"];
    ASSERT_GE(news.size(), texts.size() + sources.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].what);
        EXPECT_EQ(news[i]["title"], texts[i].shown);
        EXPECT_EQ(news[i]["summary"], texts[i].shown);
        EXPECT_EQ(news[i]["source"], texts[i].shown);
        EXPECT_EQ(news[i]["tags"], Json::parse(R"([{"label": "L", "color": "blue"}])"));
    }
    for (std::size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(sources[i].what);
        const auto& item = news[texts.size() + i];
        if (sources[i].shown.is_null()) {
            EXPECT_FALSE(item.contains("sources")) << item.dump();
        } else {
            EXPECT_EQ(item["sources"], sources[i].shown);
        }
        EXPECT_EQ(item["tags"], Json::array());
        EXPECT_FALSE(item.contains("source"));
    }
}

TEST_F(Tree, DemoCalendarShowsEveryCaseOfTheCalendar) {
    const auto events = service.get("/api/calendar/events", token).body;
    // Tags of every colour, and one that the client does not know and shows in its fallback.
    std::set<std::string> colors;
    std::set<std::string> months;
    std::map<std::string, int> per_day;
    bool with_time_of_day = false;
    for (const auto& event : events) {
        for (const auto& tag : event["tags"]) colors.insert(tag["color"].get<std::string>());
        const auto time = event["time"].get<std::string>();
        months.insert(time.substr(0, 7));
        ++per_day[time.substr(0, 10)];
        with_time_of_day |= time.size() > 10 && time[10] == ' ';
    }
    EXPECT_EQ(colors, (std::set<std::string>{"blue", "gray", "green", "orange", "purple"}));
    // This month and the next; a few days into the next month lies 35 days after the first.
    const auto today = date_key(now_seconds());
    const auto into_next_month = now_seconds() + (35 - std::stoi(today.substr(8))) * 86400;
    const auto this_month = today.substr(0, 7);
    const auto next_month = date_key(into_next_month).substr(0, 7);
    EXPECT_EQ(months, (std::set<std::string>{this_month, next_month}));
    EXPECT_GT(std::ranges::max(per_day | std::views::values), 3);
    EXPECT_TRUE(with_time_of_day);
}

}  // namespace
}  // namespace quorvane::local_service::testing
