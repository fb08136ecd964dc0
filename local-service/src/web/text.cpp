/*
 * Byte-level text helpers: UTF-8 validation and repair, whitespace folding, ASCII lower-casing,
 * word tokens, an English stopword test and a prefix that respects UTF-8 boundaries. Only ASCII
 * letters change case; every byte at or above 0x80 is passed through untouched and counts as part
 * of a word. The sentence splitter, the ranking and the HTML text reader build on these.
 */
#include "web/text.hpp"

#include <algorithm>
#include <cctype>
#include <unordered_set>

namespace quorvane::local_service::web {

namespace {

// Length of the valid UTF-8 sequence at `s[i]`, or 0 when it is not one.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
    // Decodes the sequence to check it, not only its shape: the lead byte fixes the length and
    // payload bits, each continuation must be 10xxxxxx, and the result must lie in its length's
    // range.
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return 1;
    std::size_t len = 0;
    unsigned min = 0;
    unsigned cp = 0;
    // 0xC0 and 0xC1 are excluded because any two-byte form starting with them is overlong; 0xF5
    // and above would go past U+10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input is invalid.
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 decodes to 0, under 0x800), values past U+10FFFF and
    // surrogates (ED A0 80 decodes to 0xD800).
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// Any byte at or above 0x80 counts, so every non-ASCII character, punctuation included, joins a
// word; words() handles U+2019 separately.
bool is_word_byte(unsigned char c) { return std::isalnum(c) != 0 || c >= 0x80; }

}  // namespace

// Each invalid byte is replaced on its own and the scan resumes at the next byte, so a trailing E2
// 80 becomes two replacement characters: E2 fails the length check, then 80 is no lead byte.
std::string valid_utf8(std::string_view text) {
    std::string out;
    // Only a hint: each bad byte becomes three, so the output can be longer than the input.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (const auto len = utf8_sequence_length(text, i)) {
            out.append(text.substr(i, len));
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

// A single pass that remembers a pending space instead of writing it, so runs collapse and nothing
// is written for leading or trailing whitespace.
std::string fold_whitespace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pending_space = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The no-break space is the two bytes C2 A0; a C2 followed by anything else is ordinary
        // text.
        const bool nbsp =
            c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA0;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || nbsp) {
            pending_space = !out.empty();
            if (nbsp) ++i;
            continue;
        }
        // The space is written only before the next visible byte.
        if (pending_space) out += ' ';
        pending_space = false;
        out += static_cast<char>(c);
    }
    return out;
}

// Bytes outside A–Z stay as they are, so UTF-8 sequences pass through intact.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Collects runs of word bytes and lower-cases each when it ends; an apostrophe inside a word
// switches to dropping the rest of that word. "don't" gives "don", and "rock 'n' roll" gives
// "rock", "n", "roll".
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::string current;
    // True from an inner apostrophe until the next separator; reset by every flush.
    bool skipping_suffix = false;
    auto flush = [&] {
        if (!current.empty()) out.push_back(ascii_lower(current));
        current.clear();
        skipping_suffix = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A typographic apostrophe (U+2019) is three bytes; treat it like '\''.
        const bool curly = c == 0xE2 && text.substr(i, 3) == "\xE2\x80\x99";
        // Only an apostrophe after at least one word byte and before the end of the text starts a
        // suffix; a leading or final apostrophe falls through and acts as a separator.
        if ((c == '\'' || curly) && !current.empty() && i + 1 < text.size()) {
            skipping_suffix = true;
            if (curly) i += 2;
            continue;
        }
        // A typographic apostrophe outside a word separates like any non-word byte; its two
        // continuation bytes are skipped so they are not read as word bytes.
        if (curly || !is_word_byte(c)) {
            if (curly) i += 2;
            flush();
            continue;
        }
        // While skipping, word bytes are consumed but not kept.
        if (!skipping_suffix) current += static_cast<char>(c);
    }
    // Flushes the last word when the text ends inside it.
    flush();
    return out;
}

// Matches exact bytes only; callers must pass an already lower-cased word, such as the output of
// words().
bool is_stopword(std::string_view lower_word) {
    static const std::unordered_set<std::string_view> k_stopwords = {
        "a",        "about",   "above",      "after",     "again",      "against",   "all",
        "also",     "am",      "an",         "and",       "any",        "are",       "as",
        "at",       "be",      "because",    "been",      "before",     "being",     "below",
        "between",  "both",    "but",        "by",        "can",        "could",     "did",
        "do",       "does",    "doing",      "down",      "during",     "each",      "few",
        "for",      "from",    "further",    "had",       "has",        "have",      "having",
        "he",       "her",     "here",       "hers",      "herself",    "him",       "himself",
        "his",      "how",     "i",          "if",        "in",         "into",      "is",
        "it",       "its",     "itself",     "just",      "last",       "like",      "may",
        "me",       "might",   "more",       "most",      "much",       "must",      "my",
        "myself",   "new",     "no",         "nor",       "not",        "now",       "of",
        "off",      "on",      "once",       "one",       "only",       "or",        "other",
        "our",      "ours",    "ourselves",  "out",       "over",       "own",       "said",
        "same",     "says",    "say",        "she",       "should",     "since",     "so",
        "some",     "still",   "such",       "than",      "that",       "the",       "their",
        "theirs",   "them",    "themselves", "then",      "there",      "these",     "they",
        "this",     "those",   "through",    "to",        "too",        "two",       "under",
        "until",    "up",      "us",         "very",      "was",        "we",        "were",
        "what",     "when",    "where",      "which",     "while",      "who",       "whom",
        "why",      "will",    "with",       "would",     "year",       "years",     "yet",
        "you",      "your",    "yours",      "yourself",  "yourselves", "according", "across",
        "already",  "another", "around",     "back",      "come",       "even",      "first",
        "get",      "go",      "going",      "got",       "however",    "including", "made",
        "make",     "many",    "mr",         "ms",        "mrs",        "next",      "part",
        "per",      "put",     "see",        "set",       "take",       "told",      "three",
        "time",     "way",     "week",       "well",      "within",     "without",   "would",
        "s",        "t",       "monday",     "tuesday",   "wednesday",  "thursday",  "friday",
        "saturday", "sunday",  "today",      "yesterday", "tomorrow"};
    return k_stopwords.contains(lower_word);
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // Since text is longer than max_bytes, text[end] exists; while it is a continuation byte the
    // cut moves back, so the prefix ends just before the split character. For "aé" (61 C3 A9) and
    // max_bytes 2, text[2] is A9, the cut moves to 1 and the result is "a".
    std::size_t end = max_bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace quorvane::local_service::web
