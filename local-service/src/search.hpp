// Full-text search over one user's Topics, feed items, stored articles and conversations.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "topics.hpp"

namespace quorvane::local_service {

// Turns what a user typed into an FTS5 expression that matches rows holding every word (the
// last one also as the start of a longer word, for results while typing). Each word is quoted,
// so operators, column filters and stray quotes are searched for as text and can never make the
// expression fail. None when the text holds no word at all.
std::optional<std::string> fts_expression(std::string_view typed);

// Up to `limit` matches: the Topics whose name matches, then the newest items, articles and
// messages; `SearchResult`s of kind "topic", "item", "article" or "message", each with its
// Topic's id and name.
Json search(Database& db, UserId user, std::string_view typed, std::int64_t limit);

}  // namespace quorvane::local_service
