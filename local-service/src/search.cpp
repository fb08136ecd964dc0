#include "search.hpp"

#include <algorithm>
#include <cctype>

namespace quorvane::local_service {
namespace {

// Enough for any real query; a pasted page of text only makes the search slower.
constexpr std::size_t k_max_words = 16;

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The tokenizer splits words at ASCII punctuation and keeps every non-ASCII character: a term
// with nothing else would be an empty phrase.
bool has_word_character(std::string_view term) {
    return std::ranges::any_of(term, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x80 || std::isalnum(byte) != 0;
    });
}

std::string quoted(std::string_view term) {
    std::string out = "\"";
    for (const char c : term) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + '"';
}

// One query over the four kinds of rows. Every branch joins the Topic and keeps the caller's rows
// only; bm25 ranks lower for better matches.
constexpr const char* k_search_sql = R"sql(
SELECT kind, topic_id, topic_name, title, text, feed_title, sources, url, message_id, role FROM (
  SELECT 'topic' AS kind, t.id AS topic_id, t.name AS topic_name, t.name AS title, '' AS text,
         NULL AS feed_title, NULL AS sources, NULL AS url, NULL AS message_id, NULL AS role,
         bm25(topics_fts) AS rank
    FROM topics_fts JOIN topics t ON t.id = topics_fts.rowid
   WHERE topics_fts MATCH ?1 AND t.user_id = ?2 AND (t.icon IS NULL OR t.icon != 'folder')
  UNION ALL
  SELECT 'item', t.id, t.name, f.title, f.summary, f.title, f.sources, NULL, NULL, NULL,
         bm25(feed_items_fts)
    FROM feed_items_fts JOIN feed_items f ON f.id = feed_items_fts.rowid
    JOIN topics t ON t.id = f.topic_id
   WHERE feed_items_fts MATCH ?1 AND t.user_id = ?2
  UNION ALL
  SELECT 'article', t.id, t.name, COALESCE(f.title, a.title),
         snippet(articles_fts, 1, '', '', '…', 24), f.title, f.sources, a.url, NULL, NULL,
         bm25(articles_fts)
    FROM articles_fts JOIN articles a ON a.id = articles_fts.rowid
    JOIN topics t ON t.id = a.topic_id LEFT JOIN feed_items f ON f.id = a.feed_item_id
   WHERE articles_fts MATCH ?1 AND t.user_id = ?2
  UNION ALL
  SELECT 'message', t.id, t.name, '', snippet(messages_fts, 0, '', '', '…', 24), NULL, NULL,
         NULL, m.id, m.role, bm25(messages_fts)
    FROM messages_fts JOIN messages m ON m.id = messages_fts.rowid
    JOIN topics t ON t.id = m.topic_id
   WHERE messages_fts MATCH ?1 AND t.user_id = ?2
) ORDER BY rank LIMIT ?3
)sql";

// The address that the feed shows first for an item, which is also how the client knows it.
std::optional<std::string> first_source_url(const std::optional<std::string>& sources) {
    if (!sources) return std::nullopt;
    const auto list = Json::parse(*sources, nullptr, false);
    if (!list.is_array() || list.empty() || !list[0].is_object()) return std::nullopt;
    const auto url = list[0].find("url");
    if (url == list[0].end() || !url->is_string()) return std::nullopt;
    return url->get<std::string>();
}

}  // namespace

std::optional<std::string> fts_expression(std::string_view typed) {
    std::string expression;
    std::size_t words = 0;
    std::size_t at = 0;
    while (at < typed.size() && words < k_max_words) {
        while (at < typed.size() && is_space(typed[at])) ++at;
        const auto start = at;
        while (at < typed.size() && !is_space(typed[at])) ++at;
        const auto term = typed.substr(start, at - start);
        if (term.empty() || !has_word_character(term)) continue;
        if (!expression.empty()) expression += ' ';
        expression += quoted(term);
        ++words;
    }
    if (expression.empty()) return std::nullopt;
    return expression + '*';
}

Json search(Database& db, UserId user, std::string_view typed, std::int64_t limit) {
    Json results = Json::array();
    const auto expression = fts_expression(typed);
    if (!expression || limit == 0) return results;
    auto rows = db.query(k_search_sql, *expression, user, limit);
    while (rows.step()) {
        Json result{{"kind", rows.text(0)},
                    {"topic_id", rows.int64(1)},
                    {"topic_name", rows.text(2)},
                    {"title", rows.text(3)},
                    {"text", rows.text(4)}};
        // The feed item that a result shows in (an item, or the one an article was read for),
        // named as the client knows items: by title and first source.
        if (auto title = rows.optional_text(5)) {
            Json item{{"title", *title}};
            if (auto url = first_source_url(rows.optional_text(6))) item["url"] = *url;
            result["item"] = std::move(item);
        }
        if (auto url = rows.optional_text(7)) result["url"] = *url;
        if (auto id = rows.optional_int64(8)) {
            result["message_id"] = *id;
            result["role"] = rows.text(9);
        }
        results.push_back(std::move(result));
    }
    return results;
}

}  // namespace quorvane::local_service
