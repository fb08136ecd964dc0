#include "search.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

namespace quorvane::local_service {
namespace {

// Enough for any real query; a pasted page of text only makes the search slower.
constexpr std::size_t k_max_words = 16;
// Around the first match, how much of a long text a result shows.
constexpr std::size_t k_excerpt_before = 60;
constexpr std::size_t k_excerpt_after = 180;

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool is_word_byte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || std::isalnum(byte) != 0;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The typed words as the index splits them, in lower case.
std::vector<std::string> words_of(std::string_view typed) {
    std::vector<std::string> words;
    for (std::size_t at = 0; at < typed.size();) {
        while (at < typed.size() && !is_word_byte(typed[at])) ++at;
        const auto start = at;
        while (at < typed.size() && is_word_byte(typed[at])) ++at;
        if (at > start) words.push_back(lower(typed.substr(start, at - start)));
    }
    return words;
}

// The part of a long text around its first word that starts with a typed word, cut at spaces.
// Made here rather than by the index, which would read the match lists again for every result.
std::string excerpt(const std::string& text, const std::vector<std::string>& words) {
    if (text.size() <= k_excerpt_before + k_excerpt_after) return text;
    const auto folded = lower(text);
    std::size_t hit = 0;
    for (std::size_t at = 0; at < folded.size(); ++at) {
        if (at > 0 && is_word_byte(folded[at - 1])) continue;
        const auto rest = std::string_view(folded).substr(at);
        if (std::ranges::any_of(words, [&](const auto& word) { return rest.starts_with(word); })) {
            hit = at;
            break;
        }
    }
    // Cut at a space near each end, or else between two characters: never inside one.
    const auto boundary = [&](std::size_t at) {
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
        return at;
    };
    auto start = hit > k_excerpt_before ? hit - k_excerpt_before : 0;
    if (start > 0) {
        const auto space = text.find(' ', start);
        start = space < hit ? space + 1 : boundary(start);
    }
    auto end = std::min(text.size(), hit + k_excerpt_after);
    if (end < text.size()) {
        const auto space = text.rfind(' ', end);
        end = space != std::string::npos && space > hit ? space : boundary(end);
    }
    std::string out = start > 0 ? "…" : "";
    out += std::string_view(text).substr(start, end - start);
    if (end < text.size()) out += "…";
    return out;
}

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

// Topics whose name matches come first, then the newest matches of the other kinds. Each kind
// walks its index from the newest row down and stops once it has `limit` of the caller's rows, so
// a word found in every item costs no more than a rare one: nothing is ranked or sorted but the
// few rows kept. Every branch joins the Topic and keeps the caller's rows only.
constexpr const char* k_ranked_sql = R"sql(
WITH
  topic_hits AS (
    SELECT t.id AS id, 0 AS newest
      FROM topics_fts JOIN topics t ON t.id = topics_fts.rowid
     WHERE topics_fts MATCH ?1 AND t.user_id = ?2 AND (t.icon IS NULL OR t.icon != 'folder')
     ORDER BY topics_fts.rowid DESC LIMIT ?3),
  item_hits AS (
    SELECT f.id AS id, COALESCE(f.added_at, f.published_at) AS newest
      FROM feed_items_fts JOIN feed_items f ON f.id = feed_items_fts.rowid
      JOIN topics t ON t.id = f.topic_id
     WHERE feed_items_fts MATCH ?1 AND t.user_id = ?2
     ORDER BY feed_items_fts.rowid DESC LIMIT ?3),
  article_hits AS (
    SELECT a.id AS id, a.fetched_at AS newest
      FROM articles_fts JOIN articles a ON a.id = articles_fts.rowid
      JOIN topics t ON t.id = a.topic_id
     WHERE articles_fts MATCH ?1 AND t.user_id = ?2
     ORDER BY articles_fts.rowid DESC LIMIT ?3),
  message_hits AS (
    SELECT m.id AS id, CAST(strftime('%s', m.created_at) AS INTEGER) AS newest
      FROM messages_fts JOIN messages m ON m.id = messages_fts.rowid
      JOIN topics t ON t.id = m.topic_id
     WHERE messages_fts MATCH ?1 AND t.user_id = ?2
     ORDER BY messages_fts.rowid DESC LIMIT ?3)
SELECT kind, id FROM (
  SELECT 'topic' AS kind, id, 0 AS place, newest FROM topic_hits
  UNION ALL SELECT 'item', id, 1, newest FROM item_hits
  UNION ALL SELECT 'article', id, 1, newest FROM article_hits
  UNION ALL SELECT 'message', id, 1, newest FROM message_hits
) ORDER BY place, newest DESC, id DESC LIMIT ?3
)sql";

// What each kind of result shows, by its id; the same columns for all: title, text, the feed
// item's title and sources, the address, the message's role, and the Topic's id and name.
constexpr const char* k_topic_sql =
    "SELECT name, '', NULL, NULL, NULL, NULL, id, name FROM topics WHERE id = ?2";
constexpr const char* k_item_sql =
    "SELECT f.title, f.summary, f.title, f.sources, NULL, NULL, t.id, t.name FROM feed_items f "
    "JOIN topics t ON t.id = f.topic_id WHERE f.id = ?2";
constexpr const char* k_article_sql =
    "SELECT COALESCE(f.title, a.title), a.text, f.title, f.sources, a.url, NULL, t.id, t.name "
    "FROM articles a JOIN topics t ON t.id = a.topic_id LEFT JOIN feed_items f ON f.id = "
    "a.feed_item_id WHERE a.id = ?2";
constexpr const char* k_message_sql =
    "SELECT '', m.content, NULL, NULL, NULL, m.role, t.id, t.name FROM messages m "
    "JOIN topics t ON t.id = m.topic_id WHERE m.id = ?2";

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
    std::vector<std::pair<std::string, std::int64_t>> ranked;
    for (auto rows = db.query(k_ranked_sql, *expression, user, limit); rows.step();) {
        ranked.emplace_back(rows.text(0), rows.int64(1));
    }
    const auto words = words_of(typed);
    for (const auto& [kind, id] : ranked) {
        const char* sql = kind == "topic"     ? k_topic_sql
                          : kind == "item"    ? k_item_sql
                          : kind == "article" ? k_article_sql
                                              : k_message_sql;
        auto row = db.query(sql, *expression, id);
        if (!row.step()) continue;
        Json result{{"kind", kind},
                    {"topic_id", row.int64(6)},
                    {"topic_name", row.text(7)},
                    {"title", row.text(0)},
                    {"text", excerpt(row.text(1), words)}};
        // The feed item that a result shows in (an item, or the one an article was read for),
        // named as the client knows items: by title and first source.
        if (auto title = row.optional_text(2)) {
            Json item{{"title", *title}};
            if (auto url = first_source_url(row.optional_text(3))) item["url"] = *url;
            result["item"] = std::move(item);
        }
        if (auto url = row.optional_text(4)) result["url"] = *url;
        if (kind == "message") {
            result["message_id"] = id;
            result["role"] = row.text(5);
        }
        results.push_back(std::move(result));
    }
    return results;
}

}  // namespace quorvane::local_service
