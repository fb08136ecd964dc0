/*
 * Records one agent run's progress on a Topic. ActivityLog turns events into readable lines.
 * RunSteps writes those lines to the Topic's agent log inside write transactions and publishes the
 * events to the hub after each commit. start comes first. commit and notice report steps and
 * return false once a stop is requested or the Topic is gone. finish records agent_done and clears
 * the run's state, and the destructor clears it instead when finish never succeeded.
 */
#include "run_steps.hpp"

#include <algorithm>
#include <cctype>
#include <iostream>

#include "clock.hpp"
#include "search_progress.hpp"
#include "topic_detail.hpp"

namespace quorvane::local_service {
namespace {

std::string quoted(const std::string& text) { return "\u201c" + text + "\u201d"; }

// count_of(1, "article", "articles") gives "1 article"; 0 or 3 take the plural.
std::string count_of(std::int64_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Non-string values appear as JSON text: 3 gives "3", true gives "true", null gives "".
std::string text_of(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "";
    return value.dump();
}

// "source_ranked" → "Source ranked".
std::string sentence_case(std::string text) {
    std::ranges::replace(text, '_', ' ');
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

std::string phase_line(const std::string& name) {
    if (name == "planning") return "Planning the research";
    if (name == "searching") return "Searching the news";
    if (name == "reading") return "Reading the articles";
    if (name == "writing") return "Writing the summary";
    return sentence_case(name);
}

}  // namespace

// An empty result means the event adds no line; commit then appends nothing to the log.
std::string ActivityLog::line(const Json& event) {
    const auto type = event.value("type", "");
    const auto query = text_of(event.value("query", Json()));
    if (type == "agent_started") {
        return query.empty() ? "Started" : "Started on " + quoted(query);
    }
    if (type == "agent_done") return "Done";
    if (type == "phase") return phase_line(event.value("name", ""));
    if (type == "think") return text_of(event.value("content", Json()));
    if (type == "iteration") {
        // n 2 with max 5 gives "Round 2 of 5"; with no max it gives "Round 2".
        const auto max = text_of(event.value("max", Json()));
        return "Round " + text_of(event.value("n", Json())) + (max.empty() ? "" : " of " + max);
    }
    if (type == "feed_items_updated") return "Updated the feed";
    if (type == "title_updated") return "Renamed the Topic " + quoted(event.value("title", ""));
    if (type == "tool_call") {
        const auto args = event.value("args", Json::object());
        const auto tool = event.value("tool", "");
        std::string line;
        if (tool == "search_news" || tool == "news_search") {
            line = "Searching the news for " + quoted(text_of(args.value("query", Json())));
            if (args.contains("source")) line += " on " + text_of(args["source"]);
        } else if (tool == "fetch_page") {
            line = "Fetching " + text_of(args.value("url", Json()));
        } else if (tool == "read_feed") {
            line = "Reading the feed " + text_of(args.value("url", Json()));
        } else {
            line = "Using " + (tool.empty() ? std::string("a tool") : sentence_case(tool));
        }
        if (event.contains("result")) line += ": " + text_of(event["result"]);
        return line;
    }
    if (type == "search_news") {
        const auto status = event.value("status", "");
        // m_reading holds (read, total) per query, and operator[] creates the entry for any
        // status. After crawling with urls_to_crawl 3, which gives "Reading 3 articles", the first
        // article_ready gives "Read 1 of 3 articles".
        auto& reading = m_reading[query];
        if (status == "found") {
            return "Found " +
                   count_of(
                       static_cast<std::int64_t>(event.value("articles", Json::array()).size()),
                       "article", "articles") +
                   " for " + quoted(query);
        }
        if (status == "crawling") {
            reading = {0, event.value("urls_to_crawl", std::int64_t{0})};
            return "Reading " + count_of(reading.second, "article", "articles");
        }
        if (status == "article_ready") {
            ++reading.first;
            return "Read " + std::to_string(reading.first) + " of " +
                   count_of(reading.second, "article", "articles");
        }
        if (status == "content_ready") return "Finished reading for " + quoted(query);
        return {};  // "searching": the tool call before it said so
    }
    // A type of its own: its name and its values, in words rather than JSON.
    std::string values;
    // Skips type, task_id and nested objects, and turns arrays into counts. For example, {"type":
    // "source_ranked", "score": 0.5, "urls": [a, b]} gives "Source ranked: 0.5, 2 items".
    for (const auto& [key, value] : event.items()) {
        if (key == "type" || key == "task_id" || value.is_object()) continue;
        const auto text = value.is_array()
                              ? count_of(static_cast<std::int64_t>(value.size()), "item", "items")
                              : text_of(value);
        values += (values.empty() ? "" : ", ") + text;
    }
    return sentence_case(type) + (values.empty() ? "" : ": " + values);
}

// Runs when finish was never reached or returned false, so the Topic does not keep a run's
// searches and log. Errors are written to stderr rather than thrown out of a destructor.
RunSteps::~RunSteps() {
    if (m_finished) return;
    try {
        Transaction tx(m_ctx.db, TxMode::write);
        clear_searches(m_ctx.db, m_run.topic);
        set_agent_log(m_ctx.db, m_run.topic, std::nullopt);
        tx.commit();
    } catch (const std::exception& error) {
        std::cerr << "agent run " << m_run.task_id << " left its state: " << error.what() << '\n';
    }
}

// Uses the caller's transaction, so the answer holds for the rest of that transaction.
bool RunSteps::topic_exists() {
    return m_ctx.db.query("SELECT 1 FROM topics WHERE id = ?", m_run.topic).step();
}

// Reads the name, clears the previous searches and starts the log in one transaction. The log
// opens with the Started line. nullopt means the Topic no longer exists, and then nothing is
// published.
std::optional<std::string> RunSteps::start() {
    Json event{{"type", "agent_started"}, {"query", m_run.query}, {"task_id", m_run.task_id}};
    std::string name;
    {
        Transaction tx(m_ctx.db, TxMode::write);
        auto topic = m_ctx.db.query("SELECT name FROM topics WHERE id = ?", m_run.topic);
        if (!topic.step()) return std::nullopt;
        name = topic.text(0);
        clear_searches(m_ctx.db, m_run.topic);
        set_agent_log(m_ctx.db, m_run.topic, Json::array({m_log.line(event)}));
        tx.commit();
    }
    m_ctx.hub.run_started(m_run.topic, event);
    return name;
}

bool RunSteps::commit(Json event, const std::function<void()>& write) {
    if (m_ctx.stop.stop_requested()) return false;
    event["task_id"] = m_run.task_id;
    Transaction tx(m_ctx.db, TxMode::write);
    // Checking inside the same write transaction keeps the step from writing to a Topic deleted
    // since the last step.
    if (!topic_exists()) return false;
    if (auto line = m_log.line(event); !line.empty()) {
        append_agent_log(m_ctx.db, m_run.topic, line);
    }
    if (write) write();
    tx.commit();
    // A stream opened from now on must not be told that this run is still going.
    if (event["type"] == "agent_done") m_ctx.hub.run_finished(m_run.topic);
    // Listeners are told only after the commit, so what they then read from the database includes
    // this step.
    m_ctx.hub.publish(m_run.topic, event);
    return true;
}

// Publishes without logging or writing. The read transaction ends before publishing, so the hub is
// not called while the database is held.
bool RunSteps::notice(const Json& event) {
    if (m_ctx.stop.stop_requested()) return false;
    {
        Transaction tx(m_ctx.db, TxMode::read);
        if (!topic_exists()) return false;
    }
    m_ctx.hub.publish(m_run.topic, event);
    return true;
}

bool RunSteps::finish(const std::function<void()>& write) {
    // The caller's writes, the agent_done line and the clearing of searches and log share one
    // transaction, with the last scan set to now. When commit refuses because of a stop or a
    // deleted Topic, m_finished stays false and the destructor cleans up.
    m_finished = commit({{"type", "agent_done"}}, [&] {
        if (write) write();
        clear_searches(m_ctx.db, m_run.topic);
        set_agent_log(m_ctx.db, m_run.topic, std::nullopt);
        set_last_scan(m_ctx.db, m_run.topic, now_seconds());
    });
    return m_finished;
}

}  // namespace quorvane::local_service
