// The web agent: researches a Topic for real. It searches news searches and followed feeds,
// reads the new results, folds copies of one story into one feed item and writes the feed,
// the summary and the calendar from what it read. With a language model, the model writes each
// article's notes, the summary and the chat answers; without one, or where the model fails, the
// summary is the articles' own best sentences and the chat answers quote the stored articles.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent.hpp"
#include "fetch/fetcher.hpp"
#include "model/model_client.hpp"

namespace quorvane::local_service {

struct WebAgentConfig {
    // News searches that answer a feed; "{query}" stands for the URL-encoded query.
    std::vector<std::string> search_urls;
    // An OPML list of followed feeds; their items count when they match the query's terms.
    std::optional<std::filesystem::path> feeds_file;
    std::chrono::seconds rescan_every = std::chrono::hours(6);
    fetch::FetchLimits fetch;
    std::size_t max_articles = 30;     // read per run
    std::size_t parallel_fetches = 4;  // per run
    std::size_t parallel_runs = 2;
    // A run that is not done by then writes what it has read.
    std::chrono::milliseconds run_deadline = std::chrono::minutes(4);
};

// `model`, when given, writes for every run; it may be shared by several runs at once.
std::unique_ptr<Researcher> make_web_researcher(WebAgentConfig config,
                                                std::shared_ptr<model::ModelClient> model = {});

// Backslash-escapes every character that Markdown would read as markup, so that quoted text
// shows as written.
std::string markdown_escape(std::string_view text);

}  // namespace quorvane::local_service
