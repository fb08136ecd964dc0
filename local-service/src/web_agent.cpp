/*
 * Runs the web researcher for a Topic: a research run searches news feeds and followed feeds,
 * fetches and extracts the new articles on several threads, groups them into stories, optionally
 * asks a language model for notes and a summary, and stores feed items, articles, calendar events
 * and the Topic's summary. An answer run searches the Topic's stored articles for a chat question
 * and either has the model write an answer or quotes the best passages. WebRun holds one run's
 * state: research() calls search, read and write in that order, each filling what the next reads
 * (m_new, m_read, the stories). Every step is reported through m_steps.commit; a failed commit
 * ends the run, and the run's stop signal reaches the fetcher and the model writer through m_stop.
 */
#include "web_agent.hpp"

#include <libxml/parser.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

#include "clock.hpp"
#include "conversation.hpp"
#include "feed.hpp"
#include "http_util.hpp"
#include "model/research_writer.hpp"
#include "run_steps.hpp"
#include "search_progress.hpp"
#include "topic_detail.hpp"
#include "web/dates.hpp"
#include "web/extractor.hpp"
#include "web/feed_reader.hpp"
#include "web/story.hpp"
#include "web/summarise.hpp"

namespace quorvane::local_service {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The OPML list is cut to this many feeds after parsing.
constexpr std::size_t k_max_followed_feeds = 100;
// A feeds file larger than 1 MiB is ignored whole, not read in part.
constexpr std::uintmax_t k_max_feeds_file = 1024 * 1024;
constexpr std::size_t k_summary_sentences = 5;
constexpr std::size_t k_tags_per_item = 3;
// Calendar events taken from one article at most.
constexpr std::size_t k_dates_per_article = 5;
constexpr std::size_t k_earlier_stories = 300;  // compared with for copies of earlier stories
// Quoted passages in an answer written without the model.
constexpr std::size_t k_passages = 3;
constexpr std::size_t k_model_passages = 5;
constexpr std::size_t k_model_turns = 6;  // earlier chat messages the model sees
// The model's streamed text reaches the live view in slices, not token by token.
constexpr std::size_t k_think_slice = 200;
constexpr auto k_think_every = std::chrono::milliseconds(250);
// Tag colors, picked by Topic id in tag().
constexpr std::array<const char*, 4> k_tag_colors = {"blue", "purple", "green", "gray"};

// One entry found by a search or in a followed feed, with the feed's own title and date as
// fallbacks for what the page lacks.
struct Result {
    std::string url;
    std::string title;
    std::optional<UnixSeconds> published;
};

struct ReadArticle {
    Result result;
    std::string url;  // the address it was read from, tracking parameters removed
    web::Article article;
};

// Indices into m_read; the first is the story's lead, whose title and summary head its feed item.
struct Story {
    std::vector<std::size_t> articles;  // into the run's read articles
};

// The same test as the text helpers use: ASCII letters and digits plus every byte at or above
// 0x80.
bool is_word_byte(unsigned char c) { return std::isalnum(c) || c >= 0x80; }

// Lower-case words of at least `min_length` bytes; non-ASCII letters count as word bytes.
std::vector<std::string> words(std::string_view text, std::size_t min_length) {
    std::vector<std::string> result;
    std::string word;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const auto c = static_cast<unsigned char>(i < text.size() ? text[i] : ' ');
        if (is_word_byte(c)) {
            word += static_cast<char>(std::tolower(c));
        } else {
            if (word.size() >= min_length) result.push_back(word);
            word.clear();
        }
    }
    return result;
}

// Matches whole words only: for the query "solar power", an entry titled "Power cuts" lacks
// "solar" and is left out.
bool mentions_all(const web::FeedEntry& entry, const std::vector<std::string>& terms) {
    const auto found = words(entry.title + " " + entry.summary, 1);
    const std::set<std::string> present(found.begin(), found.end());
    // With no usable query words nothing matches, so followed feeds then contribute no entries.
    return !terms.empty() &&
           std::ranges::all_of(terms, [&](const auto& term) { return present.contains(term); });
}

// Seconds since the epoch, or none when the date is unknown.
std::optional<UnixSeconds> unix_time(const std::optional<std::chrono::sys_seconds>& time) {
    if (!time) return std::nullopt;
    return time->time_since_epoch().count();
}

// Only exactly one takes the singular: "1 entry", "0 entries".
std::string plural(std::size_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Returns text longer than max cut at the last space within the first max bytes, or at max when
// that space lies before max / 2, then appends an ellipsis, so the result can run three bytes past
// max. Example: 100 bytes, max 80, last space at 30 (under 40) gives a hard cut at byte 80.
std::string clip(std::string_view text, std::size_t max) {
    if (text.size() <= max) return std::string(text);
    auto cut = text.substr(0, max).rfind(' ');
    if (cut == std::string_view::npos || cut < max / 2) cut = max;
    // Never cut inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    // The cut excludes the space itself, so no trailing space precedes the ellipsis.
    return std::string(text.substr(0, cut)) + "…";
}

// The Topic's name as a title, when the user typed it all in lower case.
std::optional<std::string> better_title(const std::string& name) {
    // Any ASCII capital means the user chose the casing, so it is kept. Otherwise the first letter
    // and each letter after whitespace are upper-cased: "solar power" becomes "Solar Power"; a
    // name that does not change, such as "42", gives none.
    if (std::ranges::any_of(name, [](unsigned char c) { return std::isupper(c); })) return {};
    std::string title;
    bool word_start = true;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        title += word_start ? static_cast<char>(std::toupper(byte)) : c;
        word_start = std::isspace(byte) != 0;
    }
    if (title == name) return {};
    return title;
}

// A link target that Markdown reads whole: the characters that would end it are encoded.
std::string link_target(std::string_view url) {
    // Only space, parentheses and angle brackets are encoded; every other byte is copied
    // unchanged.
    std::string result;
    for (const char c : url) {
        switch (c) {
            case ' ':
                result += "%20";
                break;
            case '(':
                result += "%28";
                break;
            case ')':
                result += "%29";
                break;
            case '<':
                result += "%3C";
                break;
            case '>':
                result += "%3E";
                break;
            default:
                result += c;
        }
    }
    return result;
}

// Today's calendar date in the local time zone, used to keep only dates that are not yet past.
std::chrono::year_month_day local_today() {
    const auto now = static_cast<std::time_t>(now_seconds());
    std::tm local{};
    localtime_r(&now, &local);
    return std::chrono::year{local.tm_year + 1900} /
           std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)} /
           std::chrono::day{static_cast<unsigned>(local.tm_mday)};
}

// Formats as YYYY-MM-DD; the buffer holds ten characters plus the terminator with room to spare.
std::string date_text(std::chrono::year_month_day date) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text.data();
}

// All state of one run; WebResearcher builds a fresh one for every run, so no run sees another's
// articles or buffers.
class WebRun {
public:
    // The budget is the model's per-run token limit, or 0 without a model. The fetcher gets
    // m_stop's token and a deadline of now plus run_deadline, so both an outside stop and the
    // deadline end outstanding fetches.
    WebRun(const WebAgentConfig& config, model::ModelClient* model, RunContext& ctx,
           const AgentRun& run)
        : m_config(config),
          m_model(model),
          m_budget(model != nullptr ? model->config().max_tokens_per_run : 0),
          m_ctx(ctx),
          m_run(run),
          m_steps(ctx, run),
          m_forward_stop(ctx.stop, [this] { m_stop.request_stop(); }),
          m_fetcher(config.fetch, m_stop.get_token(), SteadyClock::now() + config.run_deadline) {}

    // Returns early, without finish, when start gives no name or when any phase fails; a later
    // phase runs only after the one before it succeeded.
    void research() {
        const auto name = m_steps.start();
        if (!name) return;
        m_name = *name;
        // The Topic's stored expected info, when there is any, is appended to its name to form the
        // search query.
        std::string query = m_name;
        {
            Transaction tx(m_ctx.db, TxMode::read);
            auto row = m_ctx.db.query("SELECT expected_info FROM topics WHERE id = ?", m_run.topic);
            if (row.step() && !row.is_null(0)) m_expected_info = row.text(0);
        }
        if (!m_expected_info.empty()) query += " " + m_expected_info;
        // Short-circuit order matters: read() uses m_new from search(), and write() uses m_read
        // from read().
        if (!search(query) || !read() || !write()) return;
        // Expected info from the model's summary replaces what was stored, but only after every
        // phase succeeded.
        if (m_summary && !m_summary->expected_info.empty()) {
            Transaction tx(m_ctx.db, TxMode::write);
            set_expected_info(m_ctx.db, m_run.topic, m_summary->expected_info);
            tx.commit();
        }
        // The model's title wins when it differs from the name; otherwise the name's capitalised
        // form, if that differs.
        auto title = better_title(m_name);
        if (m_summary && !m_summary->title.empty() && m_summary->title != m_name) {
            title = m_summary->title;
        }
        if (title) {
            Transaction tx(m_ctx.db, TxMode::write);
            // A title that another Topic already has is not taken; the Topic keeps its name.
            const bool renamed = rename_topic(m_ctx.db, m_run.topic, *title);
            tx.commit();
            if (renamed && !m_steps.commit({{"type", "title_updated"}, {"title", *title}})) return;
        }
        m_steps.finish();
    }

    // Answers m_run.query from articles already stored; nothing is fetched. The count of stored
    // articles only shapes the wording of the messages.
    void answer() {
        const auto name = m_steps.start();
        if (!name) return;
        m_name = *name;
        std::int64_t stored = 0;
        {
            Transaction tx(m_ctx.db, TxMode::read);
            auto row =
                m_ctx.db.query("SELECT COUNT(*) FROM articles WHERE topic_id = ?", m_run.topic);
            // COUNT(*) always gives one row, so stepping once is enough.
            row.step();
            stored = row.int64(0);
        }
        if (!m_steps.commit({{"type", "phase"}, {"name", "reading"}}) ||
            !m_steps.commit({{"type", "think"},
                             {"content", "Looking through the " +
                                             plural(static_cast<std::size_t>(stored),
                                                    "stored article", "stored articles") +
                                             " for the best passages."}})) {
            return;
        }
        const auto written = model_answer();
        // A stopped run stores no answer, not even the quoted fallback.
        if (m_stop.stop_requested()) return;
        const auto* thought = written ? "Storing the answer." : "Quoting the best passages.";
        // The message is added through the commit's callback, together with the step that
        // announces it; the quoted fallback is used when the model gave nothing.
        if (!m_steps.commit({{"type", "think"}, {"content", thought}}, [&] {
                add_message(m_ctx.db, m_run.topic, "assistant",
                            written ? *written : quoted_answer(stored), m_run.task_id);
            })) {
            return;
        }
        m_steps.finish();
    }

private:
    // Passes the model's text on to the live view a slice at a time; stops the run's model
    // requests when the run is stopped.
    void stream_text(std::string_view text) {
        // Buffers the text and passes it on when 200 bytes are waiting or 250 ms have passed since
        // the last flush; the time is checked only when text arrives, and ask_model flushes the
        // rest at the end.
        m_streamed += text;
        if (m_streamed.size() >= k_think_slice || SteadyClock::now() - m_flushed >= k_think_every) {
            flush_text();
        }
    }

    // Looks back up to three bytes for the lead byte of the last character; if that character has
    // fewer bytes than its lead promises, it is held back. Example: a buffer ending E2 80 finds 80
    // a continuation, then E2 needs 3 bytes but only 2 are there, so those two wait.
    void flush_text() {
        // A slice never ends inside a UTF-8 sequence; its rest goes with the next slice.
        auto end = m_streamed.size();
        for (std::size_t back = 1; back <= std::min<std::size_t>(3, m_streamed.size()); ++back) {
            const auto byte = static_cast<unsigned char>(m_streamed[m_streamed.size() - back]);
            if ((byte & 0xC0) == 0x80) continue;
            // Lead bytes from 0xF0 start four-byte sequences, from 0xE0 three, from 0xC0 two;
            // anything else is one byte.
            const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            // A complete last character leaves end at the full size.
            if (length > back) end = m_streamed.size() - back;
            break;
        }
        // Updated even when nothing is sent, so the 250 ms interval restarts.
        m_flushed = SteadyClock::now();
        if (end == 0 || m_stop.stop_requested()) return;
        const auto slice = m_streamed.substr(0, end);
        m_streamed.erase(0, end);
        // A step that cannot be recorded stops the run, which also ends the model's stream.
        if (!m_steps.commit({{"type", "think"}, {"content", slice}})) m_stop.request_stop();
    }

    // One of the writer's steps, shown as a tool call with its timing; none when there is no
    // model or it failed, and the caller falls back to the extractive form.
    template <typename T>
    std::optional<T> ask_model(
        const std::string& step, const std::string& subject,
        const std::function<tl::expected<T, Error>(model::ResearchWriter&)>& ask) {
        // Returns none at once, without recording a tool call, when there is no model or the run
        // is stopping. Otherwise streams the reply through stream_text, flushes what is left, logs
        // a failure to stderr and records the call with its timing and outcome.
        if (m_model == nullptr || m_stop.stop_requested()) return std::nullopt;
        model::ResearchWriter writer(
            *m_model, m_budget, [this](std::string_view text) { stream_text(text); },
            m_stop.get_token());
        // Clears what a previous request left so it is not shown as part of this one.
        m_streamed.clear();
        m_flushed = SteadyClock::now();
        const auto started = SteadyClock::now();
        auto reply = ask(writer);
        // Sends the held-back tail; an incomplete UTF-8 ending still waits.
        flush_text();
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - started);
        const auto took = std::to_string(elapsed.count()) + " ms";
        std::string outcome = reply ? "written in " + took : "failed after " + took;
        if (!reply) {
            outcome += ": " + reply.error().detail;
            std::cerr << "agent run " << m_run.task_id << ": the model's " << step << " failed ("
                      << reply.error().detail << "); using the extractive " << step << " instead\n";
        }
        Json args{{"model", m_model->config().name}, {"step", step}};
        if (!subject.empty()) args["subject"] = subject;
        // A stopped run records no tool call; a failed commit requests the stop.
        if (!m_stop.stop_requested() && !m_steps.commit({{"type", "tool_call"},
                                                         {"tool", "language_model"},
                                                         {"args", std::move(args)},
                                                         {"result", outcome},
                                                         {"duration_ms", elapsed.count()}})) {
            m_stop.request_stop();
        }
        if (!reply) return std::nullopt;
        return std::move(*reply);
    }

    // Gathers, in one read transaction, the Topic's last six messages that do not belong to this
    // task and up to five articles found by full-text search for the question, then asks the
    // model. Without a model it returns none and the caller quotes passages instead.
    std::optional<std::string> model_answer() {
        if (m_model == nullptr) return std::nullopt;
        std::vector<model::ChatTurn> turns;
        std::vector<model::Passage> passages;
        {
            Transaction tx(m_ctx.db, TxMode::read);
            // Newest first so LIMIT keeps the latest turns; they are reversed below into the order
            // they were written.
            auto rows = m_ctx.db.query(
                "SELECT role, content FROM messages WHERE topic_id = ? AND "
                "(task_id IS NULL OR task_id != ?) ORDER BY id DESC LIMIT ?",
                m_run.topic, m_run.task_id, static_cast<std::int64_t>(k_model_turns));
            while (rows.step()) turns.push_back({rows.text(0), rows.text(1)});
            std::ranges::reverse(turns);
            // A question with no searchable words still reaches the model, only without passages.
            if (const auto expression = match_expression(); !expression.empty()) {
                auto found = m_ctx.db.query(
                    "SELECT a.url, a.title, a.text FROM articles_fts "
                    "JOIN articles a ON a.id = articles_fts.rowid "
                    "WHERE articles_fts MATCH ? AND a.topic_id = ? ORDER BY rank LIMIT ?",
                    expression, m_run.topic, static_cast<std::int64_t>(k_model_passages));
                while (found.step())
                    passages.push_back({found.text(1), found.text(0), found.text(2)});
            }
        }
        return ask_model<std::string>("answer", {}, [&](model::ResearchWriter& writer) {
            return writer.answer(m_name, m_run.query, turns, passages);
        });
    }

    // The published date becomes a UTC calendar day, or stays empty when unknown; the site name
    // falls back to the page's domain.
    model::ArticleInput model_input(const ReadArticle& read) const {
        std::string published;
        if (const auto when = unix_time(read.article.published)) {
            published = date_text(std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(
                std::chrono::sys_seconds(std::chrono::seconds(*when)))));
        }
        return {
            read.article.title, read.url,
            read.article.site_name.empty() ? fetch::site_domain(read.url) : read.article.site_name,
            published, read.article.text};
    }

    // The model's notes on every article read and its summary over them, asked before the
    // feed is written so that no transaction waits for the model.
    void ask_for_writing() {
        // Without a model m_notes stays empty, so notes() gives null for every article and store
        // uses the extractive forms.
        if (m_model == nullptr) return;
        // One slot per read article, in m_read's order; a failed request leaves its slot empty.
        m_notes.assign(m_read.size(), std::nullopt);
        std::vector<model::ArticleInput> inputs;
        std::vector<model::ArticleNotes> notes;
        for (std::size_t i = 0; i < m_read.size(); ++i) {
            inputs.push_back(model_input(m_read[i]));
            // The lambda reads inputs.back(), which at this point is the article just pushed.
            m_notes[i] = ask_model<model::ArticleNotes>(
                "notes", clip(m_read[i].article.title, 80),
                [&](model::ResearchWriter& writer) { return writer.notes(inputs.back()); });
            if (m_stop.stop_requested()) return;
            // A failed request is given the article's first two substantial sentences in the list
            // passed to the summary; m_notes still keeps none for it.
            notes.push_back(m_notes[i].value_or(
                model::ArticleNotes{web::lead_summary(m_read[i].article, 2), {}, {}, {}}));
        }
        // Runs only when no stop came during the notes; an early return leaves m_summary unset.
        m_summary =
            ask_model<model::TopicSummary>("summary", {}, [&](model::ResearchWriter& writer) {
                return writer.summary(m_name, m_expected_info, inputs, notes,
                                      model::is_vague_name(m_name));
            });
    }

    // The question's words that FTS5 should look for, each quoted so that none is read as an
    // operator of its query language.
    std::string match_expression() const {
        // Words of three or more bytes not on this list are each quoted and joined by OR: "What is
        // the news about solar tariffs?" gives "solar" OR "tariffs". words() keeps only letters,
        // digits and non-ASCII bytes, so a word can never hold a quote. An empty result means
        // there is nothing to search for.
        static const std::set<std::string> k_skip = {
            "the",   "and",  "are",   "was",  "were",  "what", "which", "who",  "whom", "why",
            "how",   "when", "where", "does", "did",   "has",  "have",  "had",  "for",  "with",
            "about", "from", "this",  "that", "there", "any",  "new",   "news", "tell", "can",
            "you",   "your", "its",   "into", "than",  "then", "them",  "they", "will", "would"};
        std::string expression;
        for (const auto& word : words(m_run.query, 3)) {
            if (k_skip.contains(word)) continue;
            if (!expression.empty()) expression += " OR ";
            expression += "\"" + word + "\"";
        }
        return expression;
    }

    // Quotes up to three snippets of the best-matching articles, each followed by a link to its
    // article, and ends with a note on why no written answer was given.
    std::string quoted_answer(std::int64_t stored) {
        std::string answer;
        const auto expression = match_expression();
        // snippet() takes column 1 of the index, marks no matches, and uses an ellipsis for cut
        // text, about 40 tokens long.
        if (!expression.empty()) {
            auto rows = m_ctx.db.query(
                "SELECT a.url, a.title, snippet(articles_fts, 1, '', '', '…', 40) "
                "FROM articles_fts JOIN articles a ON a.id = articles_fts.rowid "
                "WHERE articles_fts MATCH ? AND a.topic_id = ? ORDER BY rank LIMIT ?",
                expression, m_run.topic, static_cast<std::int64_t>(k_passages));
            while (rows.step()) {
                answer += "> " + markdown_escape(rows.text(2)) + "\n>\n> — [" +
                          markdown_escape(rows.text(1)) + "](" + link_target(rows.text(0)) +
                          ")\n\n";
            }
        }
        // No match, or no searchable words, gives a sentence that depends on whether any article
        // is stored at all.
        if (answer.empty()) {
            answer = stored == 0 ? "No articles are stored for this Topic yet.\n\n"
                                 : "None of the " +
                                       plural(static_cast<std::size_t>(stored), "stored article",
                                              "stored articles") +
                                       " answers that.\n\n";
        }
        return answer + (m_model != nullptr
                             ? "*The language model could not answer, so this answer quotes the "
                               "stored articles rather than writing one.*"
                             : "*No language model is configured, so this answer quotes the stored "
                               "articles rather than writing one.*");
    }

    // Merges `extra` into the search_news event, so any key it shares with type, status or query
    // replaces that field; `write` runs with the commit.
    bool search_event(const std::string& query, const std::string& status, Json extra,
                      const std::function<void()>& write) {
        Json event{{"type", "search_news"}, {"status", status}, {"query", query}};
        event.update(extra);
        return m_steps.commit(std::move(event), write);
    }

    // Fetches a feed and records the fetch as a tool call; empty when it failed.
    std::vector<web::FeedEntry> read_feed(const std::string& tool, const std::string& url,
                                          Json args, bool& stopped) {
        // Fetch and parse failures become the tool call's result text instead of errors. `stopped`
        // reports a failed commit, and the entries read so far are still returned, so callers must
        // check it.
        std::vector<web::FeedEntry> entries;
        std::string outcome;
        if (auto page = m_fetcher.get(url); !page) {
            outcome = page.error();
        } else if (auto parsed = web::parse_feed(page->body); !parsed) {
            outcome = "not a feed: " + parsed.error();
        } else {
            entries = std::move(*parsed);
            outcome = plural(entries.size(), "entry", "entries");
        }
        stopped = !m_steps.commit({{"type", "tool_call"},
                                   {"tool", tool},
                                   {"args", std::move(args)},
                                   {"result", outcome}});
        return entries;
    }

    // Saves the query for the events of later phases; start_search runs inside the tool-call
    // commit and gives m_search, which every later update_search uses.
    bool search(const std::string& query) {
        m_query = query;
        if (!m_steps.commit({{"type", "phase"}, {"name", "searching"}})) return false;
        if (!m_steps.commit(
                {{"type", "tool_call"}, {"tool", "search_news"}, {"args", {{"query", query}}}},
                [&] { m_search = start_search(m_ctx.db, m_run.topic, query); }) ||
            !search_event(query, "searching", Json::object(), {})) {
            return false;
        }
        std::vector<Result> results;
        bool stopped = false;
        auto take = [&](const std::vector<web::FeedEntry>& entries, bool filter) {
            const auto terms = words(query, 2);
            for (const auto& entry : entries) {
                if (filter && !mentions_all(entry, terms)) continue;
                if (!entry.url.starts_with("http://") && !entry.url.starts_with("https://")) {
                    continue;
                }
                results.push_back({entry.url, entry.title, unix_time(entry.published)});
            }
        };
        for (const auto& pattern : m_config.search_urls) {
            std::string url = pattern;
            for (auto at = url.find("{query}"); at != std::string::npos;
                 at = url.find("{query}", at)) {
                const auto encoded = url_encode(query);
                // 7 is the length of "{query}"; the search then resumes after the inserted text,
                // so an encoded query is never replaced again.
                url.replace(at, 7, encoded);
                at += encoded.size();
            }
            take(read_feed("news_search", url,
                           {{"query", query}, {"source", fetch::site_domain(url)}}, stopped),
                 false);
            if (stopped) return false;
        }
        // Followed feeds come after the search results, so when both list an address the search
        // result is the copy kept below.
        for (const auto& feed : followed_feeds()) {
            take(read_feed("read_feed", feed, {{"url", feed}}, stopped), true);
            if (stopped) return false;
        }

        // One address per result, and only results that are not stored for the Topic yet.
        std::set<std::string> seen;
        // Duplicates within this search are counted apart from addresses already stored for the
        // Topic, and the canonical URL is the key for both.
        std::size_t earlier = 0;
        std::size_t repeated = 0;
        Json articles = Json::array();
        {
            Transaction tx(m_ctx.db, TxMode::read);
            for (auto& result : results) {
                const auto key = web::canonical_url(result.url);
                if (!seen.insert(key).second) {
                    ++repeated;
                    continue;
                }
                // Lists every distinct result, including those stored earlier; only new ones are
                // read.
                articles.push_back({{"url", result.url}, {"title", result.title}});
                if (m_ctx.db
                        .query("SELECT 1 FROM articles WHERE topic_id = ? AND canonical_url = ?",
                               m_run.topic, key)
                        .step()) {
                    ++earlier;
                } else {
                    m_new.push_back(std::move(result));
                }
            }
        }
        // The count of new results is taken before the cut to max_articles. Example: 12 results, 3
        // listed twice, 3 stored before, max 5 gives "12 results, 6 new, 3 duplicates of earlier
        // items, 3 listed twice; reading the first 5".
        const auto fresh = m_new.size();
        if (m_new.size() > m_config.max_articles) m_new.resize(m_config.max_articles);
        std::string thought = plural(results.size(), "result", "results") + ", " +
                              std::to_string(fresh) + " new, " +
                              plural(earlier, "duplicate", "duplicates") + " of earlier items";
        if (repeated > 0) thought += ", " + std::to_string(repeated) + " listed twice";
        if (fresh > m_new.size()) {
            thought += "; reading the first " + std::to_string(m_new.size());
        }
        return search_event(
                   query, "found", {{"articles", articles}},
                   [&] { update_search(m_ctx.db, m_search, "found", articles, {}, {}); }) &&
               m_steps.commit({{"type", "think"}, {"content", thought}});
    }

    // A missing, unreadable or oversized file, or one that does not parse as OPML, gives no feeds
    // rather than an error.
    std::vector<std::string> followed_feeds() const {
        if (!m_config.feeds_file) return {};
        std::error_code error;
        const auto size = std::filesystem::file_size(*m_config.feeds_file, error);
        if (error || size > k_max_feeds_file) return {};
        std::ifstream file(*m_config.feeds_file, std::ios::binary);
        std::string text(size, '\0');
        file.read(text.data(), static_cast<std::streamsize>(size));
        // Keeps only the bytes actually read, in case the file shrank after its size was taken.
        text.resize(static_cast<std::size_t>(file.gcount()));
        auto feeds = web::parse_opml(text);
        if (!feeds) return {};
        if (feeds->size() > k_max_followed_feeds) feeds->resize(k_max_followed_feeds);
        return *feeds;
    }

    // The result of one worker's fetch, passed back to the reading thread with the index into
    // m_new it belongs to.
    struct Outcome {
        std::size_t index = 0;
        std::optional<ReadArticle> read;
        std::string result;  // what the fetch came to, for the log
    };

    // Runs on worker threads; it only reads m_new, which no longer changes once reading starts,
    // and calls the shared fetcher.
    Outcome read_one(std::size_t index) {
        const auto& result = m_new[index];
        Outcome outcome{index, std::nullopt, {}};
        auto page = m_fetcher.get(result.url);
        if (!page) {
            outcome.result = page.error();
            return outcome;
        }
        auto article = web::extract_article(page->body, page->content_type, page->url);
        if (!article) {
            outcome.result = "no readable text: " + article.error();
            return outcome;
        }
        // A page without its own title keeps the title its feed gave.
        if (article->title.empty()) article->title = result.title;
        outcome.result = "read “" + clip(article->title, 80) + "”";
        // The address kept is the canonical form of the page's own url, as the fetcher reports it.
        outcome.read = ReadArticle{result, web::canonical_url(page->url), std::move(*article)};
        return outcome;
    }

    // A pool of workers claims indices in m_new under the mutex, fetches without it, and queues
    // outcomes; only this thread commits steps and fills m_read, so m_read holds articles in the
    // order they finished. The loop ends once the queue is empty and every worker has left.
    bool read() {
        if (m_new.empty()) return true;
        const auto count = static_cast<std::int64_t>(m_new.size());
        // Refers to m_query, which search() set before reading began.
        const auto& search_query = m_query;
        if (!m_steps.commit({{"type", "phase"}, {"name", "reading"}}) ||
            !search_event(search_query, "crawling", {{"urls_to_crawl", count}}, [&] {
                update_search(m_ctx.db, m_search, "crawling", {}, Json::array(), count);
            })) {
            return false;
        }
        std::mutex mutex;
        std::condition_variable done_changed;
        std::deque<Outcome> done;
        std::size_t next = 0;
        // With parallel_fetches 0 no worker starts, the wait below returns at once and nothing is
        // read.
        std::size_t running = std::min(m_config.parallel_fetches, m_new.size());
        bool going = true;
        {
            std::vector<std::jthread> workers;
            for (std::size_t i = running; i > 0; --i) {
                // Every worker decrements `running` and notifies on leaving, so the wait below
                // cannot miss the last exit.
                workers.emplace_back([&] {
                    while (true) {
                        std::size_t index = 0;
                        {
                            std::scoped_lock lock(mutex);
                            if (next >= m_new.size()) break;
                            index = next++;
                        }
                        auto outcome = read_one(index);
                        std::scoped_lock lock(mutex);
                        done.push_back(std::move(outcome));
                        done_changed.notify_one();
                    }
                    std::scoped_lock lock(mutex);
                    --running;
                    done_changed.notify_one();
                });
            }
            Json read_urls = Json::array();
            while (true) {
                std::unique_lock lock(mutex);
                // Wakes for each queued outcome or when the last worker has left.
                done_changed.wait(lock, [&] { return !done.empty() || running == 0; });
                // An empty queue here means running is 0, so no more outcomes can come.
                if (done.empty()) break;
                auto outcome = std::move(done.front());
                done.pop_front();
                lock.unlock();
                // After a failed commit the remaining outcomes are still taken off the queue, only
                // ignored, until every worker has finished.
                if (!going) continue;
                const auto& url = m_new[outcome.index].url;
                going = m_steps.commit({{"type", "tool_call"},
                                        {"tool", "fetch_page"},
                                        {"args", {{"url", url}}},
                                        {"result", outcome.result}});
                if (going && outcome.read) {
                    read_urls.push_back(url);
                    m_read.push_back(std::move(*outcome.read));
                    // read_urls grows with every article read, so each update carries the full
                    // list so far.
                    going = search_event(search_query, "article_ready", {{"url", url}}, [&] {
                        update_search(m_ctx.db, m_search, "article_ready", {}, read_urls, {});
                    });
                }
                // The stop also reaches the fetcher, so outstanding fetches end instead of running
                // on.
                if (!going) m_stop.request_stop();
            }
        }
        // The jthreads were joined when their block closed, so m_read is complete here.
        if (!going) return false;
        std::string thought = "Read " + std::to_string(m_read.size()) + " of " +
                              plural(m_new.size(), "article", "articles");
        if (m_read.size() < m_new.size()) {
            thought += "; " + std::to_string(m_new.size() - m_read.size()) + " could not be read";
        }
        return search_event(
                   search_query, "content_ready", Json::object(),
                   [&] { update_search(m_ctx.db, m_search, "content_ready", {}, {}, {}); }) &&
               m_steps.commit({{"type", "think"}, {"content", thought}});
    }

    // Matches each new article against the Topic's last 300 stored articles that belong to a feed
    // item, then against the stories formed so far, before asking the model and storing. Nothing
    // read still succeeds, so research() goes on to finish.
    bool write() {
        if (!m_steps.commit({{"type", "phase"}, {"name", "writing"}})) return false;
        if (m_read.empty()) {
            return m_steps.commit(
                {{"type", "think"}, {"content", "Nothing new since the last scan."}});
        }
        // Copies of a story already in the feed join its item; the rest fold into stories.
        struct Earlier {
            std::int64_t item = 0;
            web::Article article;
        };
        // Filled in one read transaction that closes before the model is asked.
        std::vector<Earlier> earlier;
        {
            Transaction tx(m_ctx.db, TxMode::read);
            auto rows = m_ctx.db.query(
                "SELECT feed_item_id, title, text, canonical_url FROM articles "
                "WHERE topic_id = ? AND feed_item_id IS NOT NULL ORDER BY id DESC LIMIT ?",
                m_run.topic, static_cast<std::int64_t>(k_earlier_stories));
            while (rows.step()) {
                web::Article article;
                article.title = rows.text(1);
                article.text = rows.text(2);
                article.canonical_url = rows.text(3);
                earlier.push_back({rows.int64(0), std::move(article)});
            }
        }
        std::vector<std::optional<std::int64_t>> joins(m_read.size());
        std::vector<Story> stories;
        for (std::size_t i = 0; i < m_read.size(); ++i) {
            const auto& article = m_read[i].article;
            // The first matching earlier article decides which feed item an article joins.
            if (const auto match = std::ranges::find_if(
                    earlier, [&](const Earlier& e) { return web::same_story(e.article, article); });
                match != earlier.end()) {
                joins[i] = match->item;
                continue;
            }
            // A new article is compared only with each story's lead, not with every member.
            const auto story = std::ranges::find_if(stories, [&](const Story& s) {
                return web::same_story(m_read[s.articles.front()].article, article);
            });
            if (story != stories.end()) {
                story->articles.push_back(i);
            } else {
                stories.push_back({{i}});
            }
        }
        const auto copies = static_cast<std::size_t>(
            std::ranges::count_if(joins, [](const auto& j) { return j.has_value(); }));
        std::string thought = plural(stories.size(), "new story", "new stories");
        if (copies > 0) {
            thought += ", " + plural(copies, "copy", "copies") + " of stories already in the feed";
        }
        // Articles neither joined nor heading a story were folded into one: 7 read, 1 joined and 4
        // stories give 2 syndicated copies.
        if (const auto folded = m_read.size() - copies - stories.size(); folded > 0) {
            thought += ", " + plural(folded, "syndicated copy", "syndicated copies") + " folded in";
        }
        if (!m_steps.commit({{"type", "think"}, {"content", thought}})) return false;
        // Called outside any transaction, so the database waits for no model request.
        ask_for_writing();
        if (m_stop.stop_requested()) return false;
        // The store runs through the commit's callback, together with the feed_items_updated step.
        return m_steps.commit({{"type", "feed_items_updated"}}, [&] { store(stories, joins); });
    }

    // The color depends only on the Topic id, so all of a Topic's tags share one.
    Json tag(const std::string& label) const {
        return {
            {"label", label},
            {"color", k_tag_colors[static_cast<std::size_t>(m_run.topic) % k_tag_colors.size()]}};
    }

    Json source(const ReadArticle& read) const {
        return {{"url", read.url}, {"domain", fetch::site_domain(read.url)}};
    }

    void insert_article(const ReadArticle& read, std::int64_t item, UnixSeconds now) {
        // Stores the result's own url and its canonical form, the key search() checks against, so
        // later runs recognise the article as seen. The page's date is preferred, then the feed's.
        m_ctx.db.run(
            "INSERT INTO articles (topic_id, feed_item_id, url, canonical_url, title, site_name, "
            "text, published_at, fetched_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            m_run.topic, item, read.result.url, web::canonical_url(read.result.url),
            read.article.title, read.article.site_name, read.article.text,
            unix_time(read.article.published).has_value() ? unix_time(read.article.published)
                                                          : read.result.published,
            now);
    }

    // Runs within the feed_items_updated commit. Joined articles are added to their existing items
    // first; each new story then gets one feed item, its articles and their future dates, and the
    // Topic's summary is written last.
    void store(const std::vector<Story>& stories,
               const std::vector<std::optional<std::int64_t>>& joins) {
        const auto now = now_seconds();
        std::vector<std::string> run_texts;
        for (const auto& read : m_read)
            run_texts.push_back(read.article.title + "\n" + read.article.text);

        // run_texts holds every article of this run, so terms that all of them share rank low in
        // each story's tags.
        for (std::size_t i = 0; i < m_read.size(); ++i) {
            if (!joins[i]) continue;
            auto row = m_ctx.db.query("SELECT sources FROM feed_items WHERE id = ?", *joins[i]);
            // When the earlier feed item is gone the source is not added and the article is not
            // stored.
            if (!row.step()) continue;
            auto sources = Json::parse(row.text(0));
            sources.push_back(source(m_read[i]));
            m_ctx.db.run("UPDATE feed_items SET sources = ? WHERE id = ?", sources.dump(),
                         *joins[i]);
            insert_article(m_read[i], *joins[i], now);
        }

        // `calendar` de-duplicates events across all articles of this run by date plus title; the
        // database query catches those stored before.
        std::size_t dates = 0;
        std::set<std::string> calendar;
        for (const auto& story : stories) {
            // The lead is the story's first member, the article of that story that finished
            // reading first.
            const auto& lead = m_read[story.articles.front()];
            Json sources = Json::array();
            std::vector<std::string> texts;
            std::optional<UnixSeconds> published;
            for (const auto index : story.articles) {
                const auto& read = m_read[index];
                sources.push_back(source(read));
                texts.push_back(read.article.title + "\n" + read.article.text);
                auto when = unix_time(read.article.published);
                if (!when) when = read.result.published;
                // The story's date is the earliest of its articles' dates; articles without one
                // are skipped.
                if (when && (!published || *when < *published)) published = when;
            }
            const auto* lead_notes = notes(story.articles.front());
            Json tags = Json::array();
            // The model's tags for the lead are preferred; otherwise the story's key terms against
            // the run, at most three either way.
            const auto terms = lead_notes != nullptr && !lead_notes->tags.empty()
                                   ? lead_notes->tags
                                   : web::key_terms(texts, run_texts, k_tags_per_item);
            for (std::size_t t = 0; t < terms.size() && t < k_tags_per_item; ++t) {
                tags.push_back(tag(terms[t]));
            }
            // A date later than now is clamped to now, and a story without any date gets now.
            const auto item = add_feed_item(
                m_ctx.db, m_run.topic,
                {std::min(published.value_or(now), now), lead.article.title,
                 lead_notes != nullptr ? lead_notes->summary : web::lead_summary(lead.article, 2),
                 sources, std::nullopt, tags},
                now);
            for (const auto index : story.articles) {
                const auto& read = m_read[index];
                insert_article(read, item, now);
                std::vector<std::pair<std::chrono::year_month_day, std::string>> found;
                // With notes, the model's events dated today or later are taken; without them,
                // dates the text mentions.
                if (const auto* article_notes = notes(index)) {
                    for (const auto& event : article_notes->events) {
                        if (event.date >= local_today())
                            found.emplace_back(event.date, event.title);
                    }
                } else {
                    for (const auto& dated : web::future_dates(read.article.text, local_today())) {
                        found.emplace_back(dated.date, dated.sentence);
                    }
                }
                std::size_t taken = 0;
                for (const auto& [date, sentence] : found) {
                    if (taken == k_dates_per_article) break;
                    const auto time = date_text(date);
                    const auto title = clip(sentence, 140);
                    // Events already stored or already taken in this run are skipped without
                    // counting against the five per article.
                    if (!calendar.insert(time + title).second ||
                        m_ctx.db
                            .query("SELECT 1 FROM calendar_events WHERE topic_id = ? AND time = ? "
                                   "AND title = ?",
                                   m_run.topic, time, title)
                            .step()) {
                        continue;
                    }
                    add_calendar_event(
                        m_ctx.db, m_run.topic,
                        {time, title, Json::array({tag(fetch::site_domain(read.url))})}, read.url);
                    ++taken;
                    ++dates;
                }
            }
        }
        // No new story means no summary; joined copies alone leave the Topic's summary as it was.
        if (!stories.empty()) write_summary(stories, dates);
    }

    // Null without a model, past the end of m_notes, or when that article's request failed.
    const model::ArticleNotes* notes(std::size_t index) const {
        return index < m_notes.size() && m_notes[index] ? &*m_notes[index] : nullptr;
    }

    // The summary without a model: the run's best sentences by TextRank (PageRank over the
    // graph of sentences weighted by their word overlap), each quoted with its source.
    void write_summary(const std::vector<Story>& stories, std::size_t dates) {
        // A model summary is stored as written, along with its points.
        if (m_summary) {
            set_summary(m_ctx.db, m_run.topic, m_summary->markdown, Json(m_summary->points));
            return;
        }
        // `sites` is an ordered set, so the sites are listed alphabetically and each only once.
        std::vector<web::SentenceSource> docs;
        std::set<std::string> sites;
        for (const auto& read : m_read) {
            docs.push_back({read.article.text, read.url});
            sites.insert(fetch::site_domain(read.url));
        }
        std::string text = "**" + plural(stories.size(), "new story", "new stories") + "** from ";
        std::size_t listed = 0;
        for (const auto& site : sites) {
            text += (listed++ == 0 ? "" : ", ") + markdown_escape(site);
        }
        text += ".\n\n";
        // Every article of this run feeds the ranking, joined copies included.
        for (const auto& ranked : web::rank_sentences(docs, k_summary_sentences)) {
            text += "- " + markdown_escape(ranked.sentence) + " ([" +
                    markdown_escape(fetch::site_domain(ranked.url)) + "](" +
                    link_target(ranked.url) + "))\n";
        }
        text += "\n*The sentences that rank highest across this scan's articles (TextRank).*";

        Json points = Json::array();
        // The points: up to three story titles, the read count, then either the number of dates
        // added or the time to the next scan.
        for (std::size_t i = 0; i < stories.size() && i < 3; ++i) {
            points.push_back(clip(m_read[stories[i].articles.front()].article.title, 120));
        }
        points.push_back("Read " + std::to_string(m_read.size()) + " of " +
                         plural(m_new.size(), "article", "articles") + " from " +
                         plural(sites.size(), "site", "sites"));
        // The hours are rescan_every's count divided by 3600, rounded down but never below 1.
        points.push_back(dates > 0 ? plural(dates, "date", "dates") + " added to the calendar"
                                   : "Next scan in " +
                                         plural(static_cast<std::size_t>(std::max<std::int64_t>(
                                                    1, m_config.rescan_every.count() / 3600)),
                                                "hour", "hours"));
        set_summary(m_ctx.db, m_run.topic, text, points);
    }

    const WebAgentConfig& m_config;
    model::ModelClient* m_model;  // none without a model
    model::TokenBudget m_budget;
    RunContext& m_ctx;
    const AgentRun& m_run;
    RunSteps m_steps;
    // Declared before m_forward_stop and m_fetcher, which both use it in the constructor, so it
    // must be constructed first.
    std::stop_source m_stop;
    // Requests m_stop when the run context's stop is requested.
    std::stop_callback<std::function<void()>> m_forward_stop;
    fetch::Fetcher m_fetcher;
    std::string m_name;
    std::string m_query;
    // The search row made by start_search; every later update_search refers to it.
    std::int64_t m_search = 0;
    // Fixed once search() returns; read() depends on that to share it with workers without a lock.
    std::vector<Result> m_new;        // results to read
    std::vector<ReadArticle> m_read;  // what could be read, in the order it arrived
    std::string m_expected_info;
    // Indexed like m_read; empty when no model is configured.
    std::vector<std::optional<model::ArticleNotes>> m_notes;  // by read article
    std::optional<model::TopicSummary> m_summary;
    // Bytes of model text not yet committed, at most an incomplete UTF-8 tail after each flush.
    std::string m_streamed;  // the model's text not yet shown
    // When text was last passed on, for the 250 ms interval.
    SteadyClock::time_point m_flushed;
};

// Adapts WebRun to the Researcher interface; the configuration and the shared model client are the
// only state kept between runs.
class WebResearcher final : public Researcher {
public:
    WebResearcher(WebAgentConfig config, std::shared_ptr<model::ModelClient> model)
        : m_config(std::move(config)), m_model(std::move(model)) {}
    // A temporary WebRun lives for exactly one research call.
    void research(const AgentRun& run, RunContext& ctx) override {
        WebRun(m_config, m_model.get(), ctx, run).research();
    }
    void answer(const AgentRun& run, RunContext& ctx) override {
        WebRun(m_config, m_model.get(), ctx, run).answer();
    }
    // How many runs may go at once, as configured.
    [[nodiscard]] std::size_t max_runs() const override { return m_config.parallel_runs; }
    [[nodiscard]] std::optional<std::chrono::seconds> rescan_every() const override {
        return m_config.rescan_every;
    }

private:
    WebAgentConfig m_config;
    std::shared_ptr<model::ModelClient> m_model;
};

}  // namespace

std::unique_ptr<Researcher> make_web_researcher(WebAgentConfig config,
                                                std::shared_ptr<model::ModelClient> model) {
    // Pages are parsed on several threads at once; libxml2 sets itself up once, here, first.
    xmlInitParser();
    return std::make_unique<WebResearcher>(std::move(config), std::move(model));
}

// Puts a backslash before every Markdown markup character and turns line breaks into spaces, so
// text stays on one line inside a bullet, quote or link: "a*b\n(c)" gives "a\*b \(c\)".
std::string markdown_escape(std::string_view text) {
    static constexpr std::string_view k_markup = "\\`*_{}[]<>()#+-.!|~&";
    std::string result;
    for (const char c : text) {
        if (c == '\n' || c == '\r') {
            result += ' ';
            continue;
        }
        if (k_markup.find(c) != std::string_view::npos) result += '\\';
        result += c;
    }
    return result;
}

}  // namespace quorvane::local_service
