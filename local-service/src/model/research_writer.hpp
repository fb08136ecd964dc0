// What the language model writes for the agent: notes on each article (map), the Topic's
// summary over all of them (reduce) and chat answers. Every reply is checked before use; a
// failure is returned, never thrown, so that the caller can fall back to the quoted form.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "model/model_client.hpp"

namespace quorvane::local_service::model {

struct ArticleInput {
    std::string title;
    std::string url;
    std::string site;
    std::string published;  // ISO 8601, or empty
    std::string text;
};

struct DatedEvent {
    std::chrono::year_month_day date;
    std::string title;
};

struct ArticleNotes {
    std::string summary;
    std::vector<std::string> facts;
    std::vector<DatedEvent> events;
    std::vector<std::string> tags;
};

struct TopicSummary {
    std::string title;          // a better title, or empty to keep the Topic's
    std::string expected_info;  // what the Topic is after, or empty to keep it
    std::string markdown;       // cites its sources as links
    std::vector<std::string> points;
};

struct ChatTurn {
    std::string role;  // "user" or "assistant"
    std::string content;
};

struct Passage {
    std::string title;
    std::string url;
    std::string text;
};

class ResearchWriter {
public:
    // `on_text` sees the model's text as it streams; `budget` is the run's.
    ResearchWriter(ModelClient& client, TokenBudget& budget, OnText on_text,
                   std::stop_token stop = {})
        : m_client(client), m_budget(budget), m_on_text(std::move(on_text)), m_stop(stop) {}

    Result<ArticleNotes> notes(const ArticleInput& article);

    // `articles` are numbered from 1 in the order given; the Markdown's [n] become links to
    // them. `vague` asks for a better title and what the Topic is after.
    Result<TopicSummary> summary(const std::string& topic, const std::string& expected_info,
                                 const std::vector<ArticleInput>& articles,
                                 const std::vector<ArticleNotes>& notes, bool vague);

    // Markdown citing the passages as links.
    Result<std::string> answer(const std::string& topic, const std::string& question,
                               const std::vector<ChatTurn>& turns,
                               const std::vector<Passage>& passages);

private:
    ModelClient& m_client;
    TokenBudget& m_budget;
    OnText m_on_text;
    std::stop_token m_stop;
};

// Turns the model's [n] citations into links to the n-th address, and keeps the rest of its
// Markdown from carrying markup of its own: HTML is escaped, images and links to addresses that
// are not sources become their text. True when at least one citation was kept.
bool link_citations(std::string& markdown, const std::vector<std::string>& sources);

// A Topic name says too little to search well with when it is one or two short words.
bool is_vague_name(const std::string& name);

}  // namespace quorvane::local_service::model
