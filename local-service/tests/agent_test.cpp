// The simulated agent and the update stream: event order, state mid-run, the stored answer,
// and when the stream ends.
#include <gtest/gtest.h>

#include "local_service.hpp"

namespace quorvane::local_service::testing {
namespace {

std::vector<std::string> types_of(const std::vector<Json>& events) {
    std::vector<std::string> types;
    for (const auto& event : events) types.push_back(event["type"].get<std::string>());
    return types;
}

class Agent : public ::testing::Test {
protected:
    std::string path(TopicId id, const std::string& rest = "") {
        return "/api/topics/" + std::to_string(id) + rest;
    }

    // A Topic whose own research run has finished, so that a test sees only its own run. The
    // run's last steps rename the lower-case name and end the activity log.
    TopicId quiet_topic(const std::string& lower_case_name) {
        const auto id = service.create(token, {{"name", lower_case_name}});
        for (int attempt = 0; attempt < 500; ++attempt) {
            const auto detail = service.get(path(id), token).body;
            if (detail["name"] != lower_case_name &&
                !detail["executiveSummary"].contains("agent_log")) {
                return id;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "the research run of " << lower_case_name << " did not end";
        return id;
    }

    LocalService service;
    std::string token = service.sign_in();
};

TEST_F(Agent, ChatRunArrivesInOrderAndStoresTheAnswerBeforeItEnds) {
    const auto id = quiet_topic("fusion energy");
    StreamReader stream(service.port(), path(id, "/updates"), token);
    const auto sent = service.post(path(id, "/chat"), token, {{"message", "What is new?"}});
    ASSERT_EQ(sent.status, 202);
    const auto task = sent.body["task_id"].get<std::string>();

    const auto events = stream.until("agent_done");
    ASSERT_FALSE(events.empty());
    const auto types = types_of(events);
    EXPECT_EQ(types.front(), "agent_started");
    EXPECT_EQ(types.back(), "agent_done");
    // The task's events carry its id; the service's own (index_stats) carry none, so that the
    // client's rules for events outside a task and of unknown types get exercised.
    std::size_t outside_task = 0;
    for (const auto& event : events) {
        if (event.contains("task_id")) {
            EXPECT_EQ(event["task_id"], task) << event.dump();
        } else {
            ++outside_task;
            EXPECT_EQ(event["type"], "index_stats") << event.dump();
        }
    }
    EXPECT_EQ(outside_task, 2U);
    EXPECT_NE(std::ranges::find(types, "source_ranked"), types.end());

    // Each search goes searching → found → crawling → article_ready per url → content_ready.
    std::map<std::string, std::vector<std::string>> stages;
    for (const auto& event : events) {
        if (event["type"] == "search_news") {
            stages[event["query"].get<std::string>()].push_back(event["status"].get<std::string>());
            if (event["status"] == "found") {
                EXPECT_FALSE(event["articles"].empty());
            }
        }
    }
    ASSERT_EQ(stages.size(), 2U);
    for (const auto& [query, statuses] : stages) {
        SCOPED_TRACE(query);
        ASSERT_GE(statuses.size(), 5U);
        EXPECT_EQ(statuses[0], "searching");
        EXPECT_EQ(statuses[1], "found");
        EXPECT_EQ(statuses[2], "crawling");
        EXPECT_EQ(statuses.back(), "content_ready");
        for (std::size_t i = 3; i + 1 < statuses.size(); ++i)
            EXPECT_EQ(statuses[i], "article_ready");
    }
    for (const auto* type : {"phase", "iteration", "tool_call", "think"}) {
        EXPECT_NE(std::ranges::find(types, type), types.end()) << type;
    }

    // By the time agent_done arrived the answer was stored; oldest first.
    const auto messages = service.get(path(id, "/conversations"), token).body;
    ASSERT_EQ(messages.size(), 2U);
    EXPECT_EQ(messages[0]["role"], "user");
    EXPECT_EQ(messages[0]["content"], "What is new?");
    EXPECT_EQ(messages[1]["role"], "assistant");
    const auto answer = messages[1]["content"].get<std::string>();
    EXPECT_NE(answer.find("\n- "), std::string::npos);        // a list
    EXPECT_NE(answer.find("|---|"), std::string::npos);       // a table
    EXPECT_NE(answer.find("](https://"), std::string::npos);  // a link
    EXPECT_TRUE(messages[1]["id"].is_number_integer());
}

TEST_F(Agent, StreamStaysOpenBetweenRunsAndCarriesTheNextOne) {
    const auto id = quiet_topic("rail strikes");
    StreamReader stream(service.port(), path(id, "/updates"), token);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        service.post(path(id, "/chat"), token, {{"message", "Any news?"}});
        const auto events = stream.until("agent_done");
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back()["type"], "agent_done");
    }
    EXPECT_FALSE(stream.ended(std::chrono::milliseconds(300)));

    const auto page = service.get(path(id, "/conversations?limit=2&offset=1"), token).body;
    ASSERT_EQ(page.size(), 2U);
    EXPECT_EQ(page[0]["role"], "assistant");
    EXPECT_EQ(page[1]["role"], "user");
    EXPECT_EQ(service.request("DELETE", path(id, "/conversations"), token).status, 204);
    EXPECT_TRUE(service.get(path(id, "/conversations"), token).body.empty());
}

TEST(AgentRun, NewTopicIsResearchedRenamedAndShowsItsStateMidRun) {
    // Slow enough steps that the test can look at the Topic between two events.
    LocalService service(
        [](ServiceConfig& config) { config.agent_step = std::chrono::milliseconds(60); });
    const auto token = service.sign_in();
    const auto id = service.create(token, {{"name", "deep sea mining"}});
    const auto base = "/api/topics/" + std::to_string(id);
    StreamReader stream(service.port(), base + "/updates", token);

    const auto first = stream.next();
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["type"], "agent_started");
    // A stream that joins mid-run is told that a run is going, but not as a new step of its
    // task: the stored activity log already has that line, and a page would show it twice.
    if (const auto second = StreamReader(service.port(), base + "/updates", token).next()) {
        EXPECT_EQ((*second)["type"], "agent_started");
        EXPECT_FALSE(second->contains("task_id")) << second->dump();
    } else {
        ADD_FAILURE() << "a stream joining mid-run got no start event";
    }

    std::vector<Json> events{*first};
    for (auto more = stream.until("search_news"); !more.empty();
         more = stream.until("search_news")) {
        events.insert(events.end(), more.begin(), more.end());
        if (more.back()["status"] == "found") break;
    }
    ASSERT_EQ(events.back()["status"], "found");
    const auto progress = service.get(base + "/search-progress", token).body;
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress[0]["query"], events.back()["query"]);
    EXPECT_FALSE(progress[0]["articles"].empty());
    const auto running = service.get(base, token).body;
    EXPECT_EQ(running["status"]["label"], "Researching");
    const auto log = running["executiveSummary"]["agent_log"];
    EXPECT_FALSE(log.empty());
    // The log is read by people: sentences, not the events' JSON.
    for (const auto& line : log) {
        const auto text = line.get<std::string>();
        EXPECT_EQ(text.find('{'), std::string::npos) << text;
        EXPECT_EQ(text.find('['), std::string::npos) << text;
    }
    const auto searching =
        "Searching the news for \u201c" + events.back()["query"].get<std::string>();
    EXPECT_TRUE(std::ranges::any_of(log, [&](const Json& line) {
        return line.get<std::string>().starts_with(searching);
    })) << log.dump();

    const auto rest = stream.until("agent_done");
    ASSERT_FALSE(rest.empty());
    events.insert(events.end(), rest.begin(), rest.end());
    const auto types = types_of(events);
    const auto feed = std::ranges::find(types, "feed_items_updated");
    const auto title = std::ranges::find(types, "title_updated");
    ASSERT_NE(feed, types.end());
    ASSERT_NE(title, types.end());
    EXPECT_LT(feed, title);
    EXPECT_EQ(types.back(), "agent_done");
    EXPECT_EQ(events[static_cast<std::size_t>(title - types.begin())]["title"], "Deep Sea Mining");

    const auto done = service.get(base, token).body;
    EXPECT_EQ(done["name"], "Deep Sea Mining");
    EXPECT_EQ(done["status"]["label"], "Monitoring");
    EXPECT_FALSE(done["executiveSummary"].contains("agent_log"));
    EXPECT_FALSE(done["news"].empty());
    EXPECT_TRUE(service.get(base + "/search-progress", token).body.empty());
}

TEST_F(Agent, DeletingTheTopicEndsItsStreamWithNoUpdate) {
    const auto id = quiet_topic("short lived");
    StreamReader stream(service.port(), path(id, "/updates"), token);
    EXPECT_EQ(service.request("DELETE", path(id), token).status, 204);
    const auto events = stream.until("no_update");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["type"], "no_update");
    EXPECT_TRUE(stream.ended());
}

TEST(AgentStream, EndsWithNoUpdateAfterTheIdleTime) {
    LocalService service([](ServiceConfig& config) {
        config.idle_timeout = std::chrono::milliseconds(300);
        config.keep_alive = std::chrono::milliseconds(50);
    });
    const auto token = service.sign_in();
    StreamReader stream(service.port(), "/api/topics/1/updates", token);  // a demo folder
    const auto event = stream.next(std::chrono::seconds(5));
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)["type"], "no_update");
    EXPECT_TRUE(stream.ended());
}

TEST(AgentStream, ServerStopClosesOpenStreams) {
    auto service = std::make_unique<LocalService>(
        [](ServiceConfig& config) { config.keep_alive = std::chrono::seconds(30); });
    const auto token = service->sign_in();
    StreamReader stream(service->port(), "/api/topics/1/updates", token);
    ASSERT_FALSE(stream.ended(std::chrono::milliseconds(100)));
    service.reset();  // would hang here if a stream held its worker
    EXPECT_TRUE(stream.ended(std::chrono::seconds(5)));
}

}  // namespace
}  // namespace quorvane::local_service::testing
