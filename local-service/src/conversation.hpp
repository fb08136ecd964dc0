// A Topic's chat with the agent, kept oldest first.
#pragma once

#include <optional>
#include <string>

#include "topics.hpp"

namespace quorvane::local_service {

// `ConversationMessage`s, oldest first, `limit` of them from `offset`.
Json conversation(Database& db, TopicId topic, std::int64_t limit, std::int64_t offset);

void add_message(Database& db, TopicId topic, std::string_view role, const std::string& content,
                 const std::optional<std::string>& task_id);

void clear_conversation(Database& db, TopicId topic);

}  // namespace quorvane::local_service
