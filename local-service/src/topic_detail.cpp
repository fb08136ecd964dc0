/*
 * Assembles the TopicDetail JSON for one Topic and stores the fields the agent writes back.
 * topic_detail checks ownership through find_topic, reads the stored columns and builds the small
 * fields in an ordered JSON object. It then streams those fields and the feed through one
 * rapidjson writer, so the news list is never built as a JSON value. Each setter runs one UPDATE
 * inside the caller's transaction.
 */
#include "topic_detail.hpp"

#include "feed.hpp"
#include "json_text.hpp"

namespace quorvane::local_service {

Result<std::string> topic_detail(Database& db, UserId user, TopicId id, UnixSeconds now) {
    const auto topic = find_topic(db, user, id);
    if (!topic) return tl::unexpected(topic.error());
    auto row = db.query(
        "SELECT expected_info, summary, points, agent_log, last_scan FROM topics WHERE id = ?", id);
    // find_topic has already matched this id for this user, so a row is expected here.
    row.step();

    const bool folder = topic->icon == "folder";
    // A non-NULL agent_log (column 3) marks a run in progress; set_agent_log sets and clears it.
    const bool running = !row.is_null(3);
    Json detail{{"id", topic->id}, {"name", topic->name}};
    if (topic->icon) detail["icon"] = *topic->icon;
    detail["breadcrumbs"] = breadcrumbs(db, *topic);
    if (auto expected = row.optional_text(0)) detail["intent"] = Json{{"expected_info", *expected}};
    // A folder takes precedence over a run: it shows "Folder" even while an agent log is present.
    detail["status"] = folder    ? Json{{"active", false}, {"label", "Folder"}}
                       : running ? Json{{"active", true}, {"label", "Researching"}}
                                 : Json{{"active", true}, {"label", "Monitoring"}};
    detail["insights"] = insights_today(db, id, now);
    // A Topic that was never scanned gets a label computed from time 0.
    detail["lastScan"] = ago_label(row.optional_int64(4).value_or(0), now);
    // points and agent_log are stored as JSON text and parsed again here.
    Json summary{{"text", row.text(1)}, {"points", Json::parse(row.text(2))}};
    if (running) summary["agent_log"] = Json::parse(row.text(3));
    detail["executiveSummary"] = std::move(summary);

    rapidjson::StringBuffer text;
    JsonWriter out(text);
    out.StartObject();
    // Json is ordered_json, so keys come out in insertion order, with news written last.
    for (const auto& [key, value] : detail.items()) {
        out.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
        write_json(out, value);
    }
    // The feed can hold thousands of items, so it is written straight from its rows.
    out.Key("news");
    write_feed(out, db, id, now);
    out.EndObject();
    return std::string(text.GetString(), text.GetSize());
}

Result<void> set_summary(Database& db, TopicId topic, const std::string& text, const Json& points) {
    if (text.size() > k_max_stored_text) {
        return fail(413, "The summary is " + std::to_string(text.size()) + " bytes long; at most " +
                             std::to_string(k_max_stored_text) + " are kept");
    }
    db.run("UPDATE topics SET summary = ?, points = ? WHERE id = ?", text, points.dump(), topic);
    return {};
}

void set_expected_info(Database& db, TopicId topic, const std::string& text) {
    db.run("UPDATE topics SET expected_info = ? WHERE id = ?", text, topic);
}

void set_last_scan(Database& db, TopicId topic, UnixSeconds at) {
    db.run("UPDATE topics SET last_scan = ? WHERE id = ?", at, topic);
}

void set_agent_log(Database& db, TopicId topic, const std::optional<Json>& lines) {
    std::optional<std::string> text;
    if (lines) text = lines->dump();
    db.run("UPDATE topics SET agent_log = ? WHERE id = ?", text, topic);
}

// json_insert with the path '$[#]' appends to the end of the array, and COALESCE starts a NULL log
// as '[]', so the first line also opens a run.
void append_agent_log(Database& db, TopicId topic, const std::string& line) {
    db.run(
        "UPDATE topics SET agent_log = json_insert(COALESCE(agent_log, '[]'), '$[#]', ?) "
        "WHERE id = ?",
        line, topic);
}

}  // namespace quorvane::local_service
