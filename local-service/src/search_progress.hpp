// The agent's searches of the run in progress, so that a page opened mid-run can show them.
#pragma once

#include <optional>
#include <string>

#include "topics.hpp"

namespace quorvane::local_service {

// `SearchProgressEntry`s in the order the searches started; empty when no run is going.
Json search_progress(Database& db, TopicId topic);

// Records a new search in the "searching" stage; returns its row id.
std::int64_t start_search(Database& db, TopicId topic, const std::string& query);

// Moves a search to a later stage with what it knows by then (null members stay unchanged).
void update_search(Database& db, std::int64_t search, const std::string& status,
                   const std::optional<Json>& articles, const std::optional<Json>& done_urls,
                   std::optional<std::int64_t> urls_to_crawl);

void clear_searches(Database& db, TopicId topic);

}  // namespace quorvane::local_service
