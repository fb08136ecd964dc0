// The JSON bodies that clients send, read into checked values before a handler touches the
// database. Every refusal is a 422 naming what is wrong.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "error.hpp"
#include "topics.hpp"

namespace quorvane::local_service {

struct ReorderBody {
    std::vector<TopicId> topic_ids;
    std::optional<TopicId> parent_id;
};

struct CodeExchangeBody {
    std::string code;
    std::string redirect_uri;
    std::string code_verifier;  // empty when the sign-in used no PKCE
};

// POST /api/topics: {name, icon?, parent_id?}
Result<NewTopic> read_topic_create(const std::string& body);

// PATCH /api/topics/{id}: {parent_id?}; none moves the node to the top level.
Result<std::optional<TopicId>> read_topic_move(const std::string& body);

// POST /api/topics/reorder: {topic_ids, parent_id?}
Result<ReorderBody> read_reorder(const std::string& body);

// POST /api/topics/{id}/chat: {message}
Result<std::string> read_chat_message(const std::string& body);

// POST /api/auth/google: {code, redirect_uri, code_verifier?}
Result<CodeExchangeBody> read_code_exchange(const std::string& body);

}  // namespace quorvane::local_service
