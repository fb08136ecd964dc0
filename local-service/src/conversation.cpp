/*
 * Stores and reads a Topic's messages in the messages table. Rows go in through add_message, come
 * back in id order as JSON pages, and are deleted all at once per Topic.
 */
#include "conversation.hpp"

namespace quorvane::local_service {

Json conversation(Database& db, TopicId topic, std::int64_t limit, std::int64_t offset) {
    Json messages = Json::array();
    auto rows = db.query(
        "SELECT id, role, content, task_id, created_at FROM messages WHERE topic_id = ? "
        "ORDER BY id LIMIT ? OFFSET ?",
        topic, limit, offset);
    while (rows.step()) {
        // "metadata" is always an empty object; "task_id" is added only when the column is not
        // null.
        Json message{{"id", rows.int64(0)},
                     {"role", rows.text(1)},
                     {"content", rows.text(2)},
                     {"metadata", Json::object()}};
        if (auto task = rows.optional_text(3)) message["task_id"] = *task;
        message["created_at"] = rows.text(4);
        messages.push_back(std::move(message));
    }
    return messages;
}

Result<void> add_message(Database& db, TopicId topic, std::string_view role,
                         const std::string& content, const std::optional<std::string>& task_id) {
    // Checked in bytes before the insert, so a refused message leaves the table untouched; the 413
    // text gives both sizes.
    if (content.size() > k_max_stored_text) {
        return fail(413, "The message is " + std::to_string(content.size()) +
                             " bytes long; at most " + std::to_string(k_max_stored_text) +
                             " are kept");
    }
    // created_at is not given here; conversation reads back whatever the table holds for it.
    db.run("INSERT INTO messages (topic_id, role, content, task_id) VALUES (?, ?, ?, ?)", topic,
           role, content, task_id);
    return {};
}

void clear_conversation(Database& db, TopicId topic) {
    db.run("DELETE FROM messages WHERE topic_id = ?", topic);
}

}  // namespace quorvane::local_service
