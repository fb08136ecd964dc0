// The `TopicDetail` record: everything the Topic page shows about one Topic.
#pragma once

#include "clock.hpp"
#include "topics.hpp"

namespace quorvane::local_service {

Result<Json> topic_detail(Database& db, UserId user, TopicId id, UnixSeconds now);

// Summary, key points, intent and the activity log of a run, which the agent writes.
void set_summary(Database& db, TopicId topic, const std::string& text, const Json& points);
void set_expected_info(Database& db, TopicId topic, const std::string& text);
void set_last_scan(Database& db, TopicId topic, UnixSeconds at);
// A log (possibly empty) marks a run in progress; std::nullopt ends it.
void set_agent_log(Database& db, TopicId topic, const std::optional<Json>& lines);
void append_agent_log(Database& db, TopicId topic, const std::string& line);

}  // namespace quorvane::local_service
