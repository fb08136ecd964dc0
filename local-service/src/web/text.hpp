// Small text helpers shared by the readers: UTF-8 repair, whitespace folding, word tokens.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvane::local_service::web {

// `text` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

// Runs of whitespace (ASCII and no-break space) folded into one space, ends trimmed.
std::string fold_whitespace(std::string_view text);

std::string ascii_lower(std::string_view text);

// Lower-case words: runs of ASCII letters and digits and of non-ASCII bytes (letters of other
// scripts), apostrophes inside a word dropped with what follows them ("company's" → "company").
std::vector<std::string> words(std::string_view text);

bool is_stopword(std::string_view lower_word);

// The first `max_bytes` of `text`, never cutting a UTF-8 sequence in half.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

}  // namespace quorvane::local_service::web
