/*
 * Implements the topic forest over the topics table, where each row has a user, an optional parent
 * and a position among its siblings. Lookups go through find_topic, which matches both the id and
 * the user, so another user's row reads as not found. Positions count from 0 within each parent:
 * create and move append with next_position, while reorder rewrites all of one parent's positions.
 * Name uniqueness is checked in the code here, and only among rows that are not folders.
 */
#include "topics.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace quorvane::local_service {
namespace {

// The row's columns must come in the order id, parent_id, name, icon, as both SELECTs here list
// them.
Topic read_topic(const Statement& row) {
    return Topic{row.int64(0), row.optional_int64(1), row.text(2), row.optional_text(3)};
}

// Only Topics need names of their own: folders of one name may sit in different places ("2026"
// under two parents), and a Topic may share its name with a folder.
bool topic_name_taken(Database& db, UserId user, const std::string& name) {
    return db
        .query(
            "SELECT 1 FROM topics WHERE user_id = ? AND name = ? AND "
            "(icon IS NULL OR icon != 'folder')",
            user, name)
        .step();
}

// "parent_id IS ?" also matches NULL, which "=" would not, so top-level nodes get positions too.
// MAX over no rows is NULL and COALESCE turns it into 0: an empty parent starts at 0, and one
// holding positions 0..2 yields 3.
std::int64_t next_position(Database& db, UserId user, std::optional<TopicId> parent) {
    auto row = db.query(
        "SELECT COALESCE(MAX(position) + 1, 0) FROM topics WHERE user_id = ? AND parent_id IS ?",
        user, parent);
    row.step();
    return row.int64(0);
}

Result<void> check_parent(Database& db, UserId user, std::optional<TopicId> parent) {
    // A parent that is missing or belongs to another user gives 404; no parent means the top level
    // and always passes.
    if (parent && !find_topic(db, user, *parent)) return not_found("Parent folder not found");
    return {};
}

// Each children entry already holds its siblings in position order, so each subtree is built from
// map lookups alone. A node without children gets no "children" key rather than an empty array.
Json build_node(const Topic& topic,
                const std::map<std::optional<TopicId>, std::vector<Topic>>& children) {
    Json node = to_json(topic);
    node.erase("parent_id");
    if (const auto found = children.find(topic.id); found != children.end()) {
        Json list = Json::array();
        for (const auto& child : found->second) list.push_back(build_node(child, children));
        node["children"] = std::move(list);
    }
    return node;
}

}  // namespace

Json to_json(const Topic& topic) {
    Json node{{"id", topic.id}, {"name", topic.name}};
    if (topic.icon) node["icon"] = *topic.icon;
    if (topic.parent_id) node["parent_id"] = *topic.parent_id;
    return node;
}

Result<Topic> find_topic(Database& db, UserId user, TopicId id) {
    auto row = db.query("SELECT id, parent_id, name, icon FROM topics WHERE id = ? AND user_id = ?",
                        id, user);
    if (!row.step()) return not_found();
    return read_topic(row);
}

Json topic_tree(Database& db, UserId user) {
    std::map<std::optional<TopicId>, std::vector<Topic>> children;
    auto rows = db.query(
        "SELECT id, parent_id, name, icon FROM topics WHERE user_id = ? ORDER BY position, id",
        user);
    while (rows.step()) {
        auto topic = read_topic(rows);
        // Rows arrive sorted by position and then id, so each vector keeps sibling order; the
        // std::nullopt key collects the roots.
        children[topic.parent_id].push_back(std::move(topic));
    }
    Json roots = Json::array();
    // Only nodes reachable from a root are emitted.
    for (const auto& root : children[std::nullopt]) roots.push_back(build_node(root, children));
    return Json{{"roots", std::move(roots)}};
}

Result<Topic> create_topic(Database& db, UserId user, const NewTopic& topic) {
    if (auto parent = check_parent(db, user, topic.parent_id); !parent) {
        return tl::unexpected(parent.error());
    }
    // The name check runs only for non-folders, so a folder may take any name.
    if (topic.icon != "folder" && topic_name_taken(db, user, topic.name)) {
        return fail(409, "A topic named \"" + topic.name + "\" already exists");
    }
    db.run("INSERT INTO topics (user_id, parent_id, position, name, icon) VALUES (?, ?, ?, ?, ?)",
           user, topic.parent_id, next_position(db, user, topic.parent_id), topic.name, topic.icon);
    return Topic{db.last_insert_id(), topic.parent_id, topic.name, topic.icon};
}

Result<void> move_topic(Database& db, UserId user, TopicId id, std::optional<TopicId> parent) {
    const auto topic = find_topic(db, user, id);
    if (!topic) return tl::unexpected(topic.error());
    // Walk up from the new parent: meeting the node itself means the move would cut its
    // subtree off the tree and make a cycle.
    for (auto above = parent; above;) {
        if (*above == id)
            return unprocessable("Cannot move a topic into itself or its descendants");
        const auto node = find_topic(db, user, *above);
        // An ancestor missing from this user's rows stops the move with 404. Example of a cycle:
        // moving 1 under 3, where 3 sits under 2 and 2 under 1, walks 3, 2, 1 and meets the id.
        if (!node) return not_found("Parent folder not found");
        above = node->parent_id;
    }
    // Moving to the current parent changes nothing, so the node keeps its place instead of going
    // last.
    if (topic->parent_id == parent) return {};
    db.run("UPDATE topics SET parent_id = ?, position = ? WHERE id = ?", parent,
           next_position(db, user, parent), id);
    return {};
}

Result<void> reorder_topics(Database& db, UserId user, const std::vector<TopicId>& ids,
                            std::optional<TopicId> parent) {
    if (auto checked = check_parent(db, user, parent); !checked) {
        return tl::unexpected(checked.error());
    }
    // The set collapses repeats, so [4, 4] gives a set of one entry and is refused.
    if (std::set<TopicId>(ids.begin(), ids.end()).size() != ids.size()) {
        return unprocessable("topic_ids lists a topic twice");
    }
    for (const auto id : ids) {
        const auto topic = find_topic(db, user, id);
        if (!topic) return tl::unexpected(topic.error());
        if (topic->parent_id != parent) {
            return unprocessable("Topic " + std::to_string(id) + " is not a child of that parent");
        }
    }
    // The listed ids take positions 0..n-1 and the parent's other children follow in their old
    // order. Example: children 1, 2, 3 and ids [3] give 3→0, 1→1, 2→2.
    std::vector<TopicId> order = ids;
    auto rest =
        db.query("SELECT id FROM topics WHERE user_id = ? AND parent_id IS ? ORDER BY position, id",
                 user, parent);
    while (rest.step()) {
        if (std::ranges::find(ids, rest.int64(0)) == ids.end()) order.push_back(rest.int64(0));
    }
    for (std::size_t index = 0; index < order.size(); ++index) {
        db.run("UPDATE topics SET position = ? WHERE id = ?", static_cast<std::int64_t>(index),
               order[index]);
    }
    return {};
}

Result<std::vector<TopicId>> delete_topic(Database& db, UserId user, TopicId id) {
    if (const auto topic = find_topic(db, user, id); !topic) return tl::unexpected(topic.error());
    std::vector<TopicId> removed;
    // The recursive query collects the node and all its descendants before the delete, since they
    // can no longer be queried once the cascade removes them. The list starts with id itself.
    auto subtree = db.query(
        "WITH RECURSIVE subtree(id) AS (SELECT ? UNION ALL "
        "SELECT topics.id FROM topics JOIN subtree ON topics.parent_id = subtree.id) "
        "SELECT id FROM subtree",
        id);
    while (subtree.step()) removed.push_back(subtree.int64(0));
    // The foreign keys cascade: children, feed items, events, messages and searches go too.
    db.run("DELETE FROM topics WHERE id = ?", id);
    return removed;
}

std::vector<std::string> breadcrumbs(Database& db, const Topic& topic) {
    std::vector<std::string> trail{topic.name};
    for (auto above = topic.parent_id; above;) {
        auto row = db.query("SELECT parent_id, name FROM topics WHERE id = ?", *above);
        // A missing ancestor row ends the trail early rather than failing.
        if (!row.step()) break;
        trail.push_back(row.text(1));
        above = row.optional_int64(0);
    }
    // The trail is gathered upward and then reversed: C under B under A gives [C, B, A], which
    // becomes [A, B, C].
    std::ranges::reverse(trail);
    return trail;
}

bool rename_topic(Database& db, TopicId id, const std::string& name) {
    // The name check sits inside the UPDATE, so checking and writing happen in one statement.
    // Excluding the row itself lets a Topic be renamed to its own name, and that still counts as a
    // change; an id that does not exist gives false.
    db.run(
        "UPDATE topics SET name = ?1 WHERE id = ?2 AND NOT EXISTS (SELECT 1 FROM topics o WHERE "
        "o.user_id = topics.user_id AND o.name = ?1 AND o.id != topics.id AND "
        "(o.icon IS NULL OR o.icon != 'folder'))",
        name, id);
    return db.changes() > 0;
}

}  // namespace quorvane::local_service
