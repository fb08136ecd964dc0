// The activity log's lines: what people read under the summary while the agent works.
#include <gtest/gtest.h>

#include "run_steps.hpp"

namespace quorvane::local_service {
namespace {

// Checks the sentences the activity log writes for each event of one run, including events that
// add no line.
TEST(ActivityLog, ARunReadsAsSentences) {
    // One run's events in order, each with the line it adds ("" adds none).
    const std::vector<std::pair<Json, std::string>> run = {
        {{{"type", "agent_started"}, {"query", "tidal power"}}, "Started on “tidal power”"},
        {{{"type", "phase"}, {"name", "searching"}}, "Searching the news"},
        {{{"type", "tool_call"}, {"tool", "search_news"}, {"args", {{"query", "tidal power"}}}},
         "Searching the news for “tidal power”"},
        {{{"type", "search_news"}, {"status", "searching"}, {"query", "tidal power"}}, ""},
        {{{"type", "tool_call"},
          {"tool", "news_search"},
          {"args", {{"query", "tidal power"}, {"source", "news.example"}}},
          {"result", "12 entries"}},
         "Searching the news for “tidal power” on news.example: 12 entries"},
        {{{"type", "search_news"},
          {"status", "found"},
          {"query", "tidal power"},
          {"articles",
           Json::array({{{"url", "https://a.example/1"}}, {{"url", "https://b.example/2"}}})}},
         "Found 2 articles for “tidal power”"},
        {{{"type", "think"}, {"content", "12 results, 2 new, 10 duplicates of earlier items"}},
         "12 results, 2 new, 10 duplicates of earlier items"},
        {{{"type", "search_news"},
          {"status", "crawling"},
          {"query", "tidal power"},
          {"urls_to_crawl", 2}},
         "Reading 2 articles"},
        {{{"type", "tool_call"},
          {"tool", "fetch_page"},
          {"args", {{"url", "https://a.example/1"}}},
          {"result", "HTTP 404"}},
         "Fetching https://a.example/1: HTTP 404"},
        {{{"type", "search_news"},
          {"status", "article_ready"},
          {"query", "tidal power"},
          {"url", "https://b.example/2"}},
         "Read 1 of 2 articles"},
        {{{"type", "search_news"}, {"status", "content_ready"}, {"query", "tidal power"}},
         "Finished reading for “tidal power”"},
        {{{"type", "iteration"}, {"n", 2}, {"max", 3}}, "Round 2 of 3"},
        {{{"type", "iteration"}, {"n", 4}}, "Round 4"},
        {{{"type", "phase"}, {"name", "writing"}}, "Writing the summary"},
        {{{"type", "feed_items_updated"}}, "Updated the feed"},
        {{{"type", "title_updated"}, {"title", "Tidal Power"}}, "Renamed the Topic “Tidal Power”"},
        // A type of the agent's own: its name and values in words, nested JSON left out.
        {{{"type", "source_ranked"},
          {"domain", "a.example"},
          {"relevance", 0.5},
          {"detail", {{"x", 1}}}},
         "Source ranked: a.example, 0.5"},
        {{{"type", "tool_call"}, {"tool", "rank_sources"}, {"args", {{"n", 3}}}},
         "Using Rank sources"},
        {{{"type", "agent_done"}}, "Done"},
    };
    // One log is used for the whole run because some lines depend on earlier events. "Read 1 of 2
    // articles" counts the first article_ready against the 2 given by the crawling event's
    // urls_to_crawl. "Found 2 articles" counts the two entries of the found event's articles
    // array. A fresh log per event could not produce these.
    ActivityLog log;
    for (const auto& [event, expected] : run) {
        // Each event is tagged with a task id, as events of a running task are, and copied first
        // so that the const table stays as written.
        auto tagged = event;
        tagged["task_id"] = "t1";
        // On a mismatch, the dumped event shows which entry of the table failed.
        EXPECT_EQ(log.line(tagged), expected) << event.dump();
    }
}

}  // namespace
}  // namespace quorvane::local_service
