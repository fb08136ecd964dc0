/*
 * Stores and reads a Topic's feed items and calendar events in SQL tables, with sources and tags
 * kept as JSON text. The writers dump the Json arrays into text columns. write_feed streams the
 * rows back through a JsonWriter without rebuilding trees, while calendar_events parses each row
 * into a Json value across all of the user's Topics.
 */
#include "feed.hpp"

namespace quorvane::local_service {

std::int64_t add_feed_item(Database& db, TopicId topic, const FeedItem& item,
                           std::optional<UnixSeconds> added_at) {
    // Where added_at is NULL, the COALESCE in insights_today falls back to published_at.
    db.run(
        "INSERT INTO feed_items (topic_id, published_at, title, summary, source, sources, tags, "
        "added_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        topic, item.published_at, item.title, item.summary, item.source, item.sources.dump(),
        item.tags.dump(), added_at);
    // Must follow the INSERT with no other insert on this Database in between, or it would return
    // another row's id.
    return db.last_insert_id();
}

void add_calendar_event(Database& db, TopicId topic, const CalendarEntry& entry,
                        const std::optional<std::string>& url) {
    db.run("INSERT INTO calendar_events (topic_id, time, title, tags, url) VALUES (?, ?, ?, ?, ?)",
           topic, entry.time, entry.title, entry.tags.dump(), url);
}

void write_feed(JsonWriter& out, Database& db, TopicId topic, UnixSeconds now) {
    // The stored sources and tags are spliced in as they are: SQLite's json() checks and
    // minifies them far faster than parsing each into a tree would.
    auto rows = db.query(
        "SELECT published_at, title, summary, source, json(sources), json(tags) FROM feed_items "
        "WHERE topic_id = ? ORDER BY published_at DESC, id DESC",
        topic);
    // Computed once, so that every row's label is relative to the same midnight.
    const auto today = start_of_day(now);
    out.StartArray();
    // With no rows the output is an empty array.
    while (rows.step()) {
        out.StartObject();
        out.Key("time");
        write_text(out, time_label(rows.int64(0), today));
        out.Key("title");
        write_text(out, rows.view(1));
        out.Key("summary");
        write_text(out, rows.view(2));
        // An empty sources list is left out instead of being written as []; the text comparison
        // works because json() has minified the stored value.
        if (const auto sources = rows.view(4); sources != "[]") {
            out.Key("sources");
            write_stored_json(out, sources);
        }
        // A NULL source column leaves out the key entirely.
        if (!rows.is_null(3)) {
            out.Key("source");
            write_text(out, rows.view(3));
        }
        out.Key("tags");
        write_stored_json(out, rows.view(5));
        out.EndObject();
    }
    out.EndArray();
}

std::int64_t insights_today(Database& db, TopicId topic, UnixSeconds now) {
    auto row = db.query(
        "SELECT COUNT(*) FROM feed_items WHERE topic_id = ? AND "
        "COALESCE(added_at, published_at) >= ?",
        topic, start_of_day(now));
    // COUNT(*) always yields exactly one row, so the result of step needs no check.
    row.step();
    return row.int64(0);
}

Json calendar_events(Database& db, UserId user, UnixSeconds now) {
    Json events = Json::array();
    // The first key is false for rows whose date part, the first ten characters, is not before
    // date_key(now), so today and later come first, ascending by time; past rows all share '' in
    // the second key and fall through to e.time DESC. Example with today D: entries D-1, D+1 and D
    // sort as D, D+1, D-1.
    auto rows = db.query(
        "SELECT e.time, e.title, t.name, e.tags, e.url FROM calendar_events e "
        "JOIN topics t ON t.id = e.topic_id WHERE t.user_id = ?1 "
        "ORDER BY substr(e.time, 1, 10) < ?2, "
        "CASE WHEN substr(e.time, 1, 10) < ?2 THEN '' ELSE e.time END, e.time DESC, e.id",
        user, date_key(now));
    while (rows.step()) {
        Json event{{"time", rows.text(0)},
                   {"title", rows.text(1)},
                   {"topic_name", rows.text(2)},
                   {"tags", Json::parse(rows.text(3))}};
        // The url key is present only when the column is not NULL.
        if (auto url = rows.optional_text(4)) event["url"] = *url;
        events.push_back(std::move(event));
    }
    return events;
}

}  // namespace quorvane::local_service
