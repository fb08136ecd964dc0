/*
 * Keeps one row per agent search of a Topic in the search_progress table. start_search inserts a
 * row at "searching" and returns its id, update_search later moves that row on by id, and
 * search_progress reads a Topic's rows back in insertion order, parsing their stored JSON text
 * into entries. clear_searches removes a Topic's rows.
 */
#include "search_progress.hpp"

namespace quorvane::local_service {
namespace {

// An absent value becomes NULL, which the COALESCE in update_search reads as "keep what is
// stored".
std::optional<std::string> dump(const std::optional<Json>& value) {
    if (!value) return std::nullopt;
    return value->dump();
}

}  // namespace

Json search_progress(Database& db, TopicId topic) {
    Json entries = Json::array();
    auto rows = db.query(
        "SELECT query, status, articles, done_urls, urls_to_crawl FROM search_progress "
        "WHERE topic_id = ? ORDER BY id",
        topic);
    while (rows.step()) {
        Json entry{{"query", rows.text(0)}, {"status", rows.text(1)}};
        if (auto articles = rows.optional_text(2)) entry["articles"] = Json::parse(*articles);
        if (auto done = rows.optional_text(3)) entry["done_urls"] = Json::parse(*done);
        // urls_to_crawl appears only once an update has set it; a freshly started search leaves it
        // NULL.
        if (auto count = rows.optional_int64(4)) entry["urls_to_crawl"] = *count;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::int64_t start_search(Database& db, TopicId topic, const std::string& query) {
    db.run("INSERT INTO search_progress (topic_id, query, status) VALUES (?, ?, 'searching')",
           topic, query);
    return db.last_insert_id();
}

void update_search(Database& db, std::int64_t search, const std::string& status,
                   const std::optional<Json>& articles, const std::optional<Json>& done_urls,
                   std::optional<std::int64_t> urls_to_crawl) {
    db.run(
        "UPDATE search_progress SET status = ?, articles = COALESCE(?, articles), "
        "done_urls = COALESCE(?, done_urls), urls_to_crawl = COALESCE(?, urls_to_crawl) "
        "WHERE id = ?",
        status, dump(articles), dump(done_urls), urls_to_crawl, search);
}

void clear_searches(Database& db, TopicId topic) {
    db.run("DELETE FROM search_progress WHERE topic_id = ?", topic);
}

}  // namespace quorvane::local_service
