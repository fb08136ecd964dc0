// A Topic's chat with the agent, kept oldest first.
#pragma once

#include <optional>
#include <string>

#include "topic_detail.hpp"
#include "topics.hpp"

namespace quorvane::local_service {

// `ConversationMessage`s, oldest first, `limit` of them from `offset`.
Json conversation(Database& db, TopicId topic, std::int64_t limit, std::int64_t offset);

// A message longer than `k_max_stored_text` bytes is refused (413) and nothing is stored.
Result<void> add_message(Database& db, TopicId topic, std::string_view role,
                         const std::string& content, const std::optional<std::string>& task_id);

void clear_conversation(Database& db, TopicId topic);

}  // namespace quorvane::local_service
