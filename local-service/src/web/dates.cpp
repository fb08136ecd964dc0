/*
 * Parses feed and page timestamps and finds calendar dates written in prose. Both jobs move one
 * position index forward through the text with small readers that each consume a fixed shape:
 * exactly N digits, one character, a run of blanks, or a zone. parse_timestamp picks the ISO or
 * the RFC 822 reader and accepts a string only when that reader consumes all of it. future_dates
 * splits the text into sentences and cuts each into letter-and-digit tokens. It tests every three
 * consecutive tokens against three written date shapes and keeps the dates later than today.
 */
#include "web/dates.hpp"

#include <algorithm>
#include <cctype>
#include <cstddef>

#include "web/summarise.hpp"
#include "web/text.hpp"

namespace quorvane::local_service::web {

namespace {

using namespace std::chrono;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `count` digits at `pos`.
std::optional<int> digits(std::string_view s, std::size_t& pos, std::size_t count) {
    // Fails without moving pos when fewer than count bytes remain or any of them is not an ASCII
    // digit; pos advances only on success.
    if (pos + count > s.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!is_digit(s[pos + i])) return std::nullopt;
        value = value * 10 + (s[pos + i] - '0');
    }
    pos += count;
    return value;
}

bool eat(std::string_view s, std::size_t& pos, char c) {
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

void skip_spaces(std::string_view s, std::size_t& pos) {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
}

// 1-12 for an English month name or its usual abbreviation, 0 otherwise.
unsigned month_number(std::string_view word) {
    static constexpr std::string_view k_months[] = {
        "january", "february", "march",     "april",   "may",      "june",
        "july",    "august",   "september", "october", "november", "december"};
    const auto lower = ascii_lower(word);
    for (unsigned m = 0; m < 12; ++m) {
        const auto name = k_months[m];
        // A word matches a month by its full name, by any three-letter start of it, or as "sept":
        // "Mar" and "march" give 3, "marc" gives 0.
        if (lower == name || (lower.size() == 3 && name.starts_with(lower)) ||
            (m == 8 && lower == "sept")) {
            return m + 1;
        }
    }
    return 0;
}

std::optional<year_month_day> make_date(int y, unsigned m, unsigned d) {
    const year_month_day ymd{year{y}, month{m}, day{d}};
    // ok() rejects impossible days such as 30 February and months outside 1-12, so callers may
    // pass unchecked numbers.
    if (!ymd.ok()) return std::nullopt;
    return ymd;
}

// "Z", "UTC", "GMT", "+01:00", "+0100", "-05", North American zone names; offset in minutes.
std::optional<int> zone_offset(std::string_view s, std::size_t& pos) {
    skip_spaces(s, pos);
    // Nothing left after the time means no zone, which is taken as UTC.
    if (pos >= s.size()) return 0;
    if (s[pos] == 'Z' || s[pos] == 'z') {
        ++pos;
        return 0;
    }
    if (s[pos] == '+' || s[pos] == '-') {
        const int sign = s[pos] == '-' ? -1 : 1;
        ++pos;
        const auto h = digits(s, pos, 2);
        if (!h) return std::nullopt;
        eat(s, pos, ':');
        const auto m = digits(s, pos, 2);
        // Minutes are optional and the colon may be left out: "+0530" gives 330, "-05" gives -300.
        return sign * (*h * 60 + m.value_or(0));
    }
    // Otherwise a run of ASCII letters is matched case-sensitively against the table; an empty or
    // unknown name fails.
    std::size_t end = pos;
    while (end < s.size() && std::isalpha(static_cast<unsigned char>(s[end]))) ++end;
    const auto name = s.substr(pos, end - pos);
    pos = end;
    static constexpr std::pair<std::string_view, int> k_zones[] = {
        {"GMT", 0},       {"UT", 0},        {"UTC", 0},       {"EST", -5 * 60},
        {"EDT", -4 * 60}, {"CST", -6 * 60}, {"CDT", -5 * 60}, {"MST", -7 * 60},
        {"MDT", -6 * 60}, {"PST", -8 * 60}, {"PDT", -7 * 60}};
    for (const auto& [zone, offset] : k_zones) {
        if (name == zone) return offset;
    }
    return std::nullopt;
}

// "hh:mm[:ss[.fraction]]"
std::optional<seconds> time_of_day(std::string_view s, std::size_t& pos) {
    const auto h = digits(s, pos, 2);
    if (!h || !eat(s, pos, ':')) return std::nullopt;
    const auto m = digits(s, pos, 2);
    if (!m) return std::nullopt;
    int sec = 0;
    // Seconds are optional; any fraction after '.' or ',' is skipped, since the result is in whole
    // seconds.
    if (eat(s, pos, ':')) {
        const auto parsed = digits(s, pos, 2);
        if (!parsed) return std::nullopt;
        sec = *parsed;
        if (eat(s, pos, '.') || eat(s, pos, ',')) {
            while (pos < s.size() && is_digit(s[pos])) ++pos;
        }
    }
    // Ranges are checked after reading: 24:00 fails, and a seconds value of 60 passes as a leap
    // second.
    if (*h > 23 || *m > 59 || sec > 60) return std::nullopt;
    return hours{*h} + minutes{*m} + seconds{sec};
}

std::optional<sys_seconds> parse_iso(std::string_view s) {
    std::size_t pos = 0;
    const auto y = digits(s, pos, 4);
    if (!y || !eat(s, pos, '-')) return std::nullopt;
    const auto m = digits(s, pos, 2);
    if (!m || !eat(s, pos, '-')) return std::nullopt;
    const auto d = digits(s, pos, 2);
    if (!d) return std::nullopt;
    const auto date = make_date(*y, static_cast<unsigned>(*m), static_cast<unsigned>(*d));
    if (!date) return std::nullopt;
    // A bare date stands for midnight UTC of that day.
    sys_seconds result = sys_days{*date};
    if (pos < s.size() && (s[pos] == 'T' || s[pos] == 't' || s[pos] == ' ')) {
        ++pos;
        const auto t = time_of_day(s, pos);
        if (!t) return std::nullopt;
        const auto offset = zone_offset(s, pos);
        if (!offset) return std::nullopt;
        // The offset is subtracted to reach UTC: "10:00:00+01:00" adds 10 h minus 60 min, which
        // gives 09:00 UTC.
        result += *t - minutes{*offset};
    }
    skip_spaces(s, pos);
    if (pos != s.size()) return std::nullopt;
    return result;
}

std::optional<sys_seconds> parse_rfc822(std::string_view s) {
    std::size_t pos = 0;
    // An optional day name and comma: "Tue, ".
    if (const auto comma = s.find(','); comma != std::string_view::npos && comma <= 10) {
        // A comma in the first eleven bytes is taken to end a day name, whatever the name is;
        // later commas are left alone.
        pos = comma + 1;
    }
    skip_spaces(s, pos);
    std::size_t end = pos;
    while (end < s.size() && is_digit(s[end])) ++end;
    // The day is one or two digits, so stoi cannot overflow here; three or more digits fail.
    if (end == pos || end - pos > 2) return std::nullopt;
    const auto d = std::stoi(std::string(s.substr(pos, end - pos)));
    pos = end;
    skip_spaces(s, pos);
    end = pos;
    while (end < s.size() && std::isalpha(static_cast<unsigned char>(s[end]))) ++end;
    const auto m = month_number(s.substr(pos, end - pos));
    if (m == 0) return std::nullopt;
    pos = end;
    skip_spaces(s, pos);
    // Only four-digit years are read; a two-digit year such as "03 Mar 27" fails.
    auto y = digits(s, pos, 4);
    if (!y) return std::nullopt;
    const auto date = make_date(*y, m, static_cast<unsigned>(d));
    if (!date) return std::nullopt;
    sys_seconds result = sys_days{*date};
    skip_spaces(s, pos);
    // Time and zone are optional, but anything left after the year must read as a valid time and
    // zone.
    if (pos < s.size()) {
        const auto t = time_of_day(s, pos);
        if (!t) return std::nullopt;
        const auto offset = zone_offset(s, pos);
        if (!offset) return std::nullopt;
        result += *t - minutes{*offset};
    }
    skip_spaces(s, pos);
    if (pos != s.size()) return std::nullopt;
    return result;
}

struct Token {
    std::size_t begin, end;  // byte range in the sentence
};

// Splits the text into maximal runs of letters and digits as std::isalnum sees them. Other bytes
// only separate tokens, and the byte ranges let callers look at what stood between two tokens.
std::vector<Token> tokens(std::string_view s) {
    std::vector<Token> out;
    for (std::size_t i = 0; i < s.size();) {
        if (!std::isalnum(static_cast<unsigned char>(s[i]))) {
            ++i;
            continue;
        }
        const auto begin = i;
        while (i < s.size() && std::isalnum(static_cast<unsigned char>(s[i]))) ++i;
        out.push_back({begin, i});
    }
    return out;
}

// The day of "3", "03", "3rd", "21st"; nullopt for anything else.
std::optional<unsigned> day_number(std::string_view word) {
    std::size_t n = 0;
    while (n < word.size() && is_digit(word[n])) ++n;
    if (n == 0 || n > 2) return std::nullopt;
    const auto suffix = ascii_lower(word.substr(n));
    // Any of st, nd, rd or th, in any case, may follow the digits: "3rd" gives 3, "21st" gives 21.
    if (!suffix.empty() && suffix != "st" && suffix != "nd" && suffix != "rd" && suffix != "th") {
        return std::nullopt;
    }
    const auto d = static_cast<unsigned>(std::stoi(std::string(word.substr(0, n))));
    // Values up to 31 pass for any month; make_date later rejects days the month does not have.
    if (d < 1 || d > 31) return std::nullopt;
    return d;
}

std::optional<int> year_number(std::string_view word) {
    if (word.size() != 4 || !std::all_of(word.begin(), word.end(), is_digit)) return std::nullopt;
    return std::stoi(std::string(word));
}

// Only blanks and the punctuation that written dates use may stand between two of their parts.
bool joined_by(std::string_view s, const Token& a, const Token& b, std::string_view allowed) {
    for (auto i = a.end; i < b.begin; ++i) {
        if (s[i] != ' ' && allowed.find(s[i]) == std::string_view::npos) return false;
    }
    // The gap must also be at most three bytes: "3 March" and "March 3, 2027" pass, "3 - March"
    // fails on its hyphen and "3    March" on its length.
    return b.begin - a.end <= 3;
}

void dates_in_sentence(std::string_view s, std::vector<year_month_day>& out) {
    const auto toks = tokens(s);
    auto word = [&](std::size_t i) { return s.substr(toks[i].begin, toks[i].end - toks[i].begin); };
    // Each start i needs two more tokens, so a sentence of fewer than three tokens gives no date.
    for (std::size_t i = 0; i + 2 < toks.size(); ++i) {
        std::optional<year_month_day> found;
        // ISO: 2027-03-03, nothing glued on either side.
        if (word(i).size() == 4 && word(i + 1).size() == 2 && word(i + 2).size() == 2 &&
            toks[i + 1].begin == toks[i].end + 1 && s[toks[i].end] == '-' &&
            toks[i + 2].begin == toks[i + 1].end + 1 && s[toks[i + 1].end] == '-') {
            // The hyphens must sit exactly between the tokens, so "2027-03-03" matches but "2027 -
            // 03 - 03" does not. The month reuses day_number and must then be all digits, and a
            // month over 12 is caught by make_date.
            const auto y = year_number(word(i));
            const auto m = day_number(word(i + 1));  // two plain digits
            const auto d = day_number(word(i + 2));
            if (y && m && d && std::all_of(word(i + 1).begin(), word(i + 1).end(), is_digit) &&
                std::all_of(word(i + 2).begin(), word(i + 2).end(), is_digit)) {
                found = make_date(*y, *m, *d);
            }
        }
        // 3 March 2027
        if (!found) {
            // Tried only when the ISO shape failed; a month_number of 0 means no month.
            if (const auto d = day_number(word(i))) {
                const auto m = month_number(word(i + 1));
                const auto y = year_number(word(i + 2));
                if (m && y && joined_by(s, toks[i], toks[i + 1], ".") &&
                    joined_by(s, toks[i + 1], toks[i + 2], ".,")) {
                    found = make_date(*y, m, *d);
                }
            }
        }
        // March 3, 2027
        if (!found) {
            if (const auto m = month_number(word(i))) {
                const auto d = day_number(word(i + 1));
                const auto y = year_number(word(i + 2));
                if (d && y && joined_by(s, toks[i], toks[i + 1], ".") &&
                    joined_by(s, toks[i + 1], toks[i + 2], ",")) {
                    found = make_date(*y, m, *d);
                }
            }
        }
        if (found) {
            out.push_back(*found);
            // With the loop's own step, i moves past all three tokens of a found date, so none of
            // them starts another match.
            i += 2;
        }
    }
}

}  // namespace

std::optional<sys_seconds> parse_timestamp(std::string_view text) {
    // Only the first 100 bytes are read, with whitespace folded, so long or multi-line values cost
    // the same.
    const auto folded = fold_whitespace(utf8_prefix(text, 100));
    if (folded.empty()) return std::nullopt;
    // ISO is chosen when the text starts with a digit and has '-' as its fifth byte; every other
    // shape goes to the RFC 822 reader.
    if (folded.size() >= 10 && is_digit(folded[0]) && folded[4] == '-') return parse_iso(folded);
    return parse_rfc822(folded);
}

std::vector<DatedSentence> future_dates(std::string_view text, year_month_day today) {
    std::vector<DatedSentence> out;
    std::vector<year_month_day> found;
    for (const auto& sentence : split_sentences(text)) {
        found.clear();
        dates_in_sentence(sentence, found);
        for (const auto& date : found) {
            // Only dates strictly after today are kept; a date equal to today is dropped, and a
            // date named twice gives two entries.
            if (sys_days{date} > sys_days{today}) out.push_back({date, sentence});
        }
    }
    return out;
}

}  // namespace quorvane::local_service::web
