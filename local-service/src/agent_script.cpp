// The script of a simulated run.
#include <cctype>

#include "agent.hpp"
#include "clock.hpp"
#include "conversation.hpp"
#include "feed.hpp"
#include "run_steps.hpp"
#include "search_progress.hpp"
#include "topic_detail.hpp"

namespace quorvane::local_service {
namespace {

// One search hit: its link, its headline and the site credited as its source.
struct Article {
    std::string url;
    std::string title;
    std::string domain;
};

// Lowers letters and digits, turns each run of other characters into one '-' with none at either
// end, and keeps at most 48 characters; e.g. "AI & Chips!" becomes "ai-chips".
std::string slug(std::string_view text) {
    std::string result;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            result += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!result.empty() && result.back() != '-') {
            result += '-';
        }
    }
    while (!result.empty() && result.back() == '-') result.pop_back();
    return result.substr(0, 48);
}

// Uppercases the first character and each one after whitespace and leaves the rest as they are, so
// "new AI rules" becomes "New AI Rules".
std::string title_case(std::string_view text) {
    std::string result;
    bool word_start = true;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        result += word_start ? static_cast<char>(std::toupper(byte)) : c;
        word_start = std::isspace(byte) != 0;
    }
    return result;
}

// Each search finds pages on sites of its own, so that the feed's sources spread over several.
std::vector<Article> search_results(const std::string& query, int round) {
    const auto path = slug(query);
    // Round 1 yields three articles and any other round the same two sites; the query differs per
    // round, so the paths do too.
    if (round == 1) {
        return {
            {"https://www.reuters.com/world/" + path, "What changed this week: " + query,
             "reuters.com"},
            {"https://apnews.com/article/" + path, "Explainer: " + query, "apnews.com"},
            {"https://www.bbc.com/news/" + path, "The key facts: " + query, "bbc.com"},
        };
    }
    return {
        {"https://www.ft.com/content/" + path, "Analysis: " + query, "ft.com"},
        {"https://www.theverge.com/" + path + "-analysis", "Why it matters: " + query,
         "theverge.com"},
    };
}

// Plays one simulated run as a fixed order of events, each paced by a pause; any step that answers
// false ends play at once and leaves what was already committed.
class Script {
public:
    Script(RunContext& ctx, const AgentRun& run, std::chrono::milliseconds step)
        : m_steps(ctx, run),
          m_db(ctx.db),
          m_run(run),
          m_pause([&ctx, step] { return ctx.wait(step); }) {}

    bool play() {
        if (!start()) return false;
        for (int round = 1; round <= 2; ++round) {
            if (!search(round)) return false;
        }
        if (!step({{"type", "iteration"}, {"n", 3}, {"max", 3}}) ||
            !step({{"type", "phase"}, {"name", "writing"}}) ||
            !step(
                {{"type", "think"}, {"content", "Summarising what changed and why it matters."}})) {
            return false;
        }
        // The run's kind picks the ending: feed items, summary and title for research, a message
        // in the conversation for chat.
        if (!(m_run.kind == RunKind::research ? publish_findings() : answer())) return false;
        return m_pause() && m_steps.finish();
    }

private:
    // Hands the event and the optional write to RunSteps with no pause before it.
    bool commit(Json event, const std::function<void()>& write = {}) {
        return m_steps.commit(std::move(event), write);
    }

    // A false pause skips the commit, so no event goes out after a stop.
    bool step(Json event, const std::function<void()>& write = {}) {
        return m_pause() && commit(std::move(event), write);
    }

    // Goes through RunSteps' notice rather than commit, for the service event that gets no log
    // line.
    bool notice(const Json& event) { return m_pause() && m_steps.notice(event); }

    bool start() {
        // Searches are about the Topic, also when a question started the run.
        auto subject = m_steps.start();
        // Without a subject the run ends here; otherwise the subject builds every query and text
        // below.
        if (!subject) return false;
        m_subject = std::move(*subject);
        return step({{"type", "phase"}, {"name", "planning"}}) &&
               step({{"type", "think"},
                     {"content", "Looking for the latest reporting on " + m_subject +
                                     " and comparing the sources."}});
    }

    bool search(int round) {
        const auto query = m_subject + (round == 1 ? " latest news" : " analysis");
        m_articles = search_results(query, round);
        Json articles = Json::array();
        for (const auto& article : m_articles) {
            articles.push_back({{"url", article.url}, {"title", article.title}});
        }
        // Set by the write of the 'searching' commit and used by each later update of this search;
        // it stays 0 if that write never runs.
        std::int64_t search_id = 0;
        Json search{{"type", "search_news"}, {"query", query}};
        // Copies the base event and overlays the fields, so every event of this search carries its
        // type and query.
        auto with = [&](Json extra) {
            Json event = search;
            event.update(extra);
            return event;
        };
        if (!step({{"type", "iteration"}, {"n", round}, {"max", 3}}) ||
            !step({{"type", "tool_call"},
                   {"tool", "search_news"},
                   {"args", {{"query", query}, {"max_results", 3}}}}) ||
            !commit(with({{"status", "searching"}}),
                    [&] { search_id = start_search(m_db, m_run.topic, query); }) ||
            !step(with({{"status", "found"}, {"articles", articles}}),
                  [&] { update_search(m_db, search_id, "found", articles, {}, {}); })) {
            return false;
        }
        const auto count = static_cast<std::int64_t>(m_articles.size());
        if (!step(with({{"status", "crawling"}, {"urls_to_crawl", count}}),
                  [&] { update_search(m_db, search_id, "crawling", {}, Json::array(), count); })) {
            return false;
        }
        // Grows by one url per article before its event, so each article_ready write stores all
        // urls ready so far: the second holds two.
        Json done = Json::array();
        for (const auto& article : m_articles) {
            done.push_back(article.url);
            if (!step(with({{"status", "article_ready"}, {"url", article.url}}),
                      [&] { update_search(m_db, search_id, "article_ready", {}, done, {}); })) {
                return false;
            }
        }
        // m_read gathers both rounds, three articles then five, while m_articles holds only the
        // current round.
        for (const auto& article : m_articles) m_read.push_back(article);
        // Two kinds of event that the client has no action for: one of the task (a log line of
        // its own) and one of the service (no line at all).
        return step(with({{"status", "content_ready"}}),
                    [&] { update_search(m_db, search_id, "content_ready", {}, {}, {}); }) &&
               step({{"type", "source_ranked"},
                     {"domain", m_articles.front().domain},
                     {"relevance", round == 1 ? 0.92 : 0.81}}) &&
               notice({{"type", "index_stats"},
                       {"documents", static_cast<std::int64_t>(m_read.size())}});
    }

    bool publish_findings() {
        const auto now = now_seconds();
        // Up to `count` entries from index `first`, cut at the end of m_read: with five read
        // articles, sources(0, 2) are the first two of round 1 and sources(3, 2) the two of round
        // 2.
        auto sources = [&](std::size_t first, std::size_t count) {
            Json list = Json::array();
            for (std::size_t i = first; i < first + count && i < m_read.size(); ++i) {
                list.push_back({{"url", m_read[i].url}, {"domain", m_read[i].domain}});
            }
            return list;
        };
        auto tag = [](const char* label, const char* color) {
            return Json{{"label", label}, {"color", color}};
        };
        // The feed items, calendar event, summary, expected info and last_scan all go in the write
        // of this one step.
        if (!step({{"type", "feed_items_updated"}}, [&] {
                add_feed_item(m_db, m_run.topic,
                              {now, "Latest: " + m_subject,
                               "The agent compared " + std::to_string(m_read.size()) +
                                   " articles and found fresh coverage.",
                               sources(0, 2), std::nullopt,
                               Json::array({tag("New", "blue"), tag("Research", "purple")})});
                // now - 1 makes the analysis item one second older than the first.
                add_feed_item(
                    m_db, m_run.topic,
                    {now - 1, "Analysis: " + m_subject, "Commentators disagree on what comes next.",
                     sources(3, 2), std::nullopt,
                     Json::array({tag("Analysis", "green"), tag("Background", "gray")})});
                // 2 * 86400 seconds puts the follow-up two days ahead, at 10:00.
                add_calendar_event(m_db, m_run.topic,
                                   {date_key(now + 2 * 86400) + " 10:00", "Follow-up: " + m_subject,
                                    Json::array({tag("Agent", "blue")})});
                set_summary(
                    m_db, m_run.topic,
                    "## " + m_subject + "\nThe agent read **" + std::to_string(m_read.size()) +
                        " articles**. Coverage is led by [" + m_read.front().domain + "](" +
                        m_read.front().url + ").",
                    Json::array(
                        {"Fresh coverage from " + std::to_string(m_read.size()) + " articles",
                         "A follow-up is on the calendar"}));
                set_expected_info(m_db, m_run.topic, "Latest news and analysis on " + m_subject);
                // The rescan thread counts a Topic as due by last_scan, so this keeps it from
                // being due again until `every` has passed.
                set_last_scan(m_db, m_run.topic, now);
            })) {
            return false;
        }
        const auto title = title_case(m_subject);
        // A stop here leaves the findings committed and the name unchanged.
        if (!m_pause()) return false;
        Transaction tx(m_db, TxMode::write);
        // A title that another node already has is not taken; the Topic keeps its name.
        const bool renamed = rename_topic(m_db, m_run.topic, title);
        tx.commit();
        // Only a rename is announced; when rename_topic answers false, the run still goes on with
        // true.
        return !renamed || commit({{"type", "title_updated"}, {"title", title}});
    }

    bool answer() {
        std::string table = "| Source | Article |\n|---|---|\n";
        std::string list;
        for (const auto& article : m_read) {
            table += "| " + article.domain + " | [" + article.title + "](" + article.url + ") |\n";
        }
        for (std::size_t i = 0; i < 2 && i < m_read.size(); ++i) {
            list += "- " + m_read[i].title + "\n";
        }
        // m_read holds five articles by now, so front() has one.
        const auto content = "You asked: *" + m_run.query + "*\n\nHere is what I found about **" +
                             m_subject + "**:\n\n" + list + "\n" + table +
                             "\nThe most detailed report is on [" + m_read.front().domain + "](" +
                             m_read.front().url + ").";
        return step({{"type", "think"}, {"content", "Writing the answer."}},
                    [&] { add_message(m_db, m_run.topic, "assistant", content, m_run.task_id); });
    }

    RunSteps m_steps;
    Database& m_db;
    // Held by reference: the run must outlive the Script.
    const AgentRun& m_run;
    std::function<bool()> m_pause;
    std::string m_subject;
    // m_articles is the current round's results; m_read is every article read so far, in order.
    std::vector<Article> m_articles;
    std::vector<Article> m_read;
};

// research and answer play the same Script, whose ending follows the run's kind; play's result is
// dropped, as a stopped run simply returns.
class SimulatedResearcher final : public Researcher {
public:
    explicit SimulatedResearcher(std::chrono::milliseconds step) : m_step(step) {}
    void research(const AgentRun& run, RunContext& ctx) override {
        Script(ctx, run, m_step).play();
    }
    void answer(const AgentRun& run, RunContext& ctx) override { Script(ctx, run, m_step).play(); }

private:
    std::chrono::milliseconds m_step;
};

}  // namespace

// Each call gives a new researcher that paces its events by `step`.
std::unique_ptr<Researcher> make_simulated_researcher(std::chrono::milliseconds step) {
    return std::make_unique<SimulatedResearcher>(step);
}

}  // namespace quorvane::local_service
