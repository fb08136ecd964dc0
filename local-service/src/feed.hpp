// What the agent gathers for a Topic: feed items with their sources and tags, and dated
// calendar events.
#pragma once

#include <optional>
#include <string>

#include "clock.hpp"
#include "json_text.hpp"
#include "topics.hpp"

namespace quorvane::local_service {

struct FeedItem {
    UnixSeconds published_at = 0;
    std::string title;
    std::string summary;
    Json sources = Json::array();  // of {url, domain?}
    std::optional<std::string> source;
    Json tags = Json::array();  // of {label, color}
};

struct CalendarEntry {
    std::string time;  // "YYYY-MM-DD" with an optional " HH:MM"
    std::string title;
    Json tags = Json::array();
};

// Returns the new item's id. `added_at` is when the agent found it, where that is not when it
// was published.
std::int64_t add_feed_item(Database& db, TopicId topic, const FeedItem& item,
                           std::optional<UnixSeconds> added_at = std::nullopt);
// `url` is the article that the date comes from.
void add_calendar_event(Database& db, TopicId topic, const CalendarEntry& entry,
                        const std::optional<std::string>& url = std::nullopt);

// Writes the Topic's `FeedItem`s, newest first, as an array.
void write_feed(JsonWriter& out, Database& db, TopicId topic, UnixSeconds now);

// How many items the Topic got since local midnight (by when they were found, else published).
std::int64_t insights_today(Database& db, TopicId topic, UnixSeconds now);

// The user's `CalendarEvent`s: today's and later ones soonest first, then past ones latest
// first, so that the first few are the upcoming ones.
Json calendar_events(Database& db, UserId user, UnixSeconds now);

}  // namespace quorvane::local_service
