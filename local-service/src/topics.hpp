// The user's forest of folders and Topics: reading it, creating, moving, ordering and deleting
// nodes. Folders are Topics whose icon is "folder"; both share one id space. Every function
// works inside the caller's transaction and sees only the given user's rows.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "error.hpp"
#include "sqlite.hpp"

namespace quorvane::local_service {

using Json = nlohmann::ordered_json;
using TopicId = std::int64_t;
using UserId = std::int64_t;

struct Topic {
    TopicId id = 0;
    std::optional<TopicId> parent_id;
    std::string name;
    std::optional<std::string> icon;
};

struct NewTopic {
    std::string name;
    std::optional<std::string> icon;
    std::optional<TopicId> parent_id;
};

// A `TopicNode` without children, as create answers it.
Json to_json(const Topic& topic);

Result<Topic> find_topic(Database& db, UserId user, TopicId id);

// The `TopicTree`: roots and children in their stored order.
Json topic_tree(Database& db, UserId user);

// Refuses a Topic whose name another of the user's Topics has (409); folders' names are free.
Result<Topic> create_topic(Database& db, UserId user, const NewTopic& topic);

// Puts the node last under its new parent (the top level when none); refuses a parent that
// is the node itself or lies below it (422).
Result<void> move_topic(Database& db, UserId user, TopicId id, std::optional<TopicId> parent);

// Stores the children of one parent in the given order; children left out keep their order
// after the listed ones.
Result<void> reorder_topics(Database& db, UserId user, const std::vector<TopicId>& ids,
                            std::optional<TopicId> parent);

// Deletes the node with its whole subtree; returns every id that went.
Result<std::vector<TopicId>> delete_topic(Database& db, UserId user, TopicId id);

// The names of the folders above the node, outermost first, then its own name.
std::vector<std::string> breadcrumbs(Database& db, const Topic& topic);

// Renames a Topic unless another Topic of the user has that name; true when renamed.
bool rename_topic(Database& db, TopicId id, const std::string& name);

}  // namespace quorvane::local_service
