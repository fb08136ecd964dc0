// The `TopicDetail` record: everything the Topic page shows about one Topic.
#pragma once

#include "clock.hpp"
#include "topics.hpp"

namespace quorvane::local_service {

// The `TopicDetail` record as JSON text.
Result<std::string> topic_detail(Database& db, UserId user, TopicId id, UnixSeconds now);

// The most text one summary or one chat message may hold. Every client renders it, so whatever
// writes it (an agent, a model) is held to a size that a page can show.
inline constexpr std::size_t k_max_stored_text = 512 * 1024;

// Summary, key points, intent and the activity log of a run, which the agent writes. A summary
// longer than `k_max_stored_text` bytes is refused (413) and the stored one stays.
Result<void> set_summary(Database& db, TopicId topic, const std::string& text, const Json& points);
void set_expected_info(Database& db, TopicId topic, const std::string& text);
void set_last_scan(Database& db, TopicId topic, UnixSeconds at);
// A log (possibly empty) marks a run in progress; std::nullopt ends it.
void set_agent_log(Database& db, TopicId topic, const std::optional<Json>& lines);
void append_agent_log(Database& db, TopicId topic, const std::string& line);

}  // namespace quorvane::local_service
